#include "winapi/kernel/NamedObjects.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/UniqueFd.h"
#include "platform/winapi/Win32Error.h"

namespace ZRWinApi::Kernel {
namespace {

// Guards the in-process name table and the creation of lock files.
// Recursive: dropping the last reference to a named object inside a lookup
// runs its presence's destructor, which takes the lock again.
std::recursive_mutex& NameLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

std::map<std::wstring, std::weak_ptr<CKernelObject>>& NameTable()
{
    static auto* table = new std::map<std::wstring, std::weak_ptr<CKernelObject>>;
    return *table;
}

// A folder is safe when it is a real folder (not a symlink) owned by us
// that nobody else may enter; a folder of ours with wider rights is narrowed.
bool CheckSafeFolder(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        errno = EACCES;
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

bool MakeSafeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return CheckSafeFolder(path);
}

std::string ChooseRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::string base = runtime;
        if (CheckSafeFolder(base)) {
            std::string folder = base + "/tessfold";
            if (MakeSafeFolder(folder)) return folder;
        }
    }
    // Without a session's runtime folder (a service, cron, a container):
    // the memory file system every Linux has, like the runtime folder, where
    // making and removing a name's lock files writes no disk journal; then /tmp.
    const std::string user = std::to_string(::geteuid());
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string folder = std::string(base) + "/tessfold-" + user;
        if (MakeSafeFolder(folder)) return folder;
    }
    return {};
}

// Set while this process holds the creation guard; read and written only
// under NameLock, so a presence dropped inside a lookup does not lock the
// guard a second time (two descriptors of one process conflict in flock).
bool& GuardHeld()
{
    static bool held = false;
    return held;
}

// The creation guard, taken unless this process holds it already.
class CGuardLock {
public:
    explicit CGuardLock(const std::string& folder)
    {
        if (GuardHeld()) {
            m_ok = true;
            return;
        }
        m_fd.Reset(::open((folder + "/.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!m_fd.IsValid()) {
            SetLastErrorFromErrno();
            return;
        }
        if (FlockRetry(m_fd.Get(), LOCK_EX) != 0) {
            SetLastErrorFromErrno();
            return;
        }
        m_ok = m_owner = GuardHeld() = true;
    }
    ~CGuardLock()
    {
        if (m_owner) GuardHeld() = false;
    }
    CGuardLock(const CGuardLock&) = delete;
    CGuardLock& operator=(const CGuardLock&) = delete;

    bool Ok() const { return m_ok; }

private:
    CUniqueFd m_fd;
    bool m_ok = false;
    bool m_owner = false;
};

const char* const kCompanionSuffixes[] = {".obj", ".mutex"};

// Removes the files of a name nobody holds; the caller holds the guard, so
// no process is between opening them and locking them.
void RemoveNameFiles(const std::string& folder, const std::string& encoded)
{
    for (const char* suffix : kCompanionSuffixes) ::unlink((folder + "/" + encoded + suffix).c_str());
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Removes the lock files that processes which ended without closing their
// objects (killed, crashed) left behind: a presence file that nobody holds
// locked, and an owner file without presence. Once per process, under the guard.
void SweepLeftovers(const std::string& folder)
{
    std::lock_guard<std::recursive_mutex> names(NameLock());
    CGuardLock guard(folder);
    if (!guard.Ok()) return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> files;
    while (const dirent* entry = ::readdir(dir)) files.emplace_back(entry->d_name);
    ::closedir(dir);
    std::set<std::string> present;
    for (const std::string& file : files) {
        if (!EndsWith(file, ".obj")) continue;
        const std::string encoded = file.substr(0, file.size() - 4);
        CUniqueFd fd(::open((folder + "/" + file).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        if (fd.IsValid() && FlockRetry(fd.Get(), LOCK_EX | LOCK_NB) == 0)
            RemoveNameFiles(folder, encoded);
        else
            present.insert(encoded);
    }
    for (const std::string& file : files) {
        if (EndsWith(file, ".mutex") && present.count(file.substr(0, file.size() - 6)) == 0)
            ::unlink((folder + "/" + file).c_str());
    }
}

std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

int FlockRetry(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool GetRuntimeFolder(std::string& folder)
{
    // Decided once: the folder does not move while the program runs.
    static const std::string chosen = ChooseRuntimeFolder();
    if (chosen.empty()) {
        ZRWinApi::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    folder = chosen;
    static std::once_flag swept;
    std::call_once(swept, [] { SweepLeftovers(chosen); });
    return true;
}

std::string EncodeObjectName(const std::wstring& name)
{
    const std::string utf8 = ZRUtils::WideToUtf8(name);
    std::string encoded;
    for (unsigned char c : utf8) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    // Keep well below NAME_MAX together with the suffix.
    if (encoded.size() > 180) {
        char hash[24];
        std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(utf8)));
        encoded = encoded.substr(0, 150) + hash;
    }
    return encoded;
}

int OpenLockFile(const std::wstring& name, const char* suffix)
{
    std::string folder;
    if (!GetRuntimeFolder(folder)) return -1;
    const std::string path = folder + "/" + EncodeObjectName(name) + suffix;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) SetLastErrorFromErrno();
    return fd;
}

CNamePresence::~CNamePresence()
{
    std::lock_guard<std::recursive_mutex> guard(NameLock());
    auto found = NameTable().find(m_name);
    // A new object of the same name may already have replaced this one.
    if (found != NameTable().end() && found->second.expired()) NameTable().erase(found);
    if (m_fd < 0) return;
    // The last holder removes the files, so that names used once (a cache
    // folder's lock, a USB channel's) do not pile up. Under the guard nobody
    // is between opening the file and locking it; the exclusive lock fails
    // while another process holds the object.
    std::string folder;
    if (!GetRuntimeFolder(folder)) {
        ::close(m_fd);
        return;
    }
    CGuardLock creation(folder);
    if (creation.Ok() && FlockRetry(m_fd, LOCK_EX | LOCK_NB) == 0) RemoveNameFiles(folder, EncodeObjectName(m_name));
    ::close(m_fd);
}

NameLookup ResolveNamedObject(const CNamedRequest& request, const NamedFactory& factory, ObjectPtr& object)
{
    object.reset();
    // Before the name lock: the first call sweeps the folder under it.
    std::string folder;
    const bool haveFolder = GetRuntimeFolder(folder);
    std::lock_guard<std::recursive_mutex> guard(NameLock());

    auto found = NameTable().find(request.name);
    if (found != NameTable().end()) {
        if (ObjectPtr existing = found->second.lock()) {
            if (existing->GetKind() != request.kind) {
                ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
                return NameLookup::Failed;
            }
            object = std::move(existing);
            return NameLookup::InThisProcess;
        }
    }

    // Creation is serialised between processes by the guard so that the
    // probe for other holders and our own shared lock happen as one step.
    if (!haveFolder) return NameLookup::Failed;
    CGuardLock creation(folder);
    if (!creation.Ok()) return NameLookup::Failed;
    CUniqueFd presenceFd(OpenLockFile(request.name, ".obj"));
    if (presenceFd.Get() < 0) return NameLookup::Failed;

    bool elsewhere = false;
    if (FlockRetry(presenceFd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            SetLastErrorFromErrno();
            return NameLookup::Failed;
        }
        elsewhere = true;
    }
    if (!elsewhere && !request.create) {
        RemoveNameFiles(folder, EncodeObjectName(request.name));
        ZRWinApi::SetLastError(ERROR_FILE_NOT_FOUND);
        return NameLookup::NotFound;
    }
    if (FlockRetry(presenceFd.Get(), LOCK_SH) != 0) {
        SetLastErrorFromErrno();
        return NameLookup::Failed;
    }

    auto presence = std::make_unique<CNamePresence>(request.name, presenceFd.Release());
    object = factory(std::move(presence), elsewhere);
    if (!object) return NameLookup::Failed;
    NameTable()[request.name] = object;
    return elsewhere ? NameLookup::ElsewhereOnly : NameLookup::Created;
}

}  // namespace ZRWinApi::Kernel
