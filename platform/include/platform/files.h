#pragma once

// Files: opening and creating them, reading and writing, the file pointer,
// sizes, names (delete, move, attributes, directories) and temporary files.
// A file handle is a kernel object: CloseHandle and DuplicateHandle work on
// it, and a waited file handle is always signalled. '\' and '/' both separate
// path components. New files are private to the user (mode 0600), new
// directories 0700. platform/files/README.md says where this differs from the
// real platform (share modes are not enforced).

#include <platform/access_rights.h>
#include <platform/errors.h>
#include <platform/types.h>

// --- Sharing (accepted, not enforced) -----------------------------------------
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

// --- Creation dispositions ----------------------------------------------------------
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// --- Attributes and flags -----------------------------------------------------------
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

// --- The file pointer and sizes -----------------------------------------------------
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

// --- Moves ---------------------------------------------------------------------------
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

struct OVERLAPPED; // overlapped I/O is not offered: always null
using LPOVERLAPPED = OVERLAPPED*;

// Opens or creates a file. dwDesiredAccess: GENERIC_READ and/or GENERIC_WRITE
// (GENERIC_ALL is both). dwCreationDisposition: one of the five above; the
// last error is ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS found
// the file, else 0. FILE_FLAG_DELETE_ON_CLOSE removes the file's name when the
// last handle to this open goes (duplicates included). A directory cannot be
// opened (ERROR_ACCESS_DENIED). Security attributes and the template are
// ignored; FILE_FLAG_OVERLAPPED is refused (ERROR_INVALID_PARAMETER).
VXAPI HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                         LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                         DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Reads up to nNumberOfBytesToRead bytes at the file pointer and advances it;
// at the end of the file TRUE with 0 bytes. lpOverlapped must be null.
VXAPI BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                    LPOVERLAPPED lpOverlapped);
// Writes all bytes at the file pointer (FALSE with the count written so far
// when the disk fills: ERROR_DISK_FULL). lpOverlapped must be null.
VXAPI BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                     LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);

// Moves the file pointer. Without lpDistanceToMoveHigh the distance is a
// signed 32-bit number and the new position must fit in 32 bits; with it, the
// two make a signed 64-bit distance and the high half of the new position is
// written back. Returns the low half of the new position, or
// INVALID_SET_FILE_POINTER with the last error set (ERROR_NEGATIVE_SEEK for a
// position before the start, which leaves the pointer where it was); a
// successful move whose low half equals INVALID_SET_FILE_POINTER sets the last
// error to 0 so that the caller can tell.
VXAPI DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                           DWORD dwMoveMethod);
VXAPI BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                            DWORD dwMoveMethod);
// The low half of the size (the high half in *lpFileSizeHigh when given), or
// INVALID_FILE_SIZE with the last error set; a size whose low half equals
// INVALID_FILE_SIZE sets the last error to 0.
VXAPI DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
VXAPI BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
// Cuts or extends (with zeros) the file at the file pointer; needs write access.
VXAPI BOOL SetEndOfFile(HANDLE hFile);
// Writes the file's data and size to the disk; needs write access.
VXAPI BOOL FlushFileBuffers(HANDLE hFile);

// Removes a file's name; open handles keep working. A directory:
// ERROR_ACCESS_DENIED.
VXAPI BOOL DeleteFileA(LPCSTR lpFileName);
// Renames a file or directory within one file system (else
// ERROR_NOT_SAME_DEVICE). An existing target is replaced only with
// MOVEFILE_REPLACE_EXISTING, else ERROR_ALREADY_EXISTS. MOVEFILE_WRITE_THROUGH
// is accepted; MOVEFILE_COPY_ALLOWED and MOVEFILE_DELAY_UNTIL_REBOOT are
// refused (ERROR_INVALID_PARAMETER).
VXAPI BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
// FILE_ATTRIBUTE_DIRECTORY for a directory, FILE_ATTRIBUTE_READONLY for a
// file its owner may not write, else FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES
// with the last error set when the name leads nowhere.
VXAPI DWORD GetFileAttributesA(LPCSTR lpFileName);
// A new directory (0700); ERROR_ALREADY_EXISTS when the name is taken,
// ERROR_PATH_NOT_FOUND when its parent is missing.
VXAPI BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);

// The folder for temporary files, ending with '/': under VX_STATE_ROOT its
// "temp" folder (made on first use), else $TMPDIR when it is an absolute path,
// else /tmp. Returns the length without the NUL, or, when nBufferLength is too
// small, the length the buffer needs with the NUL (the buffer is not touched).
VXAPI DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
// Our own extension: the calling user's runtime directory, ending with '/',
// for files that must live no longer than the user's login session:
// $XDG_RUNTIME_DIR/torlesk (memory-backed, emptied at logout), under
// VX_STATE_ROOT its run/<uid> folder, else /tmp/torlesk-<uid>. It is the
// user's alone: made 0700, and refused (0 with ERROR_ACCESS_DENIED) when
// another user owns it or may write it. Returns as GetTempPathA does.
VXAPI DWORD VxGetRuntimePathA(DWORD nBufferLength, LPSTR lpBuffer);
// Our own extension: the calling user's data folder, ending with '/', for the
// user's own files that outlive the session (<state root>/users/<uid>, where
// the user's hive lives): private like the runtime directory, refused in the
// same way. Returns as GetTempPathA does.
VXAPI DWORD VxGetUserDataPathA(DWORD nBufferLength, LPSTR lpBuffer);
// "<path>/<pre><unique>.TMP", written to lpTempFileName (MAX_PATH bytes), with
// <pre> the first three characters of the prefix. uUnique 0: <unique> is 8
// random hex digits, and the file is created empty, private (0600) and new
// (never an existing file or a link); returns the number in the name.
// Otherwise <unique> is uUnique's low 16 bits as 4 hex digits, no file is
// made and uUnique is returned. 0 on failure: ERROR_BUFFER_OVERFLOW when the
// path is longer than MAX_PATH - 14 or the name does not fit in MAX_PATH,
// ERROR_INVALID_NAME for a prefix holding a separator.
VXAPI UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
