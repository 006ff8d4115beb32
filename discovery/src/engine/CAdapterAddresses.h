#pragma once
// The computer's network adapters with their unicast addresses, as the
// engine picks its local addresses from them (the IP helper facade's list).

#include "platform/winapi/AdapterAddresses.h"

namespace ZRDiscovery {

class CAdapterAddresses {
public:
    // False (with the facade's error in *error) when the list cannot be
    // read; no adapter at all is an empty list.
    bool Enum(ULONG* error = nullptr);
    const ZRWinApi::IP_ADAPTER_ADDRESSES* GetFirst() const { return m_list.First(); }

private:
    ZRWinApi::CAdapterAddressList m_list;
};

}  // namespace ZRDiscovery
