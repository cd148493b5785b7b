#pragma once

// CHelperFile: the file underneath the stream helper's objects, on a POSIX
// descriptor. It follows CreateFileA's creation rules; the platform layer has
// no file handles, so the descriptor itself is the HANDLE the objects hand
// out (INVALID_HANDLE_VALUE is -1 either way). Share modes cannot be enforced
// on Linux and are ignored.

#include <platform/types.h>

#include <string>

#define VX_GENERIC_READ 0x80000000u
#define VX_GENERIC_WRITE 0x40000000u
#define VX_CREATE_NEW 1
#define VX_CREATE_ALWAYS 2
#define VX_OPEN_EXISTING 3
#define VX_OPEN_ALWAYS 4
#define VX_TRUNCATE_EXISTING 5
#define VX_FILE_FLAG_DELETE_ON_CLOSE 0x04000000u

class CHelperFile {
public:
    CHelperFile() = default;
    CHelperFile(const CHelperFile&) = delete;
    CHelperFile& operator=(const CHelperFile&) = delete;
    ~CHelperFile() { Close(); }

    // As CreateFileA: access GENERIC_READ / GENERIC_WRITE, a disposition, and
    // FILE_FLAG_DELETE_ON_CLOSE (the name is removed at once; the open file
    // lives on until closed). New files get mode 0600.
    bool Open(const char* pszName, DWORD dwAccess, DWORD dwDisposition, DWORD dwFlags);
    // A new file of mode 0600 with a unique name "<dir>/<prefix>XXXXXX"
    // (mkstemp); bDeleteNow removes its name at once.
    bool CreateTemporary(const std::string& dir, const std::string& prefix, bool bDeleteNow);

    bool IsOpen() const { return m_fd >= 0; }
    HANDLE Handle() const;
    const std::string& Path() const { return m_path; }

    bool Read(void* pv, DWORD cb, DWORD* pcbRead);
    bool Write(const void* pv, DWORD cb);
    bool Seek(LONGLONG offset, int whence, ULONGLONG* pNewPosition);
    bool Size(ULONGLONG* pSize) const;
    bool Truncate();
    bool Flush();
    void Close();
    // Removes the file's name (when it still has one).
    void Delete();

private:
    int m_fd = -1;
    std::string m_path;
    bool m_bNamed = false;
};
