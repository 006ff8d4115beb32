// Machine-wide names of kernel objects for the user running the program.
//
// Every named object has a lock file "<encoded name>.obj" in the per-user
// runtime folder; each process that has the object open holds a shared
// flock on it, so "the object exists" is "someone holds that lock". A guard
// lock serialises creation between processes; under it the last holder of a
// name removes its files, as does each process once, at its first use of
// the folder, for names whose holders all ended without closing them. The
// files are empty or one byte long.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/WinTypes.h"
#include "winapi/kernel/KernelObject.h"

namespace ZRWinApi::Kernel {

// $XDG_RUNTIME_DIR/tessfold, else /dev/shm/tessfold-<uid>, else
// /tmp/tessfold-<uid>; created with mode
// 0700 and accepted only when it is a real folder owned by us with no
// access for others. False (with ERROR_ACCESS_DENIED or the system error)
// when no safe folder can be had.
bool GetRuntimeFolder(std::string& folder);

// File-name-safe form of an object name: letters, digits, "." "_" "-" kept,
// every other UTF-8 byte as %XX; very long names end in a hash.
std::string EncodeObjectName(const std::wstring& name);

// Opens (creating when needed) "<runtime folder>/<encoded name><suffix>",
// refusing symlinks. -1 with the last error set on failure.
int OpenLockFile(const std::wstring& name, const char* suffix);

// flock, repeated when a signal interrupts it.
int FlockRetry(int fd, int operation);

// The process's presence in a named object. Destroying it forgets the name
// in this process and gives up the shared lock.
class CNamePresence {
public:
    CNamePresence(std::wstring name, int fd) : m_name(std::move(name)), m_fd(fd) {}
    CNamePresence(const CNamePresence&) = delete;
    CNamePresence& operator=(const CNamePresence&) = delete;
    ~CNamePresence();

    const std::wstring& Name() const { return m_name; }

private:
    std::wstring m_name;
    int m_fd;
};

// What an open or create of a named object found.
enum class NameLookup {
    InThisProcess,  // another handle of this process's object
    ElsewhereOnly,  // joined the object of another process
    Created,        // new machine-wide
    NotFound,       // open of a name nobody holds
    Failed,
};

// Resolves `name` under the named-object lock and, when this process does
// not have it, joins it machine-wide. `factory` builds the in-process object
// from the presence; it runs only when the object is new to this process and
// `create` is true, or when it exists elsewhere (an open of an object of
// another process); the new object is registered under the name. Answers
// the object in `object` (null when NotFound or Failed,
// with the last error set; a name held by an object of another kind is
// Failed with ERROR_INVALID_HANDLE).
struct CNamedRequest {
    std::wstring name;
    CKernelObject::Kind kind;
    bool create;
};
using NamedFactory = std::function<ObjectPtr(std::unique_ptr<CNamePresence> presence, bool existedElsewhere)>;
NameLookup ResolveNamedObject(const CNamedRequest& request, const NamedFactory& factory, ObjectPtr& object);

}  // namespace ZRWinApi::Kernel
