/*
 * Small file helpers over the global kernel API interface: a bounded read of a whole file, a
 * folder opener that creates missing folders from the top down, and a write that replaces a file
 * by renaming a temporary one over it. Failures reach the caller through the thread's last error.
 */
#include "platform/utils/FileText.h"

#include <algorithm>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/UniqueHandle.h"

namespace ZRUtils {

// Reads in chunks of at most 16 KiB until end of file or until maxBytes bytes are held. A longer
// file is cut at maxBytes and the call still returns true. With maxBytes 20000 the reads ask for
// 16384 bytes and then 3616. A failed read returns false and leaves the bytes read so far in
// content.
bool ReadFileText(const std::wstring& path, std::string& content, std::size_t maxBytes)
{
    content.clear();
    ZRWinApi::IKernelApi& kernel = *ZRWinApi::g_pKernelApi;
    ZRWinApi::CUniqueHandle file(kernel.CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    char buffer[16384];
    while (content.size() < maxBytes) {
        const DWORD wanted = static_cast<DWORD>(std::min(sizeof buffer, maxBytes - content.size()));
        DWORD read = 0;
        if (!kernel.ReadFile(file.Get(), buffer, wanted, &read, nullptr)) return false;
        if (read == 0) break;
        content.append(buffer, read);
    }
    return true;
}

ZRWinApi::CUniqueFd OpenFolderCreating(const std::wstring& path)
{
    ZRWinApi::IKernelApi& kernel = *ZRWinApi::g_pKernelApi;
    ZRWinApi::CUniqueFd folder(kernel.OpenFolder(path.c_str()));
    if (folder.IsValid()) return folder;
    const DWORD error = ZRWinApi::GetLastError();
    // Creation is tried only for a missing file or path, and only when the path has a '/' that is
    // not its last character, so "a/b/" returns the failed handle. For "/a/b" the parent is "/a";
    // for "/a" the slash is at 0, so the parent is "/".
    const std::size_t slash = path.find_last_of(L'/');
    if ((error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) || slash == std::wstring::npos ||
        slash + 1 == path.size())
        return folder;
    const std::wstring parentPath = slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
    // The recursion opens or creates each missing ancestor first and stops at the first one that
    // fails.
    const ZRWinApi::CUniqueFd parent = OpenFolderCreating(parentPath);
    if (!parent.IsValid()) return folder;
    const std::string name = WideToUtf8(path.substr(slash + 1));
    if (!kernel.CreateFolderAt(parent.Get(), name.c_str()) && ZRWinApi::GetLastError() != ERROR_ALREADY_EXISTS)
        return folder;
    // Made now or by someone else meanwhile: opened by its path, as a link there would be.
    return ZRWinApi::CUniqueFd(kernel.OpenFolder(path.c_str()));
}

// The content goes to name.tmp and is flushed and closed before it is renamed over name, so a
// reader sees either the old file or the complete new one.
bool ReplaceFileAt(int folder, const std::string& name, const std::string& content)
{
    ZRWinApi::IKernelApi& kernel = *ZRWinApi::g_pKernelApi;
    const std::string temp = name + ".tmp";
    kernel.DeleteFileAt(folder, temp.c_str());  // left by a writer that died
    // CREATE_NEW fails when the temporary file already exists, which is why any leftover one is
    // deleted first.
    ZRWinApi::CUniqueFd file(kernel.OpenFileAt(folder, temp.c_str(), GENERIC_WRITE, CREATE_NEW));
    if (!file.IsValid()) return false;
    DWORD written = 0;
    const bool done =
        kernel.WriteDescriptor(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written) &&
        kernel.SyncDescriptor(file.Get()) && file.Close() &&
        kernel.MoveFileAt(folder, temp.c_str(), folder, name.c_str());
    // The file is replaced once renamed: a folder that cannot be synced only
    // leaves the rename less durable, so it does not fail the write.
    if (done) kernel.SyncDescriptor(folder);
    if (!done) {
        // The error is saved before the cleanup calls can overwrite it, so the caller sees the
        // step that failed.
        const DWORD error = ZRWinApi::GetLastError();
        file.Reset();
        kernel.DeleteFileAt(folder, temp.c_str());
        ZRWinApi::SetLastError(error);
    }
    return done;
}

}  // namespace ZRUtils
