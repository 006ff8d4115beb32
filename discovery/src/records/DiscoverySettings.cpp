/*
 * Holds process-wide discovery settings. The interface filter is first read from an environment
 * variable and can be replaced at run time under a lock; the SimAddress switch is read once.
 */
#include "discovery/DiscoverySettings.h"

#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "platform/utils/Environment.h"

namespace ZRDiscovery {

namespace {

struct InterfaceList {
    std::mutex lock;
    std::optional<std::set<std::string>> names;  // none: every interface
};

// Null means no filter. Names split on commas or whitespace, duplicates collapse, and an empty
// text gives an empty set that allows no interface.
std::optional<std::set<std::string>> ParseNames(const char* text)
{
    if (!text) return std::nullopt;
    std::string list(text);
    for (char& c : list)
        if (c == ',') c = ' ';
    std::istringstream in(list);
    std::set<std::string> names;
    for (std::string name; in >> name;) names.insert(name);
    return names;
}

InterfaceList& Interfaces()
{
    static InterfaceList* list = [] {
        auto* l = new InterfaceList;  // outlives every search at exit
        const std::optional<std::string> names = ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_DISCOVERY_INTERFACES");
        l->names = ParseNames(names ? names->c_str() : nullptr);
        return l;
    }();
    return *list;
}

}  // namespace

void SetDiscoveryInterfaces(const char* names)
{
    InterfaceList& list = Interfaces();
    std::lock_guard<std::mutex> lock(list.lock);
    list.names = ParseNames(names);
}

bool DiscoveryInterfaceAllowed(const char* name)
{
    InterfaceList& list = Interfaces();
    std::lock_guard<std::mutex> lock(list.lock);
    // With no filter every name passes, even null; with a filter, only a listed non-null name
    // passes.
    return !list.names || (name && list.names->count(name));
}

bool GetHonourSimAddress()
{
    // Only the exact value 1 turns this on; an unset variable compares unequal.
    static const bool honour = ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_HONOUR_SIM_ADDRESS") == "1";
    return honour;
}

}  // namespace ZRDiscovery
