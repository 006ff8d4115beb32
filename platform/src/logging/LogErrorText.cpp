/*
 * Gives result codes their message text from two fixed tables, one of Win32 errors and one of
 * HRESULTs. Codes up to 0xFFFF are looked up as Win32 errors. Codes of the form 0x8007xxxx are
 * looked up as the Win32 error in their low 16 bits, and all other codes go to the HRESULT table.
 * LookupMessage ends each message in "\r\n". FormatErrorText strips that ending and puts the hex
 * code in front. When a code has no message, it instead appends the lookup's own error and that
 * error's message.
 */
#include "logging/LogErrorText.h"

#include "platform/utils/StringUtils.h"

namespace ZRLogging {

namespace {
// Linux has no system message table; this is ours for the codes the program
// produces or meets. Other codes have no message, as on a system without one.
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

struct MessageEntry {
    DWORD code;
    const wchar_t* text;
};

constexpr MessageEntry kWin32Messages[] = {
    {ERROR_SUCCESS, L"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, L"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, L"Access is denied."},
    {ERROR_INVALID_HANDLE, L"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, L"The data is invalid."},
    {ERROR_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
    {ERROR_SHARING_VIOLATION, L"The process cannot access the file because it is being used by another process."},
    {ERROR_NOT_SUPPORTED, L"The request is not supported."},
    {ERROR_FILE_EXISTS, L"The file exists."},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect."},
    {ERROR_CALL_NOT_IMPLEMENTED, L"This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small."},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found."},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists."},
    {ERROR_MORE_DATA, L"More data is available."},
    {WAIT_TIMEOUT, L"The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, L"No more data is available."},
    {ERROR_MR_MID_NOT_FOUND, L"The system cannot find message text for the message number in the message file."},
    {ERROR_OPERATION_ABORTED, L"The I/O operation has been aborted."},
    {ERROR_NOT_FOUND, L"Element not found."},
    {ERROR_CANCELLED, L"The operation was canceled by the user."},
    {ERROR_TIMEOUT, L"This operation returned because the timeout period expired."},
};

constexpr MessageEntry kHResultMessages[] = {
    {0x80004001u, L"Not implemented"},   {0x80004002u, L"No such interface supported"},
    {0x80004003u, L"Invalid pointer"},   {0x80004004u, L"Operation aborted"},
    {0x80004005u, L"Unspecified error"}, {0x8000FFFFu, L"Catastrophic failure"},
};

// A linear scan that returns the first entry with the code, or null.
const wchar_t* Find(const MessageEntry* begin, const MessageEntry* end, DWORD code)
{
    for (const MessageEntry* e = begin; e != end; ++e) {
        if (e->code == code) return e->text;
    }
    return nullptr;
}
}  // namespace

bool LookupMessage(DWORD code, std::wstring& message, DWORD& lookupError)
{
    const wchar_t* text = nullptr;
    if (code <= 0xFFFFu) {
        text = Find(std::begin(kWin32Messages), std::end(kWin32Messages), code);
    } else if ((code & 0xFFFF0000u) == 0x80070000u) {  // a Win32 error as HRESULT
        text = Find(std::begin(kWin32Messages), std::end(kWin32Messages), code & 0xFFFFu);
    } else {
        text = Find(std::begin(kHResultMessages), std::end(kHResultMessages), code);
    }
    // The message is left untouched on failure, and lookupError is set only here.
    if (!text) {
        lookupError = ERROR_MR_MID_NOT_FOUND;
        return false;
    }
    message = text;
    message += L"\r\n";
    return true;
}

std::wstring FormatErrorText(DWORD code)
{
    // Zero gives an empty string, even though the table has a message for ERROR_SUCCESS.
    if (code == 0) return std::wstring();
    std::wstring text = ZRUtils::FormatW(L"[Err: 0x%08X] ", code);
    std::wstring message;
    DWORD lookupError = 0;
    auto withoutLineEnd = [](std::wstring s) {
        // Removes the last two characters, the "\r\n" that LookupMessage adds.
        s.erase(s.size() >= 2 ? s.size() - 2 : 0);
        return s;
    };
    if (LookupMessage(code, message, lookupError)) {
        text += withoutLineEnd(message);
    } else {
        DWORD ignored = 0;
        // The lookup's own error is 317, which is in the table, so an unknown code such as
        // 0x12345678 gives "[Err: 0x12345678] , [GLE: 0x0000013D] " followed by that entry's
        // message and a space.
        if (LookupMessage(lookupError, message, ignored)) {
            text += ZRUtils::FormatW(L", [GLE: 0x%08X] %s ", lookupError, withoutLineEnd(message).c_str());
        }
    }
    return text;
}

}  // namespace ZRLogging
