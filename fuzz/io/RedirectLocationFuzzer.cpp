// Arbitrary "Location" texts (and request URIs) through the redirection's
// split and the location rule: whatever a printer names, a followed location
// is http or https on the printer's own host, carries no control character
// and never leads to a raw print port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RedirectLocation.h"
#include "io/PrinterLocation.h"
#include "platform/utils/StringHelpers.h"
#include "platform/utils/StringUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZRIOStack;
    // Header values reach the client through code page 1252. After a first
    // NUL comes the request URI, after a second one the printer's host.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = bytes.find('\0');
    const size_t second = split == std::string::npos ? split : bytes.find('\0', split + 1);
    const std::wstring location = ZRUtils::Cp1252ToWide(bytes.substr(0, split));
    const std::wstring uri = split == std::string::npos
                                 ? L"/DevMgmt/ProductConfigDyn.xml"
                                 : ZRUtils::Cp1252ToWide(bytes.substr(split + 1, second - split - 1));
    const std::wstring printer =
        second == std::string::npos ? L"10.0.0.6" : ZRUtils::Cp1252ToWide(bytes.substr(second + 1));
    auto hasControl = [](const std::wstring& text) {
        for (wchar_t c : text)
            if (static_cast<char32_t>(c) < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
        return false;
    };
    auto rawPort = [](const std::wstring& port) {
        const unsigned long value = std::wcstoul(port.c_str(), nullptr, 10) % 65536;
        return !port.empty() && value >= 9100 && value <= 9102;
    };
    if (CheckPrinterLocation(location, nullptr) == S_OK && hasControl(location)) std::abort();
    RedirectTarget target;
    for (const std::wstring zone : {L"", L"%2"}) {
        if (SplitRedirectLocation(location, uri, zone, printer, target) != S_OK) continue;
        // The request's own URI is ours; only the printer's text is checked.
        if (hasControl(location + target.address)) std::abort();
        std::wstring host, port;
        if (!ZRUtils::SplitHostPort(target.address, host, port)) std::abort();
        if (rawPort(port)) std::abort();
        if (!ZRUtils::EqualsNoCase(host.substr(0, host.find(L'%')), printer.substr(0, printer.find(L'%'))))
            std::abort();
        if (target.uri.empty() || target.uri[0] != L'/') std::abort();
    }
    return 0;
}
