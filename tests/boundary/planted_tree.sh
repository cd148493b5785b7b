# Sourced by the tests of the include checks: a scratch tree of planted files
# and the check run on it.

# plant <path> [<line>]: a file in $tree holding the line.
plant() {
    mkdir -p "$tree/$(dirname "$1")"
    printf '// planted\n%s\nint x;\n' "${2:-}" >"$tree/$1"
}

# expect_named <check script> <path>...: the check must fail on $tree and
# name exactly these files.
expect_named() {
    local check=$1 output found expected
    shift
    if output=$("$check" "$tree"); then
        echo "the check passed a tree with planted includes:"
        echo "$output"
        exit 1
    fi
    found=$(echo "$output" | cut -d: -f1 | sort)
    expected=$(printf '%s\n' "$@" | sort)
    if [[ "$found" != "$expected" ]]; then
        echo "the check named:"
        echo "$found"
        echo "instead of:"
        echo "$expected"
        exit 1
    fi
}
