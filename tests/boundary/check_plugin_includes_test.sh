#!/usr/bin/env bash
# The plug-in include check on a small tree with includes planted where they
# are refused and where they are allowed: it must name exactly the refused
# ones.
#
# Usage: check_plugin_includes_test.sh <scratch dir>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/planted_tree.sh"
tree=$1/plugin-tree
rm -rf "$tree"

# Headers of the tree that the planted includes name.
for header in runtime/CodecAdapter.h runtime/VPGetClassObject.h runtime/VPUnknown.h comm/VPSocket.h \
    interfaces/IVPEngine.h pluginmodule/PlugInModule.h plugins/codec/common/Engine.h \
    plugins/http/ClientTunnel.h streamhelper/SpillStream.h platform/kernel/handle_table.h \
    platform/include/platform/com.h; do
    plant "$header"
done

# Refused: the system's headers by any path and spelling, another plug-in's,
# the platform's internals; fuzz targets are plug-in code too.
plant plugins/http/ByRoot.cpp '#include "runtime/CodecAdapter.h"'
plant plugins/mail/Relative.h '#include "../../comm/VPSocket.h"'
plant plugins/codec/image/Angled.cpp '  #  include <runtime/VPUnknown.h>'
plant plugins/http/OtherPlugIn.cpp '#include "plugins/codec/common/Engine.h"'
plant streamhelper/Loader.cpp '#include "runtime/VPGetClassObject.h"'
plant streamhelper/Internals.h '#include "../platform/kernel/handle_table.h"'
plant plugins/http/fuzz/Fuzzer.cpp '#include "streamhelper/SpillStream.h"'
# Allowed: interfaces, module exports, the platform's public headers, headers
# outside the tree, the plug-in's own folder by either path, the stream
# helper's reference-counted base, tests, and code that is not a plug-in.
plant plugins/http/Interfaces.cpp '#include "interfaces/IVPEngine.h"'
plant plugins/http/Exports.cpp '#include "pluginmodule/PlugInModule.h"'
plant plugins/http/Platform.cpp '#include <platform/com.h>'
plant plugins/http/Outside.cpp '#include <zlib.h>'
plant plugins/http/Own.cpp '#include "plugins/http/ClientTunnel.h"'
plant plugins/codec/image/OwnRelative.cpp '#include "../common/Engine.h"'
plant streamhelper/Base.h '#include "runtime/VPUnknown.h"'
plant plugins/http/tests/Test.cpp '#include "runtime/VPGetClassObject.h"'
plant runtime/System.cpp '#include "comm/VPSocket.h"'

expect_named "$here/check_plugin_includes.sh" plugins/http/ByRoot.cpp plugins/mail/Relative.h \
    plugins/codec/image/Angled.cpp plugins/http/OtherPlugIn.cpp streamhelper/Loader.cpp streamhelper/Internals.h \
    plugins/http/fuzz/Fuzzer.cpp
echo "the check names exactly the planted includes"
