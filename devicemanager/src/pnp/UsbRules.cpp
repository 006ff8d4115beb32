/*
 * Reads a line-based table of USB interface rules and answers the first rule that matches an
 * interface's class, subclass and protocol. Each line is a class/subclass/protocol pattern, each
 * part two hex digits or "*", followed by key=value fields. Parse appends rules in order, so in
 * LoadDefault the extension file's rules come first and win over the built-in ones.
 */
#include "pnp/UsbRules.h"

#include <cstdlib>
#include <sstream>

#include "platform/utils/Environment.h"
#include "platform/utils/FileText.h"
#include "platform/utils/StringUtils.h"

namespace ZRDeviceManager {
namespace {

bool ParseHexOrAny(const std::string& text, int& value)
{
    if (text == "*") {
        value = -1;
        return true;
    }
    // Otherwise exactly two hex digits: "0a" gives 10, while "7" or "0g" fails.
    if (text.size() != 2) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 16);
    if (*end != '\0') return false;
    value = static_cast<int>(v);
    return true;
}

// Splits a line into blank-separated fields; double quotes group blanks.
std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string current;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            // Quotes only toggle grouping and are not kept, and "" still makes an empty field.
            // Example: a "b c" gives the fields a and b c.
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) fields.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) fields.push_back(current);
    return fields;
}

}  // namespace

bool UsbInterfaceRule::Matches(int cls, int sub, int proto) const
{
    return (interfaceClass < 0 || interfaceClass == cls) && (interfaceSubClass < 0 || interfaceSubClass == sub) &&
           (interfaceProtocol < 0 || interfaceProtocol == proto);
}

bool CUsbRuleTable::Parse(const std::string& text, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of CRLF text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto fields = SplitFields(line);
        // Blank lines and lines whose first field starts with # are skipped.
        if (fields.empty() || fields[0][0] == '#') continue;
        UsbInterfaceRule rule;
        bool ok = true;
        {
            std::istringstream match(fields[0]);
            std::string c, s, p;
            // The first field must split on / into three parts that each parse as a pattern.
            ok = std::getline(match, c, '/') && std::getline(match, s, '/') && std::getline(match, p) &&
                 ParseHexOrAny(c, rule.interfaceClass) && ParseHexOrAny(s, rule.interfaceSubClass) &&
                 ParseHexOrAny(p, rule.interfaceProtocol);
        }
        for (size_t i = 1; ok && i < fields.size(); ++i) {
            size_t eq = fields[i].find('=');
            // Every further field must be key=value; an unknown key or a missing = rejects the
            // line.
            if (eq == std::string::npos) {
                ok = false;
                break;
            }
            std::string key = fields[i].substr(0, eq);
            std::wstring value = ZRUtils::Utf8ToWide(fields[i].substr(eq + 1));
            if (key == "kind") {
                ok = value == L"printer" || value == L"function";
                rule.printer = value == L"printer";
            } else if (key == "class") {
                rule.setupClass = value;
            } else if (key == "driver") {
                rule.driver = value;
            } else if (key == "createfile") {
                rule.createFile = value;
            } else if (key == "interface") {
                std::wstringstream list(value);
                std::wstring item;
                while (std::getline(list, item, L','))
                    if (!item.empty()) rule.interfaces.push_back(item);
            } else if (key.rfind("param.", 0) == 0 && key.size() > 6) {
                // The value goes through wcstoul with base 0, so "0x10" gives 16 and "010" gives
                // 8; non-numeric text gives 0.
                rule.params.emplace_back(ZRUtils::Utf8ToWide(key.substr(6)),
                                         static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 0)));
            } else {
                ok = false;
            }
        }
        if (!ok) {
            // Rules from earlier lines stay in m_rules.
            if (error) *error = line;
            return false;
        }
        m_rules.push_back(std::move(rule));
    }
    return true;
}

const UsbInterfaceRule* CUsbRuleTable::Find(int cls, int sub, int proto) const
{
    for (const auto& rule : m_rules)
        if (rule.Matches(cls, sub, proto)) return &rule;
    return nullptr;
}

CUsbRuleTable CUsbRuleTable::LoadDefault()
{
    CUsbRuleTable table;
    const std::string extra = ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_USB_RULES").value_or("");
    std::string text;
    // Parse results are ignored. An unset or empty variable or an unreadable file leaves only the
    // built-in rules, and a malformed line keeps the extension rules before it.
    if (!extra.empty() && ZRUtils::ReadFileText(ZRUtils::Utf8ToWide(extra), text)) table.Parse(text);
    table.Parse(g_builtinUsbInterfaceRules);
    return table;
}

}  // namespace ZRDeviceManager
