/*
 * Holds the system message texts in one constant table sorted by number and finds them by binary
 * search. A lookup first tries the number as given; if it has no row and is an HRESULT that wraps
 * a Win32 code, the wrapped code is tried instead. The order and the form of the texts, on which
 * both the search and the formatting depend, are checked while compiling, so a lookup has no check
 * of the table to make. Nothing here changes at run time, so lookups need no lock and no set-up
 * call.
 */
#include "core/message_table.h"

#include <algorithm>
#include <span>

namespace platform {
namespace {

// One row of the table. Both members are constant data that needs no construction at run time,
// which lets the compiler build the whole array and check it. A row may be added anywhere as long
// as its number keeps the order: a text for 15 would go between 14 and 17, not at the end of its
// group.
struct SystemMessage {
    // Unsigned, which decides where the HRESULTs stand: 0x8000000A is 2147483658 here and comes
    // after 12157. As a signed number it would be negative and belong before 0, and the search
    // would miss it.
    DWORD id;
    // Refers to a string literal, which lives as long as the program. The view can therefore be
    // handed out through Find and FindSystemMessage without a copy, and a caller may keep it. Its
    // length leaves out the literal's terminator, so a caller that needs a C string has to add
    // one, as FormatMessageA does by building a std::string.
    std::string_view text;
};

// Sorted by id as an unsigned number. Texts are whole sentences ending with a
// period; the line end is added when the text is formatted.
constexpr SystemMessage kMessages[] = {
    // Win32 error codes
    {0, "The operation completed successfully."},
    {1, "The function is not valid for this object."},
    {2, "The file specified could not be found."},
    {3, "The path specified could not be found."},
    {4, "Too many files are open at once."},
    {5, "Access to the object was denied."},
    {6, "The handle is not valid."},
    {7, "The storage control blocks were destroyed."},
    {8, "There is not enough memory to process this command."},
    {9, "The storage control block address is not valid."},
    {10, "The environment is not valid."},
    {11, "A program with an incorrect format was loaded."},
    {12, "The access code is not valid."},
    {13, "The data is not valid."},
    {14, "There is not enough memory to complete this operation."},
    {17, "The file cannot be moved to a different disk drive."},
    {18, "There are no more files."},
    {29, "The system cannot write to the device."},
    {30, "The system cannot read from the device."},
    {31, "A device attached to the system is not working."},
    {32, "The file is in use by another process and cannot be accessed."},
    {38, "The end of the file has been reached."},
    {50, "The request is not supported."},
    {80, "The file already exists."},
    {87, "A parameter is not valid."},
    {109, "The pipe has been ended."},
    {111, "The file name is too long for the buffer."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {123, "The file name, directory name or volume label syntax is not valid."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {131, "An attempt was made to move the file pointer before the beginning of the file."},
    {160, "One or more arguments are not valid."},
    {170, "The requested resource is in use."},
    {183, "The object cannot be created because it already exists."},
    {203, "The specified environment variable could not be found."},
    {206, "The file name or extension is too long."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {288, "The caller does not own the mutex it tries to release."},
    {298, "Too many posts were made to a semaphore."},
    {317, "No text exists for the message number in the message table."},
    {995, "The I/O operation was aborted because of a thread exit or an application request."},
    {997, "An overlapped I/O operation is in progress."},
    {998, "Access to the memory location is not valid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1015, "The registry is corrupted."},
    {1018, "The registry key has been marked for deletion and cannot be changed."},
    {1021, "A stable subkey cannot be created under a volatile parent key."},
    {1062, "The service has not been started."},
    {1168, "The element was not found."},
    {1223, "The operation was cancelled by the user."},
    {1400, "The window handle is not valid."},
    {1410, "The window class already exists."},
    {1411, "The window class does not exist."},
    {1460, "The operation returned because its time-out period expired."},
    {1812, "The image file contains no resource section."},
    {1813, "The resource type could not be found in the image file."},
    {1814, "The resource name could not be found in the image file."},
    {1815, "The resource language could not be found in the image file."},
    {1921, "The name of the file cannot be resolved by the system."},

    // Windows Sockets error numbers
    {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {10009, "The file handle supplied is not valid."},
    {10013, "The socket was accessed in a way its access permissions forbid."},
    {10014, "The system detected a pointer argument that is not valid."},
    {10022, "An argument that is not valid was supplied."},
    {10024, "Too many sockets are open."},
    {10035, "A non-blocking socket operation could not be completed immediately."},
    {10036, "A blocking operation is currently executing."},
    {10037, "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {10038, "An operation was attempted on something that is not a socket."},
    {10039, "A required address was omitted from an operation on a socket."},
    {10040,
     "A message sent on a datagram socket was larger than the message buffer or another network limit, or "
     "the buffer used to receive a datagram was smaller than the datagram."},
    {10041,
     "The protocol given in the socket call does not support the semantics of the requested socket type."},
    {10042, "An unknown, unsupported or not valid option or level was given to a socket option call."},
    {10043,
     "The requested protocol has not been configured into the system, or no implementation for it exists."},
    {10044, "The specified socket type is not supported in this address family."},
    {10045, "The attempted operation is not supported for the type of object referenced."},
    {10046,
     "The protocol family has not been configured into the system, or no implementation for it exists."},
    {10047, "An address incompatible with the requested protocol was used."},
    {10048, "Each socket address (protocol, network address and port) can normally be used only once."},
    {10049, "The requested address is not valid in its context."},
    {10050, "A socket operation encountered a dead network."},
    {10051, "A socket operation was attempted to an unreachable network."},
    {10052,
     "The connection was broken because keep-alive activity detected a failure while the operation was in "
     "progress."},
    {10053, "An established connection was aborted by the software on this computer."},
    {10054, "An existing connection was forcibly closed by the remote host."},
    {10055,
     "A socket operation could not be performed because the system lacked buffer space or because a queue "
     "was full."},
    {10056, "A connect request was made on a socket that is already connected."},
    {10057, "Data cannot be sent or received because the socket is not connected."},
    {10058,
     "Data cannot be sent or received because the socket has already been shut down in that direction."},
    {10059, "There are too many references to a kernel object."},
    {10060, "A connection attempt failed because the other party did not respond in time, or an established "
            "connection failed because the connected host stopped responding."},
    {10061, "No connection could be made because the target computer actively refused it."},
    {10062, "The name cannot be translated."},
    {10063, "A name or a name component was too long."},
    {10064, "A socket operation failed because the destination host was down."},
    {10065, "A socket operation was attempted to an unreachable host."},
    {10066, "The directory cannot be removed because it is not empty."},
    {10067, "Too many processes are using the Windows Sockets implementation."},
    {10068, "The user quota has been exceeded."},
    {10069, "The disk quota has been exceeded."},
    {10070, "The file handle reference is no longer available."},
    {10071, "The item is not available locally."},
    {10091, "The network subsystem is not ready for network communication."},
    {10092, "The requested Windows Sockets version is not supported."},
    {10093, "Windows Sockets has not been started, or WSACleanup was called too often."},
    {10101, "The remote side has begun a graceful shutdown."},
    {10102, "No more results can be returned by WSALookupServiceNext."},
    {10103,
     "The look-up was cancelled because WSALookupServiceEnd was called while it was still in progress."},
    {10104, "The procedure call table is not valid."},
    {10105, "The requested service provider is not valid."},
    {10106, "The requested service provider could not be loaded or initialized."},
    {10107, "A system call that should never fail has failed."},
    {10108, "No such service is known in the specified name space."},
    {10109, "The specified class was not found."},
    {10110, "No more results can be returned by WSALookupServiceNext."},
    {10111,
     "The look-up was cancelled because WSALookupServiceEnd was called while it was still in progress."},
    {10112, "A database query failed because it was actively refused."},
    {11001, "No such host is known."},
    {11002,
     "The local server received no answer from an authoritative server; this is usually a temporary error "
     "of host name resolution."},
    {11003, "A non-recoverable error occurred during a database look-up."},
    {11004, "The requested name is valid, but no data of the requested type was found."},

    // WinINet error numbers
    {12001, "No more internet handles could be allocated."},
    {12002, "The operation timed out."},
    {12003, "The server returned extended information."},
    {12004, "An internal error occurred in the internet functions."},
    {12005, "The URL is not valid."},
    {12006, "The URL uses a scheme that is not recognized."},
    {12007, "The server name or address could not be resolved."},
    {12008, "A protocol with the required capabilities was not found."},
    {12009, "The option is not valid."},
    {12010, "The length given for the option is not valid for its type."},
    {12011, "The option value cannot be set."},
    {12012, "The internet function support is being shut down or unloaded."},
    {12013, "The user name is not allowed."},
    {12014, "The password is not allowed."},
    {12015, "The login request was denied."},
    {12016, "The requested operation is not valid."},
    {12017, "The operation was cancelled."},
    {12018, "The handle supplied is not of the correct type for the operation."},
    {12019, "The handle supplied is not in the correct state for the operation."},
    {12020, "The request cannot be made through a proxy."},
    {12021, "A required registry value could not be found."},
    {12022, "A required registry parameter is not valid."},
    {12023, "Direct network access cannot be made at this time."},
    {12024, "The asynchronous request could not be made because no context value was given."},
    {12025, "The asynchronous request could not be made because no status callback was set."},
    {12026, "The request could not be completed because requests are still pending."},
    {12027, "The format of the request is not valid."},
    {12028, "The requested item could not be found."},
    {12029, "A connection with the server could not be established."},
    {12030, "The connection with the server was ended abnormally."},
    {12031, "The connection with the server was reset."},
    {12032, "The request must be sent again."},
    {12033, "The request to the proxy is not valid."},
    {12034, "User interaction is needed to complete the operation."},
    {12036, "The request failed because the handle already exists."},
    {12037, "The date in the server's security certificate is not valid."},
    {12038, "The host name in the server's security certificate does not match the requested name."},
    {12039, "The request was redirected from a non-secure to a secure connection."},
    {12040, "The request was redirected from a secure to a non-secure connection."},
    {12041, "The content mixes secure and non-secure items."},
    {12042, "Changed form data is about to be sent over a non-secure connection."},
    {12043, "Form data is about to be posted over a non-secure connection."},
    {12044, "The server requests a client certificate for authentication."},
    {12045, "The certificate authority is not valid or is not correct."},
    {12046, "Client authorization has not been set up on this computer."},
    {12047, "The thread that serves asynchronous requests could not be started."},
    {12048, "A redirection changed the scheme of the URL."},
    {12049, "Another thread has a password dialog in progress."},
    {12050, "The dialog should be shown again."},
    {12052, "Data submitted to a secure server is being redirected to a non-secure one."},
    {12053, "The requested resource requires a CD-ROM to be inserted."},
    {12054, "The requested resource requires Fortezza authentication."},
    {12055, "The security certificate contains errors."},
    {12056, "The revocation server of the security certificate could not be reached."},
    {12057, "The revocation check of the security certificate failed."},
    {12110, "Another FTP transfer is in progress on this connection."},
    {12111, "The FTP operation was not completed because the session was aborted."},
    {12112, "Passive mode is not available on the FTP server."},
    {12150, "The requested header could not be found."},
    {12151, "The server does not support the requested protocol level."},
    {12152, "The server returned a response that is not valid or not recognized."},
    {12153, "The header supplied is not valid."},
    {12154, "The request to query HTTP information is not valid."},
    {12155, "The header could not be added because it already exists."},
    {12156, "The redirection failed because the scheme changed or all attempts to redirect failed."},
    {12157, "An error occurred in the secure channel support."},

    // HRESULTs
    {0x8000000A, "The data needed to complete this operation is not yet available."},
    {0x80004001, "The method is not implemented."},
    {0x80004002, "The interface is not supported."},
    {0x80004003, "A pointer is not valid."},
    {0x80004004, "The operation was aborted."},
    {0x80004005, "An unspecified error occurred."},
    {0x8000FFFF, "A catastrophic failure occurred."},
    {0x80030001, "The function is not valid for the storage object."},
    {0x80030002, "The storage file could not be found."},
    {0x80030005, "Access to the storage object was denied."},
    {0x80030008, "There is not enough memory to complete the storage operation."},
    {0x80030009, "A pointer passed to the storage object is not valid."},
    {0x80030019, "An error occurred while seeking in the storage object."},
    {0x8003001D, "An error occurred while writing to the storage object."},
    {0x8003001E, "An error occurred while reading from the storage object."},
    {0x80030057, "A parameter passed to the storage object is not valid."},
    {0x80030070, "There is not enough space on the medium to complete the storage operation."},
    {0x80040110, "The class does not support aggregation."},
    {0x80040111, "The class factory cannot supply the requested class."},
    {0x80040154, "The class is not registered."},
    {0x800401F0, "CoInitialize has not been called."},
};

// Formatting relies on these: a binary search, and texts without line ends or
// inserts that end with a period.
constexpr bool IsWellFormed(std::span<const SystemMessage> table) {
    // Goes through the rows once, comparing each with the one before it. That is enough for the
    // whole table, since neighbours in rising order put all rows in rising order. An empty table
    // would pass.
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string_view text = table[i].text;
        // The first row has no predecessor, so i > 0 must be tested before table[i - 1] is read.
        // Equal numbers fail as well as falling ones: with two rows for 87 the search would stop
        // at the first, and the text of the second could not be reached. A row for 15 placed after
        // 17 fails here because 17 >= 15.
        if (i > 0 && table[i - 1].id >= table[i].id)
            return false;
        // The empty test has to come first, because back() on an empty view is undefined.
        // find_first_of looks for any one of the three characters, not for the sequence, so a lone
        // line feed in the middle of a text is refused too. A line end inside a row would come on
        // top of the one FormatMessageA appends. A percent sign would start an insert, which
        // FormatMessageA copies as it stands and does not expand.
        if (text.empty() || text.back() != '.' || text.find_first_of("\r\n%") != std::string_view::npos)
            return false;
    }
    // Reached only when no row failed, so one bad row is enough to reject the whole table.
    return true;
}
// Runs the check in the compiler: a row out of order, a repeated number or a text without its
// period stops the build and costs nothing at run time. The error names this assertion and not the
// row, so look first at the rows changed last. The array turns into a span that carries its
// length, so new rows are covered without a count to update.
static_assert(IsWellFormed(kMessages));

// Looks up exactly the number given and knows nothing of HRESULTs; FindSystemMessage adds that
// meaning and may call this twice for one request. The number 0 is an ordinary row with a text of
// its own, so "no text" has to be an empty optional and cannot be told from the number.
std::optional<std::string_view> Find(DWORD dwMessageId) {
    // Finds the first row whose number is not below the wanted one, halving the range at each
    // step. For 87 that is the row of 87 itself. For 15 it is the row of 17, since 14 is below 15
    // and no row lies between. The comparison takes the row first and the plain number second, the
    // order in which lower_bound passes them.
    const auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), dwMessageId,
                                     [](const SystemMessage& m, DWORD id) { return m.id < id; });
    // A search that ends at a row has not yet found the number: for 15 it stands at 17, and the
    // comparison turns that into no text. A number above the last row, such as 0x90000000, ends
    // past the table, so the end must be tested before the row is read.
    if (it == std::end(kMessages) || it->id != dwMessageId)
        return std::nullopt;
    // Only the view is copied into the optional; the characters stay in the table's literals.
    return it->text;
}

} // namespace

// Traced with 0x80070057: no row has that number, its upper half is 0x8007, and the lower half
// 0x57 is 87, so the result is "A parameter is not valid." The lower half may be any number in the
// table, not just a small one: 0x80072EE2 holds 12002 and gives the WinINet text for a time-out.
// 0x8007000F holds 15, which has no row, and gives nothing. The second search calls Find directly,
// because a number cut to 16 bits cannot be a wrapped code again.
std::optional<std::string_view> FindSystemMessage(DWORD dwMessageId) {
    // The exact number goes first, so a row of its own wins over the unwrapped code. If a row for
    // a particular 0x8007xxxx number were added to the table, its text would be used without any
    // change here.
    if (auto text = Find(dwMessageId))
        return text;
    // An HRESULT of FACILITY_WIN32 carries a Win32 code.
    if ((dwMessageId & 0xFFFF0000u) == 0x80070000u)
        return Find(dwMessageId & 0xFFFF);
    // Other HRESULTs are not taken apart. 0x80030005 has text only because it has its own row;
    // 0x80030006 has none and ends here, although its lower half is the number of a Win32 row.
    // FormatMessageA reports the empty result as ERROR_MR_MID_NOT_FOUND.
    return std::nullopt;
}

} // namespace platform
