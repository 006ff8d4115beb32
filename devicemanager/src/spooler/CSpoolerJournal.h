// What the spooler must still undo on the server, written down before the
// request that may leave it and removed once it is done or known not to be
// needed: a job to cancel, a Create-Job whose answer never came, a queue
// whose addition or removal was not answered. It lives in a file of the spooler's
// records folder ("undo"), so that it outlives the process: the next use of
// the spooler by any process finishes it first.
//
// One line per entry, "<kind>\t<queue>\t<value>", UTF-8. Every change is a
// read-modify-write under an exclusive lock of "<folder>/undo.lock", the file
// replaced whole, so processes share the journal. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace ZRDeviceManager {

struct SpoolerUndo {
    std::string kind;   // "job", "create", "add" or "delete"
    std::string queue;  // the queue's name as CUPS spells it
    // The id of the process whose work it is, then what the kind keeps:
    // "job": "<pid>\t<job id>"; "create": "<pid>\t<seconds since 1970>\t<job
    // name>"; "add" and "delete": "<pid>".
    std::string value;
    bool operator==(const SpoolerUndo&) const = default;
};

class CSpoolerJournal {
public:
    explicit CSpoolerJournal(std::string folder) : m_folder(std::move(folder)) {}

    // Adds an entry (once); false when the journal cannot be written.
    bool Add(const SpoolerUndo& entry);
    void Remove(const SpoolerUndo& entry);
    std::vector<SpoolerUndo> Entries() const;

private:
    template <typename F>
    bool Change(F change);

    std::string m_folder;
    mutable std::mutex m_lock;
};

}  // namespace ZRDeviceManager
