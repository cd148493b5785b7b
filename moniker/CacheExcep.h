#pragma once

// What the moniker's file wrapper throws, by value: a code (the Win32 error
// of the failed call, or -1 when there is none) and a message naming the
// failing operation by its line.

#include <string>

class cache_excep {
public:
    cache_excep(int nCode, int nLine, const char* pszFile);
    virtual ~cache_excep() = default;

    int GetCode() const { return m_nCode; }
    const std::string& GetMessage() const { return m_strMessage; }

    static constexpr int NO_CODE = -1;

private:
    int m_nCode;
    std::string m_strMessage;
};

class CCacheExcep : public cache_excep {
public:
    // Without a code: "Cache Exception in line %d from %s".
    CCacheExcep(int nLine, const char* pszFile) : cache_excep(NO_CODE, nLine, pszFile) {}
    // With one: "Cache Exception %d in line %d from %s".
    CCacheExcep(int nCode, int nLine, const char* pszFile) : cache_excep(nCode, nLine, pszFile) {}
};
