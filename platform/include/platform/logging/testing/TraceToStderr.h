// For tests that read a trace: every record of every module, byte dumps
// too, goes to the debug output (stderr). Run it first thing in a process
// of its own (a death-test child), before any module reads its settings.
#pragma once

#include <stdlib.h>

#include <filesystem>

#include "platform/winapi/IRegistryApi.h"

namespace ZRLogging::testing {

inline void TraceEverythingToStderr()
{
    static char folder[] = "/tmp/zr-trace-XXXXXX";
    ::setenv("TESSFOLD_REGISTRY_DIR", ::mkdtemp(folder), 1);
    std::atexit([] { std::filesystem::remove_all(folder); });
    HKEY key = nullptr;
    ZRWinApi::g_pRegistryApi->RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\QM\\ZR\\Logging", 0, KEY_ALL_ACCESS,
                                              &key, nullptr);
    auto setDword = [key](const wchar_t* name, DWORD value) {
        ZRWinApi::g_pRegistryApi->SetValue(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    };
    setDword(L"LogCategories", 0xFFFFFFFF);
    setDword(L"LogInfoDetailLevel", 15);
    setDword(L"LogOptions", 0x80000);  // the debug output
    ZRWinApi::g_pRegistryApi->RegCloseKey(key);
}

}  // namespace ZRLogging::testing
