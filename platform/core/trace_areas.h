#pragma once

// The names of the trace areas, as VX_TRACE lists them and as trace lines
// show them.

#include <platform/trace.h>

#include <string>
#include <string_view>

namespace platform {

// The areas of a comma-separated list of names ("socket", "link", "all"; case
// and spaces around a name do not matter, empty names are skipped). Names that
// are none of these are left out and listed, quoted, in unknown.
uint32_t ParseTraceAreas(std::string_view list, std::string& unknown);

// The name of one area.
const char* TraceAreaName(VxTraceArea area);

} // namespace platform
