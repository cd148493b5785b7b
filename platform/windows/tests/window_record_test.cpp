// Window records as processes of the user leave them in the window
// directory: what EncodeWindowRecord writes decodes to the same entry;
// anything else is refused with a reason, however its numbers are forged.

#include "windows/window_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::DecodeWindowRecord;
using platform::DirectoryEntry;

const HWND kWindow = reinterpret_cast<HWND>(uintptr_t{0x123400000001});

TEST(WindowRecord, WhatIsWrittenReadsBack) {
    std::string longCaption(5000, 'x');
    longCaption += "\n\r\xff";
    const DirectoryEntry entries[] = {
        {kWindow, 77, true, false, "VxClass", "A caption"},
        {kWindow, 0xFFFFFFFF, false, true, "C", ""},
        {kWindow, 1, true, true, std::string(255, 'c'), longCaption},
    };
    for (const auto& entry : entries) {
        const auto decoded = DecodeWindowRecord(kWindow, platform::EncodeWindowRecord(entry));
        ASSERT_TRUE(decoded) << decoded.Reason();
        EXPECT_EQ(decoded->hwnd, entry.hwnd);
        EXPECT_EQ(decoded->threadId, entry.threadId);
        EXPECT_EQ(decoded->topLevel, entry.topLevel);
        EXPECT_EQ(decoded->messageOnly, entry.messageOnly);
        EXPECT_EQ(decoded->className, entry.className);
        EXPECT_EQ(decoded->caption, entry.caption);
    }
}

TEST(WindowRecord, DamagedOrForgedRecordsAreRefused) {
    using namespace std::string_literals;
    const std::string refused[] = {
        "",
        "VXW1 1 1 3 0",                       // no header line end
        "VXW2 1 1 3 0\nCls",                  // another format
        "VXW1 1 1 3\nCls",                    // a number missing
        "VXW1 1 1 3 0 9\nCls",                // one too many
        "VXW1  1 1 3 0\nCls",                 // two spaces
        "VXW1 -1 1 3 0\nCls",                 // a sign
        "VXW1 +1 1 3 0\nCls",                 //
        "VXW1 4294967296 1 3 0\nCls",         // a thread id past 32 bits
        "VXW1 1 1 03 0\nCls",                 // a leading zero
        "VXW1 1 4 3 0\nCls",                  // an unknown flag
        "VXW1 1 1 18446744073709551615 1\nx", // lengths that overflow
        "VXW1 1 1 99999999999999999999 0\nx", // a length past 64 bits
        "VXW1 1 1 5 50\nshort",               // lengths beyond the record
        "VXW1 1 1 3 0\nClsExtra",             // bytes beyond the lengths
        "VXW1 1 1 0 3\nCap",                  // no class name
        "VXW1 1 1 3 0\nC\x01s",               // a control character in the class
        "VXW1 1 1 3 3\nClsC\0p"s,             // a NUL in the caption
        "VXW1 1 1 3 " + std::to_string(platform::kMaxWindowRecord) + "\nCls" +
            std::string(platform::kMaxWindowRecord, 'x'), // too long to be ours
    };
    for (const auto& record : refused) {
        SCOPED_TRACE(record.substr(0, 40));
        const auto decoded = DecodeWindowRecord(kWindow, record);
        EXPECT_FALSE(decoded);
        EXPECT_NE(decoded.Reason(), nullptr);
    }
}

} // namespace
