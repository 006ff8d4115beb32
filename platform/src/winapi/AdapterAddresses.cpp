/*
 * Converts a neutral adapter list into the IP_ADAPTER_ADDRESSES layout that Windows callers walk,
 * and fetches such a list through the IP helper facade. PackAdapterAddresses first sums SizeOf
 * over all adapters, then carves the caller's buffer sequentially into aligned records, names and
 * sockaddrs, linking adapters through Next and each adapter's addresses through
 * FirstUnicastAddress; every pointer targets that same buffer. CAdapterAddressList::Enum drives
 * the two-call sizing protocol, growing its own storage until the call stops reporting overflow.
 */
#include "platform/winapi/AdapterAddresses.h"

#include <cstring>
#include <new>

namespace ZRWinApi {
namespace {

constexpr size_t kAlign = alignof(std::max_align_t);

size_t Aligned(size_t bytes)
{
    // Rounds up to a multiple of kAlign: with kAlign 16, 20 bytes become 32 and 16 stay 16.
    return (bytes + kAlign - 1) / kAlign * kAlign;
}

bool Wanted(const AdapterUnicast& address, ULONG family)
{
    // Both the sizing pass and the packing pass use this test, so their byte counts agree;
    // AF_UNSPEC keeps every address.
    return family == AF_UNSPEC || address.address.ss_family == family;
}

// Adapter record, name, then per address its record and sockaddr: each
// piece starts aligned, so the records can be read in place.
size_t SizeOf(const AdapterEntry& adapter, ULONG family)
{
    size_t size = Aligned(sizeof(IP_ADAPTER_ADDRESSES)) + Aligned(adapter.name.size() + 1);
    for (const AdapterUnicast& address : adapter.addresses)
        if (Wanted(address, family))
            size += Aligned(sizeof(IP_ADAPTER_UNICAST_ADDRESS)) + Aligned(static_cast<size_t>(address.length));
    return size;
}

}  // namespace

ULONG PackAdapterAddresses(const std::vector<AdapterEntry>& adapters, ULONG family, IP_ADAPTER_ADDRESSES* buffer,
                           ULONG* size)
{
    // Checked in this order: a null size or another family is a parameter error, an empty list is
    // ERROR_NO_DATA, and only then is the size compared.
    if (!size || (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) return ERROR_INVALID_PARAMETER;
    if (adapters.empty()) return ERROR_NO_DATA;
    size_t needed = 0;
    for (const AdapterEntry& adapter : adapters) needed += SizeOf(adapter, family);
    // A null or short buffer gets the needed byte count written back through size, so the caller
    // can allocate and call again.
    if (!buffer || *size < needed) {
        *size = static_cast<ULONG>(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    // Zeroing first leaves every field not set below, including each list's final Next pointer, at
    // zero.
    std::memset(buffer, 0, needed);
    auto* at = reinterpret_cast<unsigned char*>(buffer);
    auto take = [&at](size_t bytes) {
        unsigned char* piece = at;
        at += Aligned(bytes);
        return piece;
    };
    IP_ADAPTER_ADDRESSES* previous = nullptr;
    for (const AdapterEntry& adapter : adapters) {
        auto* record = new (take(sizeof(IP_ADAPTER_ADDRESSES))) IP_ADAPTER_ADDRESSES{};
        record->Length = sizeof(IP_ADAPTER_ADDRESSES);
        record->IfIndex = adapter.index;
        record->Ipv6IfIndex = adapter.index;
        record->IfType = adapter.type;
        record->OperStatus = adapter.operStatus;
        record->AdapterName = reinterpret_cast<char*>(take(adapter.name.size() + 1));
        std::memcpy(record->AdapterName, adapter.name.c_str(), adapter.name.size() + 1);
        IP_ADAPTER_UNICAST_ADDRESS** link = &record->FirstUnicastAddress;
        for (const AdapterUnicast& address : adapter.addresses) {
            if (!Wanted(address, family)) continue;
            auto* unicast = new (take(sizeof(IP_ADAPTER_UNICAST_ADDRESS))) IP_ADAPTER_UNICAST_ADDRESS{};
            unicast->Length = sizeof(IP_ADAPTER_UNICAST_ADDRESS);
            unicast->Address.lpSockaddr = reinterpret_cast<sockaddr*>(take(static_cast<size_t>(address.length)));
            std::memcpy(unicast->Address.lpSockaddr, &address.address, static_cast<size_t>(address.length));
            unicast->Address.iSockaddrLength = address.length;
            unicast->DadState = address.dadState;
            unicast->OnLinkPrefixLength = address.prefixLength;
            *link = unicast;
            link = &unicast->Next;
        }
        // The first record sits at the buffer's start, so the buffer itself is the list head;
        // later records are reached only through Next.
        if (previous) previous->Next = record;
        previous = record;
    }
    *size = static_cast<ULONG>(needed);
    return ERROR_SUCCESS;
}

ULONG CAdapterAddressList::Enum(ULONG family, ULONG flags)
{
    // Cleared first because it points into m_buffer, which a resize below may move; it is set
    // again only on success.
    m_first = nullptr;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list may grow between two calls: ask again, a few times, with its new size.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        ULONG size = static_cast<ULONG>(m_buffer.size() * sizeof(std::max_align_t));
        auto* buffer = m_buffer.empty() ? nullptr : reinterpret_cast<IP_ADAPTER_ADDRESSES*>(m_buffer.data());
        result = g_pIPHelperApi->GetAdaptersAddresses(family, flags, nullptr, buffer, &size);
        if (result == ERROR_SUCCESS) m_first = buffer;
        if (result == ERROR_BUFFER_OVERFLOW)
            m_buffer.resize((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    }
    return result;
}

}  // namespace ZRWinApi
