// Arbitrary bytes as an INI file: reading never fails, and a value written
// into any file is read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "utils/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // In memory where there is such a folder: every write ends with fsync,
    // which on a disk costs more than everything else of an execution.
    static const std::string path = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    std::string("/zr_fuzz_inifile_") + std::to_string(::getpid()) + ".ini";
    static const std::wstring widePath(path.begin(), path.end());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    wchar_t buffer[64];
    ZRUtils::GetPrivateProfileStringW(L"DeviceInfo", L"ModelName", L"", buffer, 64, widePath.c_str());
    ZRUtils::GetPrivateProfileStringW(L"S", L"", L"x", buffer, 1, widePath.c_str());

    if (!ZRUtils::WritePrivateProfileStringW(L"DeviceInfo", L"ModelName", L"fuzz value", widePath.c_str())) {
        std::abort();
    }
    const DWORD count =
        ZRUtils::GetPrivateProfileStringW(L"deviceinfo", L"MODELNAME", L"", buffer, 64, widePath.c_str());
    if (std::wstring(buffer, count) != L"fuzz value") std::abort();
    return 0;
}
