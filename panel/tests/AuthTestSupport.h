#pragma once

// What the credential object's tests share: the service account's record as
// a fixture, reading it back, and a prompt provider that answers from a
// list and remembers every prompt it was shown.

#include "runtime/ScramblePassword.h"

#include <platform/reg_file.h>
#include <platform/registry.h>
#include <platform/ui.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace authtest {

inline constexpr char kRadiusAuth[] = "SOFTWARE\\Torlesk\\Client\\RadiusAuth";
inline constexpr HRESULT kRefused = VX_HR(0x86010003);

// Bytes in hexadecimal, as tests/auth_test_helper.cpp takes and prints
// passwords.
inline std::string Hex(const std::string& bytes) {
    std::string hex;
    char digits[3];
    for (char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    return hex;
}

// The scrambled form of a password, as UserPwd and the logins hold it.
inline std::string Scrambled(const std::string& plain) {
    return ScramblePassword(plain.c_str(), GetScrambleKey()).str();
}

// The record as a test seeds it; a password is given plain and stored
// scrambled, nothing leaves the value out.
struct Account {
    Account(DWORD enabled, std::optional<std::string> user, std::optional<std::string> password,
            DWORD savePasswd, std::optional<DWORD> turnWait = std::nullopt)
        : enabled(enabled), user(std::move(user)), password(std::move(password)), savePasswd(savePasswd),
          turnWait(turnWait) {}
    DWORD enabled;
    std::optional<std::string> user;
    std::optional<std::string> password;
    DWORD savePasswd;
    std::optional<DWORD> turnWait;
};

inline std::string RegText(const std::string& text) {
    std::string quoted;
    for (char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return "\"" + quoted + "\"";
}

inline std::string Dword(DWORD value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x", value);
    return digits;
}

// Replaces the record with the account; or, for a record that a session
// holds open, writes the account's values into it.
inline void Seed(const Account& account, bool replace = true) {
    if (replace)
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, kRadiusAuth);
    std::string text = std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") + kRadiusAuth + "]\n";
    text += "\"Enabled\"=" + Dword(account.enabled) + "\n\"SavePasswd\"=" + Dword(account.savePasswd) + "\n";
    if (account.user)
        text += "\"UserID\"=" + RegText(*account.user) + "\n";
    if (account.password)
        text += "\"UserPwd\"=" + RegText(Scrambled(*account.password)) + "\n";
    if (account.turnWait)
        text += "\"TurnWait\"=" + Dword(*account.turnWait) + "\n";
    platform::RegFileError error;
    ASSERT_TRUE(platform::ImportRegFile(text, error)) << error.line << ": " << error.message;
}

// A value of the record as text (a number in decimal); nothing when absent.
inline std::optional<std::string> Stored(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRadiusAuth, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, size = 0;
    std::optional<std::string> value;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::string data(size, '\0');
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        if (type == REG_DWORD && size == 4)
            value = std::to_string(*reinterpret_cast<const DWORD*>(data.data()));
        else
            value = data.substr(0, data.find('\0'));
    }
    RegCloseKey(key);
    return value;
}

struct Answer {
    Answer(INT_PTR result, std::optional<std::string> user = std::nullopt,
           std::optional<std::string> password = std::nullopt, std::optional<BOOL> save = std::nullopt,
           DWORD error = 0)
        : result(result), user(std::move(user)), password(std::move(password)), save(save), error(error) {}
    INT_PTR result;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<BOOL> save;
    DWORD error; // the last error of a failed prompt (result -1)
};

// Answers the prompts in order (Cancel when none is left) and keeps what
// each prompt showed.
struct ListProvider final : IVxPromptProvider {
    INT_PTR Prompt(VXPROMPT& prompt, HANDLE) override {
        shown.push_back(prompt);
        if (answers.empty())
            return IDCANCEL;
        const Answer answer = answers.front();
        answers.pop_front();
        if (answer.user)
            prompt.sUser = *answer.user;
        if (answer.password)
            prompt.sPassword = *answer.password;
        if (answer.save)
            prompt.bSave = *answer.save;
        if (answer.result == -1)
            SetLastError(answer.error);
        return answer.result;
    }
    std::deque<Answer> answers;
    std::vector<VXPROMPT> shown;
};

} // namespace authtest
