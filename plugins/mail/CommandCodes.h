#pragma once

// The command code of a client command line, by its verb.

#include <platform/com.h>

#include <string_view>

namespace vxmail {

// The verb: the line's first word, upper case.
std::string_view VerbOf(std::string_view line, std::string& buffer);
// The text after the verb, trimmed.
std::string_view ArgumentOf(std::string_view line);
DWORD SmtpCommandCode(std::string_view verb);
DWORD Pop3CommandCode(std::string_view verb);

} // namespace vxmail
