// Arbitrary bytes as a hive file: the parser must never fail, and what it
// reads must be written so that it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "winapi/registry/RegFileFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZRWinApi::Registry;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RegKey first;
    ParseHiveText(text, L"HKEY_CURRENT_USER", first);
    const std::string written = FormatHiveText(first, L"HKEY_CURRENT_USER");

    RegKey second;
    ParseHiveText(written, L"HKEY_CURRENT_USER", second);
    if (FormatHiveText(second, L"HKEY_CURRENT_USER") != written) std::abort();
    return 0;
}
