#pragma once

// A server message (type EP_SERVER_MSG on channel 0): a signed 32-bit code at
// offset 28, the text's length at 32 and the text from 36.

#include "comm/AdvBuf.h"

#include <platform/cstring.h>

#include <optional>

struct EPServerMessage {
    LONG lCode;
    CString sText;
};

// The message in a packet of cbSize bytes, or none when it is too short to
// hold code and length. The text is what the length says, but never beyond
// the packet, and it stops at a 0 byte.
std::optional<EPServerMessage> ParseServerMessage(const CAdvBuf& packet, DWORD cbSize);
