// Parent and child relations of the device nodes, derived from the
// "ParentIdPrefix" values of all nodes (so they also hold for nodes of
// devices that are not connected). One process-wide object, owned by the
// library from the first InitDeviceManagerLib to the last Term.
//
// Thread-safe: lookups take one lock at a time; RefreshMap holds both
// (children lock first) for the whole check and rebuild.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/utils/Progress.h"
#include "platform/winapi/ISetupApi.h"

namespace ZRDeviceManager {

class CDevNodeCache {
public:
    CDevNodeCache() = default;
    virtual ~CDevNodeCache() = default;
    CDevNodeCache(const CDevNodeCache&) = delete;
    CDevNodeCache& operator=(const CDevNodeCache&) = delete;

    // Rebuilds the maps when `node` fails the staleness check, or always with `force`.
    void RefreshMap(DEVINST node, ZRUtils::IProgress* progress, bool force);
    bool GetParent(DEVINST node, DEVINST& parent);
    bool GetChild(DEVINST node, DEVINST& child);
    bool GetSibling(DEVINST node, DEVINST& sibling);

    // How many times the maps were rebuilt (for tests and traces).
    unsigned GetRebuildCount() const { return m_rebuilds; }

private:
    bool IsStale(DEVINST node);
    void Rebuild(ZRUtils::IProgress* progress);

    std::map<DEVINST, std::vector<DEVINST>> m_children;
    std::map<DEVINST, DEVINST> m_parents;
    std::mutex m_childrenLock;
    std::mutex m_parentLock;
    unsigned m_rebuilds = 0;
};

// The library's cache, shared so that a lookup keeps it alive while the last
// TermDeviceManagerLib runs on another thread. Null while not initialised.
std::shared_ptr<CDevNodeCache> GetDevNodeCache();

}  // namespace ZRDeviceManager
