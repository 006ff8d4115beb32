#include "CacheFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "devicemodel/common/DeviceModelErrors.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/UniqueFd.h"

namespace ZRDeviceModel::CacheFolder {

namespace {

using Fd = ZRWinApi::CUniqueFd;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsPlain(const std::string& part)
{
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos &&
           part.find('\0') == std::string::npos;
}

// Opens start and then each of `count` levels; creates missing levels when asked.
Fd OpenChain(const std::wstring& start, const std::vector<std::string>& levels, std::size_t count, bool create)
{
    Fd dir(::open(ZRUtils::WideToUtf8(start).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; i < count && dir.Get() >= 0; ++i) {
        if (!IsPlain(levels[i])) return Fd();
        if (create && ::mkdirat(dir.Get(), levels[i].c_str(), 0700) != 0 && errno != EEXIST) return Fd();
        dir = Fd(::openat(dir.Get(), levels[i].c_str(), kDirFlags));
    }
    return dir;
}

HRESULT DeleteBelow(int dir)
{
    Fd listing(::dup(dir));
    if (listing.Get() < 0) return E_FAIL;
    DIR* stream = ::fdopendir(listing.Get());
    if (stream == nullptr) return E_FAIL;
    listing.Release();
    ::rewinddir(stream);
    HRESULT hr = S_OK;
    while (dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            Fd child(::openat(dir, name.c_str(), kDirFlags));
            if (child.Get() < 0 || FAILED(DeleteBelow(child.Get())) ||
                ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0)
                hr = E_FAIL;
        } else if (::unlinkat(dir, name.c_str(), 0) != 0) {
            hr = E_FAIL;
        }
    }
    ::closedir(stream);
    return hr;
}

}  // namespace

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
    return out.empty() ? std::string("%00") : out;
}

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

HRESULT CreateLevels(const std::wstring& start, const std::vector<std::string>& levels, std::size_t userLevel)
{
    Fd dir(::open(ZRUtils::WideToUtf8(start).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; i < levels.size() && dir.Get() >= 0; ++i) {
        if (!IsPlain(levels[i])) return E_INVALIDARG;
        if (::mkdirat(dir.Get(), levels[i].c_str(), 0700) != 0 && errno != EEXIST) return E_FAIL;
        dir = Fd(::openat(dir.Get(), levels[i].c_str(), kDirFlags));
        if (i == userLevel && dir.Get() >= 0) {
            // Another user's folder under our name is refused, not used.
            struct stat info {};
            if (::fstat(dir.Get(), &info) != 0 || info.st_uid != ::geteuid()) return E_ACCESSDENIED;
            ::fchmod(dir.Get(), 0700);
        }
    }
    return dir.Get() >= 0 ? S_OK : E_FAIL;
}

HRESULT ReadFile(const std::wstring& start, const std::vector<std::string>& path, std::string& content,
                 std::time_t& modified)
{
    Fd dir = OpenChain(start, path, path.size() - 1, false);
    if (dir.Get() < 0) return DM_E_NOT_IN_CACHE;
    Fd file(::openat(dir.Get(), path.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.Get() < 0)
        return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? DM_E_NOT_IN_CACHE : E_ACCESSDENIED;
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return DM_E_NOT_IN_CACHE;
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0) return E_ACCESSDENIED;
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    modified = info.st_mtime;
    return S_OK;
}

HRESULT WriteFile(const std::wstring& start, const std::vector<std::string>& path, const std::string& content)
{
    Fd dir = OpenChain(start, path, path.size() - 1, true);
    if (dir.Get() < 0) return E_FAIL;
    static std::atomic<unsigned> counter{0};
    const std::string temp =
        "." + path.back() + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    Fd file(::openat(dir.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0) return E_ACCESSDENIED;
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(file.Get(), content.data() + done, content.size() - done);
        if (n <= 0) {
            ::unlinkat(dir.Get(), temp.c_str(), 0);
            return E_FAIL;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(file.Release()) != 0 || ::renameat(dir.Get(), temp.c_str(), dir.Get(), path.back().c_str()) != 0) {
        ::unlinkat(dir.Get(), temp.c_str(), 0);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT DeleteFile(const std::wstring& start, const std::vector<std::string>& path)
{
    Fd dir = OpenChain(start, path, path.size() - 1, false);
    if (dir.Get() < 0 || ::unlinkat(dir.Get(), path.back().c_str(), 0) != 0) return E_FAIL;
    return S_OK;
}

HRESULT DeleteTree(const std::wstring& start, const std::vector<std::string>& levels)
{
    Fd dir = OpenChain(start, levels, levels.size(), false);
    return dir.Get() < 0 ? E_FAIL : DeleteBelow(dir.Get());
}

}  // namespace ZRDeviceModel::CacheFolder
