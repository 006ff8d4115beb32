/*
 * Keeps parent and child maps of device nodes by matching each node's instance-ID part against the
 * "ParentIdPrefix" values read from every node in one SetupApi listing. Each lookup first calls
 * RefreshMap, which checks the asked node with IsStale and rebuilds both maps under both locks
 * when that check fails. Rebuild lists all nodes, records those with a prefix as possible parents,
 * sorts the prefixes and gives each node the first other owner whose prefix starts its instance
 * part. Child lists follow ascending handle order, so GetChild and GetSibling walk children in
 * that order.
 */
#include "pnp/CDevNodeCache.h"

#include <algorithm>
#include <string>
#include <utility>

#include "DeviceManagerLog.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/CDevNode.h"
#include "pnp/CSysfsSetupApi.h"
#include "pnp/DeviceTree.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {
namespace {

// Returns whatever GetDeviceKeyValue leaves in an initially empty string; callers treat an empty
// result as "no prefix for children to match".
std::wstring PrefixOf(DEVINST node)
{
    std::wstring prefix;
    CDevNode(node).GetDeviceKeyValue(L"ParentIdPrefix", prefix);
    return prefix;
}

std::wstring InstancePartOf(DEVINST node)
{
    std::wstring part;
    CDevNode(node).GetInstanceIdPart(part);
    return part;
}

}  // namespace

// A node missing from the maps is stale. If its recorded parent has a child list, the parent's
// current prefix must start the node's part, ignoring case: prefix "ABC&0" matches part "abc&0&1".
// Then the node's own side is checked: with no child list it is stale only if it now has a prefix;
// with one, it needs a prefix, a non-empty list, and every child's part starting with that prefix.
bool CDevNodeCache::IsStale(DEVINST node)
{
    auto known = m_parents.find(node);
    if (known == m_parents.end()) return true;
    const DEVINST parent = known->second;
    if (m_children.count(parent)) {
        const std::wstring prefix = PrefixOf(parent);
        if (prefix.empty() || !StartsWithNoCase(InstancePartOf(node), prefix)) return true;
    }
    auto children = m_children.find(node);
    const std::wstring own = PrefixOf(node);
    if (children == m_children.end()) return !own.empty();
    if (own.empty() || children->second.empty()) return true;
    for (DEVINST child : children->second)
        if (!StartsWithNoCase(InstancePartOf(child), own)) return true;
    return false;
}

// Callers must hold both locks, as RefreshMap does. The maps are cleared and the count raised
// before the listing, so a failed listing leaves empty maps and every later IsStale call sees the
// node as stale.
void CDevNodeCache::Rebuild(ZRUtils::IProgress* progress)
{
    ZRUtils::CProgressAggregator steps(progress, 2);
    m_children.clear();
    m_parents.clear();
    ++m_rebuilds;
    ZRWinApi::ISetupApi* api = SetupApi();
    // DIGCF_ALLCLASSES without DIGCF_PRESENT, so nodes of devices not connected are listed too.
    HDEVINFO set = api->SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PROFILE);
    if (set == INVALID_HDEVINFO) return;
    // Destroys the listing on every return from here on; a failed destroy is only logged.
    struct SetGuard {
        ZRWinApi::ISetupApi* api;
        HDEVINFO set;
        ~SetGuard()
        {
            if (!api->SetupDiDestroyDeviceInfoList(set))
                ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"DestroyDeviceInfoList failed with err = %d",
                               static_cast<int>(ZRWinApi::GetLastError()));
        }
    } guard{api, set};

    // Prefix list in ascending prefix order (case ignored).
    std::vector<std::pair<std::wstring, DEVINST>> prefixes;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof(data);
    for (DWORD i = 0; api->SetupDiEnumDeviceInfo(set, i, &data); ++i) {
        // Parent 0 means "none"; GetParent and GetSibling report false for it.
        m_parents[data.DevInst] = 0;
        std::wstring prefix = PrefixOf(data.DevInst);
        if (!prefix.empty()) {
            // operator[] creates an empty child list, so every node with a prefix becomes a
            // possible parent that IsStale can find even when it has no children.
            m_children[data.DevInst];
            prefixes.emplace_back(prefix, data.DevInst);
        }
        steps.Update(0);
    }
    // Upper-casing makes the order ignore case, and the stable sort keeps listing order for equal
    // prefixes. A shorter prefix sorts before its extensions: with "AB" and "ABC", part "ABC&1"
    // gets the owner of "AB".
    std::stable_sort(prefixes.begin(), prefixes.end(),
                     [](const auto& a, const auto& b) { return ToUpper(a.first) < ToUpper(b.first); });
    steps.Step(0);
    // One nested step per node, with at least 1 so the aggregator never gets a zero count.
    ZRUtils::CProgressAggregator nested(&steps, static_cast<unsigned>(std::max<size_t>(m_parents.size(), 1)));
    // Bound by reference so writing `parent` updates the map entry in place.
    for (auto& [node, parent] : m_parents) {
        const std::wstring part = InstancePartOf(node);
        nested.Step(0);
        for (const auto& [prefix, owner] : prefixes)
            if (owner != node && StartsWithNoCase(part, prefix)) {
                m_children[owner].push_back(node);
                parent = owner;
                break;
            }
    }
    steps.Step(0);
}

// Takes the children lock before the parent lock, the order the header documents, and holds both
// across the check and the rebuild so no lookup sees half-built maps. The two progress steps are
// the check and the rebuild.
void CDevNodeCache::RefreshMap(DEVINST node, ZRUtils::IProgress* progress, bool force)
{
    std::lock_guard<std::mutex> children(m_childrenLock);
    std::lock_guard<std::mutex> parents(m_parentLock);
    ZRUtils::CProgressAggregator steps(progress, 2);
    const bool stale = force || IsStale(node);
    steps.Step(0);
    if (stale) Rebuild(&steps);
}

// False for a node not in the maps or one with parent 0.
bool CDevNodeCache::GetParent(DEVINST node, DEVINST& parent)
{
    RefreshMap(node, nullptr, false);
    std::lock_guard<std::mutex> lock(m_parentLock);
    auto it = m_parents.find(node);
    if (it == m_parents.end() || it->second == 0) return false;
    parent = it->second;
    return true;
}

// The first child is the one with the lowest handle, as Rebuild fills lists in handle order.
bool CDevNodeCache::GetChild(DEVINST node, DEVINST& child)
{
    RefreshMap(node, nullptr, false);
    std::lock_guard<std::mutex> lock(m_childrenLock);
    auto it = m_children.find(node);
    if (it == m_children.end() || it->second.empty()) return false;
    child = it->second.front();
    return true;
}

// The parent is read under the parent lock, which is released before the children lock is taken,
// so this method never holds both. With children [7, 9, 12], node 9 gives 12, and node 12 gives
// false.
bool CDevNodeCache::GetSibling(DEVINST node, DEVINST& sibling)
{
    RefreshMap(node, nullptr, false);
    DEVINST parent = 0;
    {
        std::lock_guard<std::mutex> lock(m_parentLock);
        auto it = m_parents.find(node);
        if (it == m_parents.end() || it->second == 0) return false;
        parent = it->second;
    }
    std::lock_guard<std::mutex> lock(m_childrenLock);
    auto it = m_children.find(parent);
    if (it == m_children.end()) return false;
    auto pos = std::find(it->second.begin(), it->second.end(), node);
    if (pos == it->second.end() || ++pos == it->second.end()) return false;
    sibling = *pos;
    return true;
}

}  // namespace ZRDeviceManager
