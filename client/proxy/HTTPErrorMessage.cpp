/*
 * Maps three known failure codes to fixed login messages, and every other value, even a success
 * code, to the general connection message.
 */
#include "client/proxy/HTTPErrorMessage.h"

const char* HTTPErrorMessage(HRESULT hr) {
    // HRESULT is signed and these codes have the top bit set, so the switch compares them in
    // unsigned form.
    switch (static_cast<DWORD>(hr)) {
    case 0x86010002:
        return "Can't Authenticate Torlesk Server. Connection to Authentication Server timed out \r\n";
    case 0x86010003:
        return "Can't Authenticate Torlesk Server. Check User Name and Password.\r\n";
    case 0x86010007:
        return "Can't Authenticate Torlesk Server. Authentication Server not configured for Accelerator "
               "Server.\r\n";
    default:
        return "Can't connect to the Torlesk Server. Check your internet connection and Torlesk Client "
               "settings "
               "\r\n";
    }
}
