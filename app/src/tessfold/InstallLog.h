// The install log: a narrow text file named after the executable, only
// appended to, for the administrator. Each Log call is one write, so texts of
// different threads never mix inside one call. Safe on any thread.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace ZRTessfold {

class CInstallLog {
public:
    CInstallLog() = default;
    ~CInstallLog();
    CInstallLog(const CInstallLog&) = delete;
    CInstallLog& operator=(const CInstallLog&) = delete;

    // Opens the file for appending and writes the start banner. False only
    // for an empty path; a file that cannot be opened leaves the log closed.
    bool CreateLog(const std::wstring& path);
    // MSVC-style wide format; the text is written as UTF-8, unchanged.
    void Log(const wchar_t* format, ...);
    // Writes the end banner and closes the file.
    void CloseInstallLog();
    bool IsOpen();
    // "%Y/%m/%d " and "%H:%M:%S " of the local time; both empty when it
    // cannot be had.
    static void GetLogDateTime(std::wstring& time, std::wstring& date);

private:
    void Write(const std::wstring& text);

    std::mutex m_lock;
    FILE* m_file = nullptr;
};

}  // namespace ZRTessfold
