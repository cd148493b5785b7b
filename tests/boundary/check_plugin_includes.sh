#!/usr/bin/env bash
# Fails when a plug-in, or the stream helper, includes a header of the tree
# beyond what it may see: a plug-in (plugins/<name>/) its own folder, the
# plug-in interfaces (interfaces/) and the module exports (pluginmodule/); the
# stream helper (streamhelper/) the same plus the reference-counted base
# (runtime/VPUnknown.h). The platform's public headers (<platform/...>) and
# headers outside the tree are always fine; tests/ folders are exempt (they
# drive a plug-in as the system does).
#
# The include roots of the build refuse such headers by their path from the
# root; this check also catches the ones reached by a relative path
# ("../../runtime/X.h"), which the compiler resolves from the including file.
#
# Usage: check_plugin_includes.sh <source dir>
set -euo pipefail

src=$(cd "$1" && pwd)

# The folders and files an area may include from, by their path from the root.
allowed_for() { # <path>; sets allowed
    case "$1" in
    plugins/*)
        local plugin=${1#plugins/}
        allowed=("plugins/${plugin%%/*}/" interfaces/ pluginmodule/)
        ;;
    streamhelper/*) allowed=(streamhelper/ interfaces/ pluginmodule/ runtime/VPUnknown.h) ;;
    esac
}

# A path with its "." and ".." parts resolved, without touching the disk.
normalise() { # <path>; sets normal
    local part out=()
    local IFS=/
    for part in $1; do
        case "$part" in
        '' | .) ;;
        ..) if ((${#out[@]})); then unset 'out[-1]'; else out+=(..); fi ;;
        *) out+=("$part") ;;
        esac
    done
    normal="${out[*]}"
}

# The file of the tree that an include names, by its path from the root: as
# the compiler finds it, first beside the including file, then from the root.
# Empty when it names no file of the tree.
resolve() { # <including file> <included name>; sets target
    target=
    local candidate
    for candidate in "${1%/*}/$2" "$2"; do
        normalise "$candidate"
        if [[ "$normal" != ..* && -f "$src/$normal" ]]; then
            target=$normal
            return
        fi
    done
}

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]'
status=0
while IFS= read -r hit; do
    path=${hit#"$src"/}
    path=${path%%:*}
    case "$path" in */tests/*) continue ;; esac
    rest=${hit#*"$path":}
    line=${rest%%:*}
    [[ "${rest#*:}" =~ $include ]] || continue
    name=${BASH_REMATCH[1]}
    resolve "$path" "$name"
    [[ -z "$target" ]] && continue
    allowed_for "$path"
    ok=0
    for prefix in "${allowed[@]}"; do
        [[ "$target" == "$prefix"* ]] && ok=1
    done
    if ((!ok)); then
        echo "$path:$line: $name: $target is beyond what this code may include (${allowed[*]})"
        status=1
    fi
done < <(find "$src/plugins" "$src/streamhelper" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null |
    xargs -0 -r grep -nHE "$include" || true)

if [[ $status -eq 0 ]]; then
    echo "the plug-ins and the stream helper include only what they may"
fi
exit $status
