/*
 * Parses a printer's IEEE-1284 device ID text into manufacturer and model. Two local helpers trim
 * and upper-case the keys, so keys match regardless of case and surrounding spaces.
 */
#include "pnp/Ieee1284Id.h"

#include <cctype>

#include "platform/utils/StringUtils.h"

namespace ZRDeviceManager {
namespace {

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string Upper(std::string s)
{
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

Ieee1284Id ParseIeee1284Id(const std::string& text)
{
    Ieee1284Id id;
    size_t pos = 0;
    // Fields are split at ';' and a field without ':' is skipped. The first MFG/MANUFACTURER and
    // the first MDL/MODEL win, e.g. "mfg: A ;MDL:B 2;MDL:C" gives "A" and "B 2".
    while (pos < text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos) end = text.size();
        std::string field = text.substr(pos, end - pos);
        pos = end + 1;
        size_t colon = field.find(':');
        if (colon == std::string::npos) continue;
        std::string key = Upper(Trim(field.substr(0, colon)));
        std::string value = Trim(field.substr(colon + 1));
        if ((key == "MFG" || key == "MANUFACTURER") && id.manufacturer.empty())
            id.manufacturer = ZRUtils::Utf8ToWide(value);
        else if ((key == "MDL" || key == "MODEL") && id.model.empty())
            id.model = ZRUtils::Utf8ToWide(value);
    }
    return id;
}

}  // namespace ZRDeviceManager
