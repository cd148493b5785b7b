#!/usr/bin/env bash
# The include check on a small tree with POSIX headers planted where they are
# refused and where they are allowed: it must name exactly the refused ones.
#
# Usage: check_system_includes_test.sh <scratch dir>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/planted_tree.sh"
tree=$1/tree
rm -rf "$tree"

# Refused: system code, plug-ins, the platform's public headers; any spelling.
plant runtime/Planted.cpp '#include <unistd.h>'
plant comm/Planted.h '  #  include <sys/socket.h>'
plant plugins/codec/Planted.cpp '#include "pthread.h"'
plant platform/include/platform/planted.h '#include <pthread.h>'
plant client/proxy/Planted.cpp '#include <netinet/in.h>'
plant streamhelper/Planted.cpp '#include <linux/futex.h>'
# Allowed: the platform's implementation, tools, tests, benchmarks, fuzzers,
# and headers of ISO C++.
plant platform/kernel/planted.cpp '#include <pthread.h>'
plant tools/vxaccel/Planted.cpp '#include <sys/epoll.h>'
plant tests/support/planted.cpp '#include <unistd.h>'
plant comm/tests/Planted.cpp '#include <fcntl.h>'
plant bench/Planted.cpp '#include <sys/resource.h>'
plant runtime/fuzz/Planted.cpp '#include <unistd.h>'
plant runtime/Fine.cpp '#include <csignal>'
plant runtime/AlsoFine.cpp '#include "runtime/sys/Local.h"'
# A build tree inside the source tree is not looked at.
plant build-x/runtime/Generated.cpp '#include <unistd.h>'

expect_named "$here/check_system_includes.sh" client/proxy/Planted.cpp comm/Planted.h \
    platform/include/platform/planted.h plugins/codec/Planted.cpp runtime/Planted.cpp streamhelper/Planted.cpp
echo "the check names exactly the planted POSIX headers"
