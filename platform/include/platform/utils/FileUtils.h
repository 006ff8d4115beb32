// File and folder operations. Failures are answered as false and logged as
// error records of the trace log; the thread's last error carries the Win32
// code. No operation throws.
#pragma once

#include <list>
#include <string>

namespace ZRUtils {

class CFileUtils {
public:
    // Appends folder + "/" + name for every entry of `folder` that matches
    // the wildcard `pattern` ("*" and "?", without regard to case; "*.*" is
    // every name) and is not a folder, in the file system's order. Nothing
    // for an empty folder or pattern.
    static void ListFilesInFolder(const std::wstring& folder, const std::wstring& pattern,
                                  std::list<std::wstring>& files);
    // True for an existing entry that is not a folder.
    static bool FileExists(const std::wstring& path);
    // True when the folder was created or already exists; a denied access is
    // tried once more after 250 ms.
    static bool CreateDirectoryW(const std::wstring& path);
    // Deletes a file (a read-only one too); false, without a log line, when
    // it does not exist. A symbolic link is removed itself, never its target.
    static bool DeleteFileW(const std::wstring& path);
    // Deletes the folder's files and sub-folders recursively; with `remove`
    // the folder itself too (up to four tries 500 ms apart). Symbolic links
    // inside the tree are removed as links and never followed, and a folder
    // that is itself a symbolic link is refused (false).
    static bool DeleteFolderTree(const std::wstring& folder, bool remove);
};

}  // namespace ZRUtils
