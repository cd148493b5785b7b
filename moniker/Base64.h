#pragma once

// The Base64 codec of the HTTP authentication objects (RFC 4648 alphabet,
// "=" padding, no line breaks). Decoding is strict: the text comes from a
// server's challenge, so anything but a well-formed encoding is refused
// rather than decoded into something else.

#include <platform/types.h>

#include <cstddef>
#include <string>

class CBase64 {
public:
    CBase64() = default;
    virtual ~CBase64() = default;

    // Decodes the text into pBuffer (cbBuffer bytes, zeroed first) and returns
    // the number of bytes decoded; 0 for an empty text, for a text that is no
    // well-formed encoding (a character outside the alphabet, a length that is
    // not a multiple of 4, "=" other than one or two at the end, padding bits
    // that are not zero), or when the bytes would not fit.
    virtual size_t Decode(const char* pszText, BYTE* pBuffer, size_t cbBuffer);
    // The encoding of the bytes, NUL-terminated, owned by this object and
    // valid until the next Encode or its destruction.
    virtual const char* Encode(const BYTE* pData, size_t cbData);

    // How many bytes a text of cchText characters can decode to at most.
    static size_t MaxDecodedSize(size_t cchText) { return cchText / 4 * 3; }

private:
    std::string m_strOutput;
};
