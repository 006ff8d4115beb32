// The adapter list of the IP helper facade: a reader that owns the buffer,
// and the layout that implementations of GetAdaptersAddresses share.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/winapi/IIPHelperApi.h"

namespace ZRWinApi {

// Reads the list through g_pIPHelperApi into a buffer of its own, grown
// until the list fits. The list stays valid until the next Enum or the end
// of the object.
class CAdapterAddressList {
public:
    // ERROR_SUCCESS, ERROR_NO_DATA (an empty list) or the facade's failure.
    ULONG Enum(ULONG family,
               ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER);
    // The first adapter; null when there is none.
    const IP_ADAPTER_ADDRESSES* First() const { return m_first; }

private:
    std::vector<std::max_align_t> m_buffer;
    const IP_ADAPTER_ADDRESSES* m_first = nullptr;
};

// One adapter as an implementation (or a fake) knows it.
struct AdapterUnicast {
    sockaddr_storage address{};
    INT length = 0;  // of the sockaddr in `address`
    std::uint8_t prefixLength = 0;
    IP_DAD_STATE dadState = IpDadStatePreferred;
};

struct AdapterEntry {
    std::string name;
    DWORD index = 0;
    IFTYPE type = IF_TYPE_OTHER;
    IF_OPER_STATUS operStatus = IfOperStatusDown;
    std::vector<AdapterUnicast> addresses;
};

// Answers GetAdaptersAddresses from `adapters` (in their order), keeping the
// addresses of `family` only; the facade's results and size rules.
ULONG PackAdapterAddresses(const std::vector<AdapterEntry>& adapters, ULONG family, IP_ADAPTER_ADDRESSES* buffer,
                           ULONG* size);

}  // namespace ZRWinApi
