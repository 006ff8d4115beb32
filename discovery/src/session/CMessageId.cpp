/*
 * Makes fresh message ids and remembers received ones in a bounded list that drops the oldest
 * first, so repeated messages can be spotted.
 */
#include "session/CMessageId.h"

#include <strings.h>
#include <uuid.h>

namespace ZRDiscovery {

bool CMessageId::Create()
{
    uuid_t uuid;
    // A random UUID (the kernel's generator); it cannot fail.
    uuid_generate_random(uuid);
    // The 36 characters of the 8-4-4-4-12 form plus the terminating null.
    char text[37];
    uuid_unparse_lower(uuid, text);
    assign("uuid:");
    append(text);
    return true;
}

bool CMessageIdCache::Contains(const char* id) const
{
    if (!id) return false;
    for (const std::string& known : m_ids) {
        if (strcasecmp(known.c_str(), id) == 0) return true;
    }
    return false;
}

HRESULT CMessageIdCache::CheckAndAdd(const char* id)
{
    if (!id || !*id) return E_INVALIDARG;
    if (Contains(id)) return 1;
    // With the default capacity of 1000 the list never passes 999 entries: at 999 the oldest goes
    // before the new one is appended. Capacity 0 keeps every id.
    if (m_capacity != 0 && static_cast<int>(m_ids.size()) >= m_capacity - 1) m_ids.pop_front();
    m_ids.emplace_back(id);
    return 0;
}

}  // namespace ZRDiscovery
