// The install log: a narrow text file named after the executable, only
// appended to, for the administrator. Each Log call is one write, so texts of
// different threads never mix inside one call; a thread inside a CLineUnit
// collects its texts and writes them as one, so that the pieces of one
// printer's line are never separated by other printers' texts, nor by a
// line said apart from them (LogWholeLine). Safe on any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/winapi/UniqueFd.h"

namespace ZRTessfold {

class CInstallLog {
public:
    CInstallLog() = default;
    ~CInstallLog();
    CInstallLog(const CInstallLog&) = delete;
    CInstallLog& operator=(const CInstallLog&) = delete;

    // Opens the file for appending and writes the start banner. False only
    // for an empty path; a file that cannot be opened (or is no regular file
    // of the running user with that one name: a link, a hard link, a FIFO
    // ...) leaves the log closed.
    bool CreateLog(const std::wstring& path);
    // MSVC-style wide format; the text is written as UTF-8. The format is
    // ours and written as it is; wide string arguments come from printers
    // and files, so their line breaks and other control characters are
    // escaped: a value cannot end its line and forge the next.
    template <typename... Args>
    void Log(const wchar_t* format, Args... args)
    {
        LogFormat(format, Pass(Hold(args))...);
    }
    // Writes `line` (its control characters escaped) and a line end at once,
    // also from a thread inside a CLineUnit: a line said apart from the run's
    // own (a machine problem) goes before the line that thread holds, never
    // inside it.
    void LogWholeLine(const std::string& line);
    // Writes the end banner and closes the file.
    void CloseInstallLog();
    // For a run ended before its work: writes each held line as it stands
    // (ended with a line break), then the end line of a run cut short, and
    // closes the file. Later texts are dropped.
    void CloseCutShort();

    // Collects the texts the constructing thread logs until it is destroyed,
    // then writes them in one piece. Not nested.
    class CLineUnit {
    public:
        explicit CLineUnit(CInstallLog& log);
        ~CLineUnit();
        CLineUnit(const CLineUnit&) = delete;
        CLineUnit& operator=(const CLineUnit&) = delete;

    private:
        CInstallLog& m_log;
    };
    bool IsOpen();
    // "%Y/%m/%d " and "%H:%M:%S " of the local time; both empty when it
    // cannot be had.
    static void GetLogDateTime(std::wstring& time, std::wstring& date);

private:
    // Hold keeps an escaped copy of a string argument alive for the call,
    // Pass hands it to the formatter; other arguments go through unchanged.
    static std::wstring Hold(const wchar_t* text);
    static std::wstring Hold(wchar_t* text) { return Hold(static_cast<const wchar_t*>(text)); }
    template <typename T>
    static const T& Hold(const T& value)
    {
        return value;
    }
    static const wchar_t* Pass(const std::wstring& text) { return text.c_str(); }
    template <typename T>
    static const T& Pass(const T& value)
    {
        return value;
    }

    void LogFormat(const wchar_t* format, ...);
    // Held in the calling thread's CLineUnit, if any, when `held`.
    void Write(const std::wstring& text, bool held = true);

    void WriteLocked(const std::string& bytes);
    // Says a failed write (no space), once a run, outside the lock: the
    // line also goes to the install log, through Write.
    void TellWriteFailure();
    // Writes the end line (after what the threads hold) and closes the file.
    void CloseLocked(const std::wstring& endLine);

    std::mutex m_lock;
    ZRWinApi::CUniqueFd m_file;                      // opened for appending, so lines from two runs never overwrite
    std::string m_path;                              // of the file open
    std::map<std::thread::id, std::string> m_units;  // texts held back per thread
    bool m_writeFailed = false;                      // a write failed this run (said once)
    std::string m_untold;                            // the line of a failed write, still to be said
};

}  // namespace ZRTessfold
