#include "discovery/DiscoverySettings.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace ZRDiscovery {

namespace {

struct InterfaceList {
    std::mutex lock;
    std::optional<std::set<std::string>> names;  // none: every interface
};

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
        l->names = ParseNames(std::getenv("TESSFOLD_DISCOVERY_INTERFACES"));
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
    return !list.names || (name && list.names->count(name));
}

bool GetHonourSimAddress()
{
    static const bool honour = [] {
        const char* value = std::getenv("TESSFOLD_HONOUR_SIM_ADDRESS");
        return value && std::strcmp(value, "1") == 0;
    }();
    return honour;
}

}  // namespace ZRDiscovery
