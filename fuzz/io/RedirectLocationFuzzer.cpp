// Arbitrary "Location" texts (and request URIs) through the redirection's
// split: whatever a printer names, a followed location is http or https,
// carries no control character and never leads to the raw print port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RedirectLocation.h"
#include "platform/utils/StringHelpers.h"
#include "platform/utils/StringUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZRIOStack;
    // Header values reach the client through code page 1252; the request URI
    // is the part after the first NUL, when there is one.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = bytes.find('\0');
    const std::wstring location = ZRUtils::Cp1252ToWide(bytes.substr(0, split));
    const std::wstring uri = split == std::string::npos ? L"/DevMgmt/ProductConfigDyn.xml"
                                                        : ZRUtils::Cp1252ToWide(bytes.substr(split + 1));
    RedirectTarget target;
    for (const std::wstring zone : {L"", L"%2"}) {
        if (SplitRedirectLocation(location, uri, zone, target) != S_OK) continue;
        // The request's own URI is ours; only the printer's text is checked.
        for (wchar_t c : location + target.address) {
            if (static_cast<char32_t>(c) < 0x20 || (c >= 0x7F && c <= 0x9F)) std::abort();
        }
        std::wstring host, port;
        if (!ZRUtils::SplitHostPort(target.address, host, port)) std::abort();
        if (!port.empty() && std::wcstoul(port.c_str(), nullptr, 10) % 65536 == 9100) std::abort();
        if (target.uri.empty() || target.uri[0] != L'/') std::abort();
    }
    return 0;
}
