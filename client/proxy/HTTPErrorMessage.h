#pragma once

// The message of the error page that a browser gets from the HTTP tunnel when
// its request cannot go through the accelerator server: a login answer of
// the authentication server, or anything else, which the browser's user can
// only check in the connection and the settings. A request the tunnel cannot
// read has its own message.

#include <platform/errors.h>

const char* HTTPErrorMessage(HRESULT hr);

inline constexpr char VP_BAD_REQUEST_MESSAGE[] = "The browser's request could not be read.\r\n";
