#include "tessfold/InstallLog.h"

#include <fcntl.h>

#include <cstdarg>
#include <ctime>
#include <cwchar>

#include "AppLog.h"
#include "platform/utils/EscapeText.h"
#include "platform/utils/Exceptions.h"
#include "platform/utils/MachineProblem.h"
#include "platform/utils/OwnLogFile.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/Win32Error.h"

ZR_LOG_SOURCE_FILE(ZRTessfold::AppLogModule)

namespace ZRTessfold {

CInstallLog::~CInstallLog()
{
    // The process end closes an install log that Deinit did not close:
    // flushed, without the end banner.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_file.IsValid()) ZRUtils::SetSentSignalLog(std::string());
    m_file.Reset();
}

bool CInstallLog::CreateLog(const std::wstring& path)
{
    ZR_LOG_SCOPE_BOOL(L"ZRTessfold::CInstallLog::CreateLog");
    if (path.empty()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Log file name not specified.");
        return zrLog.SetReturn(false);
    }
    std::wstring time, date;
    GetLogDateTime(time, date);
    const std::string native = ZRUtils::WideToUtf8(path);
    std::string cause;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_file.IsValid()) {
            // Only a regular file of the running user with no other name (or
            // a new one), never through a symbolic link at its last name,
            // never waiting on a FIFO in its place.
            m_file.Reset(ZRUtils::OpenOwnLogFile(native, O_WRONLY | O_APPEND | O_CREAT, 0666, cause));
            if (m_file.IsValid()) m_path = native;
        }
    }
    if (!IsOpen()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to open install log file: %s", path.c_str());
        // Typically a user running an installation owned by root.
        ZRUtils::ReportMachineProblem("install log " + native + " cannot be written (" + cause +
                                      "); this run is not logged");
    } else {
        Log(L"\n\nLogging started on %s at %s\n\n", date.c_str(), time.c_str());
        // A signal another process sends to end the program is said here too.
        ZRUtils::SetSentSignalLog(native);
    }
    return zrLog.SetReturn(true);
}

bool CInstallLog::IsOpen()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_file.IsValid();
}

void CInstallLog::LogWholeLine(const std::string& line)
{
    Write(Hold(ZRUtils::Utf8ToWide(line).c_str()) + L"\n", false);
}

void CInstallLog::Write(const std::wstring& text, bool held)
{
    const std::string bytes = ZRUtils::WideToUtf8(text);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto unit = held ? m_units.find(std::this_thread::get_id()) : m_units.end();
        if (unit != m_units.end()) {
            unit->second += bytes;
            return;
        }
        WriteLocked(bytes);
    }
    TellWriteFailure();
}

void CInstallLog::WriteLocked(const std::string& bytes)
{
    if (!m_file.IsValid() || bytes.empty()) return;
    // Unbuffered: each line is on disk when Write returns, as a crash must not lose it.
    DWORD written = 0;
    if (ZRWinApi::g_pKernelApi->WriteDescriptor(m_file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                                &written) ||
        m_writeFailed)
        return;
    m_writeFailed = true;
    m_untold = "install log " + m_path + " cannot be written (" + ZRWinApi::LastErrorText() + "); lines are lost";
}

void CInstallLog::TellWriteFailure()
{
    std::string line;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        line.swap(m_untold);
    }
    if (!line.empty()) ZRUtils::ReportMachineProblem(line);
}

CInstallLog::CLineUnit::CLineUnit(CInstallLog& log) : m_log(log)
{
    std::lock_guard<std::mutex> lock(m_log.m_lock);
    m_log.m_units[std::this_thread::get_id()];
}

CInstallLog::CLineUnit::~CLineUnit()
{
    {
        std::lock_guard<std::mutex> lock(m_log.m_lock);
        const auto unit = m_log.m_units.find(std::this_thread::get_id());
        if (unit == m_log.m_units.end()) return;
        m_log.WriteLocked(unit->second);
        m_log.m_units.erase(unit);
    }
    m_log.TellWriteFailure();
}

std::wstring CInstallLog::Hold(const wchar_t* text)
{
    return text ? ZRUtils::EscapeControlCharacters(text) : std::wstring(L"(null)");
}

void CInstallLog::LogFormat(const wchar_t* format, ...)
{
    if (!IsOpen()) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING, L"Attempt to log comment when the log file is not opened");
        return;
    }
    std::wstring text;
    try {
        va_list args;
        va_start(args, format);
        text = ZRUtils::VFormatW(format, args);
        va_end(args);
    } catch (...) {
        return;  // a text that cannot be formatted is not written
    }
    Write(text);
}

void CInstallLog::CloseInstallLog()
{
    std::wstring time, date;
    GetLogDateTime(time, date);
    CloseLocked(ZRUtils::FormatW(L"\nLogging ended succesfully on %s at %s\n\n", date.c_str(), time.c_str()));
    TellWriteFailure();
}

void CInstallLog::CloseCutShort()
{
    std::wstring time, date;
    GetLogDateTime(time, date);
    CloseLocked(
        ZRUtils::FormatW(L"\nLogging cut short on %s at %s(a second stop signal ended the program; "
                         L"transfers under way were cut off)\n\n",
                         date.c_str(), time.c_str()));
    TellWriteFailure();
}

void CInstallLog::CloseLocked(const std::wstring& endLine)
{
    // One step under the lock: a stop and the normal end may close at once,
    // and only one of them may write the end line.
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_file.IsValid()) return;
    // A printer's line still held (its transfer or verification under
    // way) goes out as it stands, before the end line.
    for (auto& [thread, held] : m_units) {
        if (held.empty()) continue;
        if (held.back() != '\n') held += '\n';
        WriteLocked(held);
        held.clear();
    }
    WriteLocked(ZRUtils::WideToUtf8(endLine));
    ZRUtils::SetSentSignalLog(std::string());
    m_file.Reset();
}

void CInstallLog::GetLogDateTime(std::wstring& time, std::wstring& date)
{
    time.clear();
    date.clear();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return;
    wchar_t buffer[260];
    if (wcsftime(buffer, 260, L"%Y/%m/%d ", &local) != 0) date = buffer;
    if (wcsftime(buffer, 260, L"%H:%M:%S ", &local) != 0) time = buffer;
}

}  // namespace ZRTessfold
