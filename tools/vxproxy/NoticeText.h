#pragma once

// The line that vxproxy prints for a status notice of the proxy's
// connections (message 0x9E0), in a form that scripts and tests match:
//
//   notice: started http
//   notice: ended pop3
//   notice: activity smtp
//   notice: error http 0x83E8274D
//   notice: unknown 0x00070001 0x00000000   (a kind or protocol index the
//                                             client program would ignore)

#include <platform/windows.h>

#include <string>

namespace vxproxy {

std::string NoticeText(WPARAM wParam, LPARAM lParam);

} // namespace vxproxy
