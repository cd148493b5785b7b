#pragma once

// The content the general (lossless) engines are registered for in the codec
// table: text, script, XML, PostScript, PDF, Office documents, octet-stream
// and HTTP headers, by MIME type and by file extension.

#include "plugins/codec/common/Registration.h"

namespace vxcodec {

inline const std::vector<TypeEntry> kGeneralMimeTypes = {
    {"text/", 7, 0},         {"javascript", 7, 0},  {"xml", 7, 0},    {"postscript", 7, 0},
    {"pdf", 7, 0},           {"msword", 9, 0},      {"excel", 10, 0}, {"powerpoint", 11, 0},
    {"octet-stream", 13, 0}, {"http_header", 14, 0}};

inline const std::vector<TypeEntry> kGeneralExtensions = {{"htm", 8, 0}, {"txt", 7, 0},  {"xml", 7, 0},
                                                          {"doc", 9, 0}, {"xls", 10, 0}, {"ppt", 11, 0}};

} // namespace vxcodec
