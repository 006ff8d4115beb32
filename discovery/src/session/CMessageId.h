#pragma once
// WS-Addressing message identifiers and the set of those already received.

#include "platform/WinTypes.h"

#include <list>
#include <string>

namespace ZRDiscovery {

// "uuid:" followed by a new random UUID in lower-case 8-4-4-4-12 form.
class CMessageId : public std::string {
public:
    bool Create();
};

class CMessageIdCache {
public:
    explicit CMessageIdCache(int capacity = 1000) : m_capacity(capacity) {}
    virtual ~CMessageIdCache() = default;
    // Letter case is ignored.
    virtual bool Contains(const char* id) const;
    // 0 when new (and now remembered), 1 when already remembered,
    // E_INVALIDARG when id is absent or empty. At most capacity - 1 are kept.
    virtual HRESULT CheckAndAdd(const char* id);
    virtual void Clear() { m_ids.clear(); }

private:
    int m_capacity;
    std::list<std::string> m_ids;  // oldest first
};

}  // namespace ZRDiscovery
