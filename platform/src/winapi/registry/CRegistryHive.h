// One registry root stored in one .reg file, shared by every process of the
// user: reads see the latest version written by anyone; changes are applied
// to the version re-read under the file's write lock, so concurrent writers
// never lose each other's changes. A read costs one stat when the file is
// unchanged; a file edited in place by another program is noticed by its
// size or modification time.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "winapi/registry/LockedFile.h"
#include "winapi/registry/RegTree.h"

namespace ZRWinApi::Registry {

class CRegistryHive {
public:
    // `rootName` as written in the file's key headers ("HKEY_CURRENT_USER").
    CRegistryHive(std::string filePath, std::wstring rootName);
    CRegistryHive(const CRegistryHive&) = delete;
    CRegistryHive& operator=(const CRegistryHive&) = delete;

    const std::string& FilePath() const { return m_filePath; }

    // Runs `reader` on the current tree (re-read when the file changed) and
    // answers its result. A missing file is an empty root.
    LONG Read(const std::function<LONG(const RegKey& root)>& reader);

    // Runs `writer` on the tree as it is on disk under the write lock; when
    // it answers ERROR_SUCCESS and sets `changed`, the file is rewritten.
    // The folder of the file is created (mode 0700) when missing.
    LONG Update(const std::function<LONG(RegKey& root, bool& changed)>& writer);

private:
    LONG RefreshLocked();

    std::mutex m_lock;
    std::string m_filePath;
    std::wstring m_rootName;
    RegKey m_root;
    Files::CUniqueFd m_cachedFile;  // the version m_root was read from (keeps its inode)
    Files::FileIdentity m_cachedIdentity;
};

}  // namespace ZRWinApi::Registry
