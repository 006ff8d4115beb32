/*
 * Builds and walks a cache tree on disk through descriptor-relative kernel calls, so every step
 * starts from a folder that is already open instead of from a full path. Names are first made
 * safe: EncodeComponent turns free text into one component, and SplitUri accepts only URIs whose
 * every component is a plain name. CreateLevels makes the folder chain and checks ownership at the
 * per-user level. ReadFile, WriteFile and DeleteFile then walk from that open folder. Writes land
 * under a unique temporary name and are moved over the target; failures report their stage and
 * system error in Failure.
 */
#include "CacheFolder.h"

#include <atomic>
#include <string>

#include "devicemodel/common/DeviceModelErrors.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/UniqueFd.h"

namespace ZRDeviceModel::CacheFolder {

namespace {

using Fd = ZRWinApi::CUniqueFd;

ZRWinApi::IKernelApi& Kernel()
{
    return *ZRWinApi::g_pKernelApi;
}

// A plain name can neither climb out of its folder nor span two levels; every component is checked
// with this before it is opened.
bool IsPlain(const std::string& part)
{
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos &&
           part.find('\0') == std::string::npos;
}

// The folder `name` in `base`, made first when asked and missing (opened
// first: the folders exist for all but the first document). Invalid when it
// could not be opened or made.
Fd OpenLevel(int base, const std::string& name, bool create)
{
    Fd next(Kernel().OpenFolderAt(base, name.c_str()));
    // A folder is created only when it was missing. ERROR_ALREADY_EXISTS still counts as success,
    // because another writer may create it between the open and the create.
    if (!next.IsValid() && create && ZRWinApi::GetLastError() == ERROR_FILE_NOT_FOUND) {
        if (!Kernel().CreateFolderAt(base, name.c_str()) && ZRWinApi::GetLastError() != ERROR_ALREADY_EXISTS)
            return Fd();
        next = Fd(Kernel().OpenFolderAt(base, name.c_str()));
    }
    return next;
}

// The folder `count` levels below `folder`: `fd` is `folder` itself for no
// levels, else the descriptor `owned` holds; -1 when a level is missing,
// not a plain name or cannot be made.
struct Chain {
    Fd owned;
    int fd = -1;
};
// Each step opens the next level from the current one, and assigning `owned` then closes the
// parent's descriptor. With count 0 the result is `folder` itself and nothing is owned.
Chain OpenChain(int folder, const std::vector<std::string>& levels, std::size_t count, bool create)
{
    Chain chain;
    chain.fd = folder;
    for (std::size_t i = 0; i < count && chain.fd >= 0; ++i) {
        if (!IsPlain(levels[i])) return Chain();
        chain.owned = OpenLevel(chain.fd, levels[i], create);
        chain.fd = chain.owned.Get();
    }
    return chain;
}

// Empties subfolders before removing them. It keeps going after a failure and returns E_FAIL if
// anything could not be removed; entries whose status cannot be read are skipped without counting
// as failures.
HRESULT DeleteBelow(int dir)
{
    std::vector<std::string> names;
    if (!Kernel().ListFolder(dir, &names)) return E_FAIL;
    HRESULT hr = S_OK;
    for (const std::string& name : names) {
        FILE_STATUS status{};
        if (!Kernel().GetFileStatusAt(dir, name.c_str(), &status)) continue;
        if (status.kind == FileKind::Folder) {
            Fd child(Kernel().OpenFolderAt(dir, name.c_str()));
            if (!child.IsValid() || FAILED(DeleteBelow(child.Get())) || !Kernel().RemoveFolderAt(dir, name.c_str()))
                hr = E_FAIL;
        } else if (!Kernel().DeleteFileAt(dir, name.c_str())) {
            hr = E_FAIL;
        }
    }
    return hr;
}

}  // namespace

// Keeps letters, digits, '-', '_' and '.', and writes every other UTF-8 byte as %XX. So "a/b"
// becomes "a%2Fb", ".." becomes "%2E%2E" and "a.b" stays as it is.
std::string EncodeComponent(const std::wstring& text)
{
    const std::string bytes = ZRUtils::WideToUtf8(text);
    static const char kHex[] = "0123456789ABCDEF";
    const bool dotsOnly = bytes == "." || bytes == "..";
    std::string out;
    for (const unsigned char c : bytes) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || (c == '.' && !dotsOnly);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    // An empty text becomes "%00", so the result is never empty and always passes IsPlain.
    return out.empty() ? std::string("%00") : out;
}

// One leading separator is dropped, so "/a/b.xml" gives {"a", "b.xml"}. "a//b", a trailing
// separator or an empty URI each yield an empty part and fail.
bool SplitUri(const std::wstring& uri, std::vector<std::string>& parts)
{
    parts.clear();
    std::wstring text = uri;
    if (!text.empty() && (text.front() == L'/' || text.front() == L'\\')) text.erase(0, 1);
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = text.find_first_of(L"/\\", begin);
        const std::string part =
            ZRUtils::WideToUtf8(text.substr(begin, end == std::wstring::npos ? end : end - begin));
        if (!IsPlain(part)) return false;
        parts.push_back(part);
        if (end == std::wstring::npos) return true;
        begin = end + 1;
    }
}

// `folder` is reset first, so any failure leaves it invalid. The ownership check applies only when
// `userLevel` is an index within `levels`.
HRESULT CreateLevels(const std::wstring& start, const std::vector<std::string>& levels, std::size_t userLevel,
                     Fd& folder)
{
    folder.Reset();
    Fd dir(Kernel().OpenFolder(start.c_str()));
    for (std::size_t i = 0; i < levels.size() && dir.IsValid(); ++i) {
        if (!IsPlain(levels[i])) return E_INVALIDARG;
        dir = OpenLevel(dir.Get(), levels[i], true);
        if (i == userLevel && dir.IsValid()) {
            // Another user's folder under our name is refused, not used.
            FILE_STATUS status{};
            if (!Kernel().GetFileStatusAt(dir.Get(), nullptr, &status) || !status.ownedByUser) return E_ACCESSDENIED;
            Kernel().RestrictFolderToOwner(dir.Get());
        }
    }
    if (!dir.IsValid()) return E_FAIL;
    folder = std::move(dir);
    return S_OK;
}

// `path` must hold at least the file name. Missing folders are not created here; they just mean
// the file is not cached.
HRESULT ReadFile(int folder, const std::vector<std::string>& path, std::string& content, std::time_t& modified,
                 Failure& failure)
{
    failure = Failure();
    const Chain dir = OpenChain(folder, path, path.size() - 1, false);
    if (dir.fd < 0) return DM_E_NOT_IN_CACHE;
    Fd file(Kernel().OpenFileAt(dir.fd, path.back().c_str(), GENERIC_READ, OPEN_EXISTING));
    if (!file.IsValid()) {
        const DWORD error = ZRWinApi::GetLastError();
        // Missing, a link, or below something that is no folder: not cached.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_CANT_RESOLVE_FILENAME || error == ERROR_PATH_NOT_FOUND)
            return DM_E_NOT_IN_CACHE;
        failure = {Failure::Open, error};
        return E_ACCESSDENIED;
    }
    FILE_STATUS status{};
    // Anything other than a regular file counts as not cached.
    if (!Kernel().GetFileStatusAt(file.Get(), nullptr, &status) || status.kind != FileKind::Regular)
        return DM_E_NOT_IN_CACHE;
    // Read straight into the string: a block buffer on the stack would stay
    // resident in every thread that ever read a cached document.
    constexpr DWORD kBlock = 4096;
    content.clear();
    // The string grows in 4096-byte steps until a read returns 0. A 5000-byte file reads 4096,
    // then 904, then 0, leaving a size of 5000.
    for (;;) {
        const std::size_t used = content.size();
        content.resize(used + kBlock);
        DWORD n = 0;
        if (!Kernel().ReadDescriptor(file.Get(), content.data() + used, kBlock, &n)) {
            content.resize(used);
            failure = {Failure::Transfer, ZRWinApi::GetLastError()};
            return E_ACCESSDENIED;
        }
        content.resize(used + n);
        if (n == 0) break;
    }
    modified = static_cast<std::time_t>(status.lastWriteTime);
    return S_OK;
}

HRESULT WriteFile(int folder, const std::vector<std::string>& path, const std::string& content, Failure& failure)
{
    failure = Failure();
    const Chain dir = OpenChain(folder, path, path.size() - 1, true);
    if (dir.fd < 0) {
        failure = {Failure::Folders, ZRWinApi::GetLastError()};
        return E_FAIL;
    }
    static std::atomic<unsigned> counter{0};
    // The leading dot, process id and counter keep temporary names apart across threads and
    // processes, for example ".manifest.xml.tmp1234_7". CREATE_NEW refuses a name that already
    // exists.
    const std::string temp =
        "." + path.back() + ".tmp" + std::to_string(Kernel().GetCurrentProcessId()) + "_" + std::to_string(++counter);
    Fd file(Kernel().OpenFileAt(dir.fd, temp.c_str(), GENERIC_WRITE, CREATE_NEW));
    if (!file.IsValid()) {
        failure = {Failure::Open, ZRWinApi::GetLastError()};
        return E_ACCESSDENIED;
    }
    DWORD written = 0;
    // The calls short-circuit: the file is closed only after the write, and renamed only after the
    // close. On any failure the temporary file is deleted.
    const bool stored =
        Kernel().WriteDescriptor(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written) &&
        Kernel().CloseDescriptor(file.Release()) &&
        Kernel().MoveFileAt(dir.fd, temp.c_str(), dir.fd, path.back().c_str());
    if (!stored) {
        failure = {Failure::Transfer, ZRWinApi::GetLastError()};
        Kernel().DeleteFileAt(dir.fd, temp.c_str());
        return E_FAIL;
    }
    return S_OK;
}

// No folders are created. A missing folder or file returns E_FAIL.
HRESULT DeleteFile(int folder, const std::vector<std::string>& path)
{
    const Chain dir = OpenChain(folder, path, path.size() - 1, false);
    if (dir.fd < 0 || !Kernel().DeleteFileAt(dir.fd, path.back().c_str())) return E_FAIL;
    return S_OK;
}

// Empties the folder but leaves the folder itself in place.
HRESULT DeleteTree(int folder)
{
    return folder >= 0 ? DeleteBelow(folder) : E_FAIL;
}

}  // namespace ZRDeviceModel::CacheFolder
