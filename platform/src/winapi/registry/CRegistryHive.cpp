// One hive file with its cached tree (see CRegistryHive.h).
#include "winapi/registry/CRegistryHive.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/winapi/Win32Error.h"
#include "winapi/registry/RegFileFormat.h"

namespace ZRWinApi::Registry {

namespace {
// Changes stored by this process, for RegistryChangeCount.
std::atomic<unsigned long> g_changes{0};

// This gives a fresh, empty key carrying the root's name. It is used for a missing file and before
// each parse.
void ResetTree(RegKey& root, const std::wstring& rootName)
{
    root = RegKey{};
    root.name = rootName;
}

}  // namespace

CRegistryHive::CRegistryHive(std::string filePath, std::wstring rootName)
    : m_filePath(std::move(filePath)), m_rootName(std::move(rootName))
{
    ResetTree(m_root, m_rootName);
}

// The caller must hold m_lock.
LONG CRegistryHive::RefreshLocked()
{
    // One stat when nothing changed: the cached version's descriptor keeps its
    // inode from being reused, so an equal identity is the same version.
    Files::FileIdentity current;
    // This is the fast path. The stat of the path matches the cached version, so the cached tree
    // is current.
    if (m_cachedFile.IsValid() && Files::IdentityOfPath(m_filePath, current) && current == m_cachedIdentity) {
        return ERROR_SUCCESS;
    }
    Files::CUniqueFd file(::open(m_filePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsValid()) {
        // Errors other than a missing file or folder are returned and keep the cached tree. A
        // missing file or folder yields an empty root.
        if (errno != ENOENT && errno != ENOTDIR) return static_cast<LONG>(Win32ErrorFromErrno(errno));
        ResetTree(m_root, m_rootName);
        m_cachedFile.Reset();
        m_cachedIdentity = {};
        return ERROR_SUCCESS;
    }
    Files::FileIdentity identity;
    if (!Files::IdentityOf(file.Get(), identity)) return ERROR_CANTREAD;
    // The opened file may still be the cached version when the stat above failed or raced.
    if (m_cachedFile.IsValid() && identity == m_cachedIdentity) return ERROR_SUCCESS;
    std::string text;
    if (const DWORD error = Files::ReadWholeFile(file.Get(), text); error != ERROR_SUCCESS) {
        return static_cast<LONG>(error);
    }
    ResetTree(m_root, m_rootName);
    // The tree is rebuilt from scratch, so keys dropped from the file vanish from the cache.
    ParseHiveText(text, m_rootName, m_root);
    m_cachedFile = std::move(file);
    m_cachedIdentity = identity;
    return ERROR_SUCCESS;
}

LONG CRegistryHive::Read(const std::function<LONG(const RegKey& root)>& reader)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (const LONG error = RefreshLocked(); error != ERROR_SUCCESS) return error;
    return reader(m_root);
}

LONG CRegistryHive::Update(const std::function<LONG(RegKey& root, bool& changed)>& writer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const size_t slash = m_filePath.find_last_of('/');
    // A folder is created only when the path has a slash past its first character.
    if (slash != std::string::npos && slash > 0) {
        if (const DWORD error = Files::CreateFolders(m_filePath.substr(0, slash), 0700); error != ERROR_SUCCESS) {
            return static_cast<LONG>(error);
        }
    }
    Files::CFileWriteLock lock(m_filePath, 0600);
    std::string text;
    if (const DWORD error = lock.Read(text); error != ERROR_SUCCESS) return static_cast<LONG>(error);

    // The change is applied to the text read under the write lock, not to the cache, so changes
    // from other processes are kept.
    RegKey root;
    ResetTree(root, m_rootName);
    ParseHiveText(text, m_rootName, root);
    bool changed = false;
    // On an error or no change, neither the file nor the cache is touched.
    if (const LONG result = writer(root, changed); result != ERROR_SUCCESS || !changed) return result;

    Files::CUniqueFd newFile;
    if (const DWORD error = lock.Replace(FormatHiveText(root, m_rootName), &newFile); error != ERROR_SUCCESS) {
        return static_cast<LONG>(error);
    }
    m_root = std::move(root);
    // Without an identity the cache descriptor is dropped, so the next Read parses the file again.
    if (!Files::IdentityOf(newFile.Get(), m_cachedIdentity)) newFile.Reset();
    m_cachedFile = std::move(newFile);
    g_changes.fetch_add(1, std::memory_order_release);
    return ERROR_SUCCESS;
}

}  // namespace ZRWinApi::Registry

namespace ZRWinApi {

unsigned long RegistryChangeCount()
{
    return Registry::g_changes.load(std::memory_order_acquire);
}

}  // namespace ZRWinApi
