// What the spooler must still undo on the server, written down before the
// request that may leave it and removed once it is done or known not to be
// needed: a job to cancel, a Create-Job whose answer never came, a queue
// whose addition or removal was not answered. It lives in a file of the
// spooler's records folder ("undo"), so that it outlives the process: the
// next use of the spooler by any process finishes it first.
//
// One line per entry (SpoolerUndo.h). The file is input: it is read once
// per change, at most kMaxBytes of it; a line that is not whole or not an
// entry is never acted on but moved to "undo.rejected" beside it, with a
// trace line, and a file larger than kMaxBytes is moved whole to
// "undo.too-large". A journal that cannot be read is an error, never taken
// as empty. Every change is a read-modify-write under an exclusive lock of
// "<folder>/undo.lock", the file replaced whole (written, synced, renamed),
// so processes share the journal. Thread-safe.
#pragma once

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

    explicit CSpoolerJournal(std::string folder) : m_folder(std::move(folder)) {}

    // Adds an entry (once); false, traced, when the journal cannot be read or written.
    bool Add(const SpoolerUndo& entry);
    // Removes an entry; false, traced, when the journal cannot be read or written.
    bool Remove(const SpoolerUndo& entry);
    // The journal's entries as they are now (lines it will set aside left
    // out); none when it cannot be read or is too large.
    std::optional<std::vector<SpoolerUndo>> Entries() const;

    // Calls `change` with the entries under the journal's lock, which holds
    // off every other change, of this process or another, until it returns;
    // what it leaves is written when it answers true. ERROR_SUCCESS, or the
    // error of a journal that cannot be read or written (traced; `change`
    // is not called when it cannot be read).
    DWORD Change(const std::function<bool(std::vector<SpoolerUndo>&)>& change);

    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::mutex m_lock;
};

}  // namespace ZRDeviceManager
