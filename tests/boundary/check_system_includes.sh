#!/usr/bin/env bash
# Fails when code outside the platform layer includes a POSIX or Linux header.
# System code, plug-ins and their public interfaces reach the operating system
# only through <platform/...>; the headers under platform/include/ must not
# pull system headers in either. Exempt: the platform layer's implementation
# (platform/ but not platform/include/), tools/, tests (tests/ and any tests/
# folder), bench/ and any fuzz/ folder.
#
# Usage: check_system_includes.sh <source dir> [<build dir to skip>]
set -euo pipefail

src=$(cd "$1" && pwd)
skip=${2:+$(cd "$2" && pwd)}

# Files that may still include such headers, each with the reason and when the
# entry goes. Paths are relative to the source directory. None today.
allowed=()

# C and POSIX headers that are not part of ISO C++ (<csignal>, <cerrno> and
# the like are fine), and the system's header folders.
flat='unistd|fcntl|pthread|dlfcn|poll|signal|dirent|semaphore|termios|spawn|pwd|grp|netdb|sched|ifaddrs'
flat+='|syslog|strings|libgen|glob|fnmatch|wordexp|mqueue|aio|utime|utmpx?|ucontext|execinfo|malloc'
flat+='|alloca|endian|byteswap|err|getopt|features|link|elf|iconv|langinfo|nl_types|regex|search|ftw|shadow'
folders='sys|netinet|arpa|net|netpacket|linux|asm|asm-generic|bits|gnu|scsi|mtd'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](($flat)\\.h|($folders)/[^>\"]+)[>\"]"

exempt() {
    local path=$1
    case "$path" in
    platform/include/*) return 1 ;;
    platform/* | tools/* | tests/* | bench/* | */tests/* | */fuzz/* | fuzz/*) return 0 ;;
    esac
    local entry
    for entry in "${allowed[@]}"; do
        [[ "$path" == "$entry" ]] && return 0
    done
    return 1
}

sources() {
    find "$src" \( -name .git -o -path "$src/build*" ${skip:+-o -path "$skip"} \) -prune -o -type f \
        \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' -o -name '*.h' -o -name '*.hh' \
        -o -name '*.hpp' -o -name '*.hxx' -o -name '*.inl' \) -print0
}

status=0
while IFS= read -r hit; do
    path=${hit#"$src"/}
    path=${path%%:*}
    exempt "$path" && continue
    rest=${hit#*"$path":}
    line=${rest%%:*}
    text=$(echo "${rest#*:}" | sed -E 's/^[[:space:]]+//')
    echo "$path:$line: $text: a POSIX or Linux header outside the platform layer; use <platform/...>"
    status=1
done < <(sources | xargs -0 -r grep -nHE "$pattern" || true)

if [[ $status -eq 0 ]]; then
    echo "no POSIX or Linux header outside the platform layer"
fi
exit $status
