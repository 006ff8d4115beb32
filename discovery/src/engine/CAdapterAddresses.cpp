/*
 * Reads the adapters for every address family; a no-data result counts as an empty list, not a
 * failure.
 */
#include "engine/CAdapterAddresses.h"

namespace ZRDiscovery {

bool CAdapterAddresses::Enum(ULONG* error)
{
    const ULONG result = m_list.Enum(AF_UNSPEC);
    if (error) *error = result;
    return result == ERROR_SUCCESS || result == ZRWinApi::ERROR_NO_DATA;
}

}  // namespace ZRDiscovery
