#include "spooler/CSpoolerJournal.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "DeviceManagerLog.h"
#include "platform/utils/FileText.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/UniqueFd.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {
namespace {

constexpr char kFile[] = "undo";
constexpr char kRejected[] = "undo.rejected";
constexpr char kRejectedBefore[] = "undo.rejected.1";
constexpr char kTooLarge[] = "undo.too-large";
constexpr char kLock[] = "undo.lock";

// What a read of the journal found.
struct Contents {
    std::vector<SpoolerUndo> entries;
    std::vector<std::string> refused;  // lines that are no entries
    bool tooLarge = false;
};

// Reads at most kMaxBytes + 1 bytes of a regular file `name`: ERROR_SUCCESS
// (nothing when there is no such file) or the error.
DWORD ReadBounded(int folder, const char* name, size_t maxBytes, std::string& text)
{
    ZRWinApi::IKernelApi& kernel = *ZRWinApi::g_pKernelApi;
    text.clear();
    const ZRWinApi::CUniqueFd file(kernel.OpenFileAt(folder, name, GENERIC_READ, OPEN_EXISTING));
    if (!file.IsValid()) {
        const DWORD error = ZRWinApi::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    // A pipe or device would read as empty, or never end.
    FILE_STATUS status{};
    if (!kernel.GetFileStatusAt(file.Get(), nullptr, &status)) return ZRWinApi::GetLastError();
    if (status.kind != FileKind::Regular) return ERROR_CANTREAD;
    char buffer[16384];
    while (text.size() <= maxBytes) {
        DWORD read = 0;
        const DWORD wanted = static_cast<DWORD>(std::min(sizeof buffer, maxBytes + 1 - text.size()));
        if (!kernel.ReadDescriptor(file.Get(), buffer, wanted, &read)) return ZRWinApi::GetLastError();
        if (read == 0) break;
        text.append(buffer, read);
    }
    return ERROR_SUCCESS;
}

DWORD Read(int folder, Contents& contents)
{
    contents = {};
    std::string text;
    if (const DWORD error = ReadBounded(folder, kFile, CSpoolerJournal::kMaxBytes, text)) return error;
    if (text.size() > CSpoolerJournal::kMaxBytes) {
        contents.tooLarge = true;
        return ERROR_SUCCESS;
    }
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        // The last line without its end is a write cut short: never taken.
        const std::string_view line(text.data() + at, (end == std::string::npos ? text.size() : end) - at);
        SpoolerUndo entry;
        if (end != std::string::npos && DecodeUndo(line, entry))
            contents.entries.push_back(std::move(entry));
        else
            contents.refused.emplace_back(line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return ERROR_SUCCESS;
}

// Appends lines set aside to "undo.rejected", never reading it: one that
// has grown past kRejectedBytes becomes "undo.rejected.1" first (the one
// before it goes), so that the two keep the latest of them for inspection
// without growing for good. When it cannot become "undo.rejected.1" (a
// folder in the way) the lines are dropped, said once a process, so the
// bound holds. Only a regular file with this one name is added to: a hard
// link would carry the lines to a file elsewhere.
void SetAside(int folder, const std::string& lines)
{
    static std::atomic<bool> s_rotationFailureSaid{false};
    ZRWinApi::IKernelApi& kernel = *ZRWinApi::g_pKernelApi;
    FILE_STATUS status{};
    if (kernel.GetFileStatusAt(folder, kRejected, &status) && status.size >= CSpoolerJournal::kRejectedBytes &&
        !kernel.MoveFileAt(folder, kRejected, folder, kRejectedBefore)) {
        if (!s_rotationFailureSaid.exchange(true))
            ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR,
                           L"Print spooler: %S cannot become %S, err = %d; lines set aside are dropped until it can",
                           kRejected, kRejectedBefore, static_cast<int>(ZRWinApi::GetLastError()));
        return;
    }
    const ZRWinApi::CUniqueFd file(kernel.OpenFileAt(folder, kRejected, FILE_APPEND_DATA, OPEN_ALWAYS));
    if (file.IsValid() && (!kernel.GetFileStatusAt(file.Get(), nullptr, &status) ||
                           status.kind != FileKind::Regular || status.links != 1)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Print spooler: %S is not a regular file of one name; not added to",
                       kRejected);
        return;
    }
    DWORD written = 0;
    if (!file.IsValid() ||
        !kernel.WriteDescriptor(file.Get(), lines.data(), static_cast<DWORD>(lines.size()), &written))
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Print spooler: cannot add to %S, err = %d", kRejected,
                       static_cast<int>(ZRWinApi::GetLastError()));
}

std::string Encode(const std::vector<SpoolerUndo>& entries)
{
    std::string text;
    for (const SpoolerUndo& e : entries) text += EncodeUndo(e);
    return text;
}

}  // namespace

DWORD CSpoolerJournal::Change(const std::function<bool(std::vector<SpoolerUndo>&)>& change,
                              Clock::time_point deadline)
{
    return Change([&](std::vector<SpoolerUndo>& entries, std::vector<SpoolerUndo>&) { return change(entries); },
                  deadline);
}

DWORD CSpoolerJournal::Change(const Changer& change, Clock::time_point deadline)
{
    // Another thread's change, or another process's, is waited for until the
    // deadline only: a process stopped while it holds the lock holds up nobody.
    // Once this operation found a lock held, no longer at all.
    deadline = ZRWinApi::CSpoolerOperation::LockDeadline(deadline);
    const auto timedOut = [&] {
        ZRWinApi::CSpoolerOperation::LockHeld();
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR,
                       L"Print spooler: the journal's lock %S/%S is held by another thread or process past the "
                       L"time the call gives it",
                       PrintableBytes(m_folder).c_str(), kLock);
        return ERROR_TIMEOUT;
    };
    const auto left = [&] {
        if (deadline == kNoDeadline) return INFINITE;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return ms > 0 ? static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1)) : 0;
    };
    // Asked again every few milliseconds, as the file's lock is.
    std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
    if (deadline == kNoDeadline) lock.lock();
    while (!lock.owns_lock() && !lock.try_lock()) {
        const auto now = Clock::now();
        if (now >= deadline) return timedOut();
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(2), deadline - now));
    }
    ZRWinApi::IKernelApi& kernel = *ZRWinApi::g_pKernelApi;
    const ZRWinApi::CUniqueFd dir = ZRUtils::OpenFolderCreating(ZRUtils::Utf8ToWide(m_folder));
    // Held until the file is replaced: another process's change waits.
    const ZRWinApi::CUniqueFd fileLock(
        dir.IsValid() ? kernel.OpenFileAt(dir.Get(), kLock, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS) : -1);
    if (!fileLock.IsValid()) {
        // A folder this process cannot write stays so: said once, then only
        // in the detailed trace of each call.
        static std::atomic<bool> s_said{false};
        ZR_LOG_NOSCOPE(s_said.exchange(true) ? ZRLogging::LogInfo(1) : ZRLogging::LOG_ERROR,
                       L"Print spooler: cannot open the journal's lock %S/%S, err = %d",
                       PrintableBytes(m_folder).c_str(), kLock, static_cast<int>(ZRWinApi::GetLastError()));
        return ERROR_CANTWRITE;
    }
    if (!kernel.LockDescriptor(fileLock.Get(), left())) {
        const DWORD error = ZRWinApi::GetLastError();
        if (error == ERROR_TIMEOUT) return timedOut();
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Print spooler: cannot lock the journal's lock %S/%S, err = %d",
                       PrintableBytes(m_folder).c_str(), kLock, static_cast<int>(error));
        return ERROR_CANTWRITE;
    }
    Contents contents;
    if (const DWORD error = Read(dir.Get(), contents)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Print spooler: cannot read the journal %S/%S, err = %d",
                       PrintableBytes(m_folder).c_str(), kFile, static_cast<int>(error));
        return ERROR_CANTREAD;
    }
    if (contents.tooLarge) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR,
                       L"Print spooler: the journal %S/%S is larger than %d bytes: none of it is taken, it is "
                       L"moved to %S",
                       PrintableBytes(m_folder).c_str(), kFile, static_cast<int>(kMaxBytes), kTooLarge);
        if (!kernel.MoveFileAt(dir.Get(), kFile, dir.Get(), kTooLarge)) return ERROR_CANTWRITE;
    }
    std::vector<SpoolerUndo> aside;
    const bool changed = change(contents.entries, aside);
    for (const SpoolerUndo& entry : aside) {
        std::string line = EncodeUndo(entry);
        line.pop_back();
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR,
                       L"Print spooler: an entry of the journal that cannot be proven to name what it recorded "
                       L"(no uuid or token of it) is set aside in %S: %S",
                       kRejected, PrintableBytes(line).c_str());
        contents.refused.push_back(std::move(line));
    }
    if (!contents.refused.empty()) {
        std::string rejected;
        for (size_t i = 0; i < contents.refused.size(); ++i) {
            const std::string& line = contents.refused[i];
            if (i + aside.size() < contents.refused.size())
                ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR,
                               L"Print spooler: a line of the journal that is no whole entry is set aside in %S: %S",
                               kRejected, PrintableBytes(line).c_str());
            rejected += line + '\n';
        }
        // Kept for whoever looks into it; the journal goes on without them.
        SetAside(dir.Get(), rejected);
    }
    if (!changed && contents.refused.empty()) return ERROR_SUCCESS;
    if (!ZRUtils::ReplaceFileAt(dir.Get(), kFile, Encode(contents.entries))) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Print spooler: cannot write the journal %S/%S, err = %d",
                       PrintableBytes(m_folder).c_str(), kFile, static_cast<int>(ZRWinApi::GetLastError()));
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

bool CSpoolerJournal::Add(const SpoolerUndo& entry, Clock::time_point deadline, DWORD* error)
{
    DWORD ignored = ERROR_SUCCESS;
    DWORD& result = error ? *error : ignored;
    result = ERROR_CANTWRITE;
    // A line the reader would set aside (too long, a field it refuses) is
    // never written: the call fails instead of losing what the entry keeps.
    const std::string line = EncodeUndo(entry);
    SpoolerUndo back;
    if (!DecodeUndo(std::string_view(line).substr(0, line.size() - 1), back) || !(back == entry)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Print spooler: an entry for queue %S cannot be read back, not written",
                       PrintableBytes(entry.queue).c_str());
        return false;
    }
    result = Change(
        [&](std::vector<SpoolerUndo>& entries) {
            if (std::find(entries.begin(), entries.end(), entry) != entries.end()) return false;
            entries.push_back(entry);
            return true;
        },
        deadline);
    return result == ERROR_SUCCESS;
}

bool CSpoolerJournal::Remove(const SpoolerUndo& entry, Clock::time_point deadline)
{
    return Change(
               [&](std::vector<SpoolerUndo>& entries) {
                   const auto end = std::remove(entries.begin(), entries.end(), entry);
                   if (end == entries.end()) return false;
                   entries.erase(end, entries.end());
                   return true;
               },
               deadline) == ERROR_SUCCESS;
}

bool CSpoolerJournal::Replace(const SpoolerUndo& from, const SpoolerUndo& to, Clock::time_point deadline)
{
    std::string line = EncodeUndo(to);
    line.pop_back();
    SpoolerUndo back;
    if (!DecodeUndo(line, back) || !(back == to)) return false;
    bool found = false;
    return Change(
               [&](std::vector<SpoolerUndo>& entries) {
                   const auto it = std::find(entries.begin(), entries.end(), from);
                   found = it != entries.end();
                   if (found) *it = to;
                   return found;
               },
               deadline) == ERROR_SUCCESS &&
           found;
}

std::optional<std::vector<SpoolerUndo>> CSpoolerJournal::Entries() const
{
    const ZRWinApi::CUniqueFd dir(ZRWinApi::g_pKernelApi->OpenFolder(ZRUtils::Utf8ToWide(m_folder).c_str()));
    if (!dir.IsValid()) {
        const DWORD error = ZRWinApi::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::vector<SpoolerUndo>();
        return std::nullopt;
    }
    Contents contents;
    if (Read(dir.Get(), contents) != ERROR_SUCCESS || contents.tooLarge) return std::nullopt;
    return contents.entries;
}

}  // namespace ZRDeviceManager
