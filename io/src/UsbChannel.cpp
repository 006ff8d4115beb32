#include "UsbChannel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/Win32Error.h"

namespace ZRIOStack {

UsbEnvironment& GetUsbEnvironment()
{
    static UsbEnvironment environment;
    return environment;
}

std::unique_ptr<IIOHandle> OpenUsbPath(const std::wstring& path, DWORD* error)
{
    *error = ERROR_SUCCESS;
    std::wstring target = path;
    size_t classStart = target.rfind(L"#{");
    if (classStart != std::wstring::npos) target.erase(classStart);
    // A name must not leave its folder.
    auto invalid = [](const std::wstring& name) {
        return name.empty() || name.find(L'/') != std::wstring::npos || name == L"." || name == L"..";
    };
    UsbEnvironment& environment = GetUsbEnvironment();
    if (target.rfind(L"usblp:", 0) == 0) {
        std::wstring name = target.substr(6);
        if (invalid(name)) {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        std::string file = environment.usblpDir + "/" + ZRUtils::WideToUtf8(name);
        int fd = ::open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            // A printer channel another program holds open is a sharing
            // violation, as opening a busy device reports it on Windows.
            *error = errno == EBUSY ? ERROR_SHARING_VIOLATION : ZRWinApi::Win32ErrorFromErrno(errno);
            return nullptr;
        }
        return MakeFdIOHandle(fd);
    }
    if (target.rfind(L"usbif:", 0) == 0) {
        std::wstring name = target.substr(6);
        if (invalid(name)) {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        IUsbApi* api = environment.usbApi ? environment.usbApi : GetLibUsbApi();
        return api->OpenInterface(environment.sysfsDevicesDir + "/" + ZRUtils::WideToUtf8(name), error);
    }
    *error = ERROR_PATH_NOT_FOUND;
    return nullptr;
}

}  // namespace ZRIOStack
