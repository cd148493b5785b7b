#!/usr/bin/env bash
# Compiles probes that include headers of the tree with a target's own
# include options, and checks that the compiler finds the headers the target
# may include and refuses the others as not found: the include roots
# themselves enforce the boundary, whatever the sources include today.
#
# Usage: check_include_root.sh <compiler> <scratch dir> <header>=<found|refused>... -- <include options...>
set -euo pipefail

compiler=$1
scratch=$2
shift 2
probes=()
while (($#)) && [[ "$1" != -- ]]; do
    probes+=("$1")
    shift
done
shift
options=("$@")
mkdir -p "$scratch"

status=0
# Compiles a probe that includes the headers; fails the check unless the
# outcome is the expected one: "found" (it compiles) or "refused" (the one
# header is not found).
probe() { # <name> <expected> <header>...
    local source="$scratch/$1.cpp" expected=$2 outcome output
    shift 2
    printf '#include "%s"\n' "$@" >"$source"
    if output=$("$compiler" -std=c++20 -fsyntax-only "${options[@]}" "$source" 2>&1); then
        outcome=found
    elif grep -qE "$1.*(No such file|not found)" <<<"$output"; then
        outcome=refused
    else
        outcome="a compile error"
    fi
    if [[ "$outcome" != "$expected" ]]; then
        echo "$*: $outcome, expected $expected"
        [[ "$outcome" == "a compile error" ]] && head -n 20 <<<"$output"
        status=1
    fi
}

# The headers to be found go into one probe; each refused one needs its own,
# since the first header not found ends a compilation.
found=()
for entry in "${probes[@]}"; do
    header=${entry%=*}
    case "${entry##*=}" in
    found) found+=("$header") ;;
    refused) probe "refused_${header//\//_}" refused "$header" ;;
    *)
        echo "$entry: expected found or refused"
        exit 2
        ;;
    esac
done
((${#found[@]})) && probe found found "${found[@]}"

if [[ $status -eq 0 ]]; then
    echo "every probe as expected: ${probes[*]}"
fi
exit $status
