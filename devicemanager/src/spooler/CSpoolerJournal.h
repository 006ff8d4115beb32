// What the spooler must still undo on the server, written down before the
// request that may leave it and removed once it is done or known not to be
// needed: a job to cancel, a Create-Job whose answer never came, a queue
// whose addition or removal was not answered. It lives in a file of the
// spooler's records folder ("undo"), so that it outlives the process: the
// next use of the spooler by any process finishes it first.
//
// One line per entry (SpoolerUndo.h). The file is input: it is read once
// per change, at most kMaxBytes of it; a line that is not whole or not an
// entry is never acted on but added to "undo.rejected" beside it, with a
// trace line, and a file larger than kMaxBytes is moved whole to
// "undo.too-large". An entry that can no longer be proven to name what it
// recorded is set aside there too. "undo.rejected" is only ever appended to,
// never read; past kRejectedBytes it becomes "undo.rejected.1" (replacing
// the one before), so what was set aside is kept for inspection, bounded. A journal that cannot be read is an
// error, never taken as empty. Every change is a read-modify-write under an
// exclusive lock of "<folder>/undo.lock", the file replaced whole (written,
// synced, renamed), so processes share the journal; the lock is waited for
// until the change's deadline only (a process stopped while it holds it
// holds up nobody past that). Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "spooler/SpoolerUndo.h"

namespace ZRDeviceManager {

class CSpoolerJournal {
public:
    static constexpr size_t kMaxBytes = 1 << 20;
    // The size past which "undo.rejected" becomes "undo.rejected.1".
    static constexpr size_t kRejectedBytes = 256 << 10;
    using Clock = std::chrono::steady_clock;
    // A change's deadline for its lock; none (tests) waits as long as it takes.
    static constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

    explicit CSpoolerJournal(std::string folder) : m_folder(std::move(folder)) {}

    // Adds an entry (once); false, traced, when the journal cannot be read or
    // written or its lock is not had by the deadline (why in *error).
    bool Add(const SpoolerUndo& entry, Clock::time_point deadline = kNoDeadline, DWORD* error = nullptr);
    // Removes an entry; false, traced, as Add.
    bool Remove(const SpoolerUndo& entry, Clock::time_point deadline = kNoDeadline);
    // Puts `to` in the place of `from`; false, traced, as Add, or when `from`
    // is not there.
    bool Replace(const SpoolerUndo& from, const SpoolerUndo& to, Clock::time_point deadline = kNoDeadline);
    // The journal's entries as they are now (lines it will set aside left
    // out); none when it cannot be read or is too large.
    std::optional<std::vector<SpoolerUndo>> Entries() const;

    // Calls `change` with the entries under the journal's lock, which holds
    // off every other change, of this process or another, until it returns;
    // what it leaves is written when it answers true, and the entries it
    // puts in `aside` go to "undo.rejected" with a trace line each.
    // ERROR_SUCCESS, or (traced; `change` is not called but for the last):
    // ERROR_TIMEOUT when the lock is not had by the deadline, ERROR_CANTWRITE
    // when the lock cannot be opened for writing, ERROR_CANTREAD when the
    // journal cannot be read, ERROR_CANTWRITE when it cannot be written.
    using Changer = std::function<bool(std::vector<SpoolerUndo>& entries, std::vector<SpoolerUndo>& aside)>;
    DWORD Change(const Changer& change, Clock::time_point deadline = kNoDeadline);
    DWORD Change(const std::function<bool(std::vector<SpoolerUndo>&)>& change,
                 Clock::time_point deadline = kNoDeadline);

    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::mutex m_lock;
};

}  // namespace ZRDeviceManager
