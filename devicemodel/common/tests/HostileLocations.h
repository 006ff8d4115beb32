// "Location" answers that must never be used, from a printer at 127.0.0.1
// (the scripted roads' connection): each one would split a request or lead
// away from the printer.
#pragma once

#include <string>
#include <vector>

namespace ZRDeviceModelTest {

inline std::vector<std::wstring> HostileLocations(const std::wstring& path)
{
    return {
        L"http://127.0.0.1:8080" + path + L"\nX-Smuggled: 1\nHost: evil\n\nGET /second",  // bare LF
        path + L"\nX-Smuggled: 1",                                                        // LF in a path
        L"http://127.0.0.1:8080" + path + L"\rInjected: 1",                               // CR
        path + std::wstring(1, L'\0') + L"/evil",                                         // NUL
        L"http://127.0.0.9:8080" + path,                                                  // another host
        L"https://localhost" + path,                                                      // another name
        L"//127.0.0.9" + path,                                                            // a host without scheme
        L"http://127.0.0.1:9100" + path,                                                  // raw print ports
        L"http://127.0.0.1:9101",
        L"https://127.0.0.1:09102" + path,
        L"ftp://127.0.0.1" + path,
    };
}

}  // namespace ZRDeviceModelTest
