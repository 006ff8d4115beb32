// Operations of the own engine; included by the source file that
// instantiates it (after its ZR_LOG_SOURCE_FILE).
#pragma once

#include "engine/CDiscoveryServerXpWSD.h"

#include "discovery/CDiscoveredDevice.h"
#include "discovery/DiscoverySettings.h"
#include "ZRDiscoverySoapH.h"

#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace ZRDiscovery {

namespace xpwsd {

inline const char* GroupFor(const std::string& localAddress)
{
    return localAddress.find(':') != std::string::npos ? kIPv6Group : kIPv4Group;
}

// Numeric host text; an IPv6 zone is given as its interface number, which
// the sessions read back.
inline bool NumericHost(const AdapterUnicastAddress& address, std::string& text, int& error)
{
    char host[1025];
    error = getnameinfo(reinterpret_cast<const sockaddr*>(&address.address), address.length, host, sizeof(host),
                        nullptr, 0, NI_NUMERICHOST);
    if (error != 0)
        return false;
    text = host;
    if (address.address.ss_family == AF_INET6)
    {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address.address);
        const size_t percent = text.find('%');
        if (percent != std::string::npos)
            text.erase(percent);
        if (in6->sin6_scope_id != 0)
            text += "%" + std::to_string(in6->sin6_scope_id);
    }
    return true;
}

inline DWORD WaitStopOrRead(const HANDLE* handles, DWORD count)
{
    return ZRWinApi::g_pKernelApi->WaitForMultipleObjects(count, handles, FALSE, INFINITE);
}

} // namespace xpwsd

template <class Session>
unsigned CDiscoveryServerXpWSD<Session>::DiscoveryThread(void* param)
{
    auto* p = static_cast<DiscoveryThreadParam*>(param);
    if (!p || !p->server)
        return DiscoveryNoThreadParameter;
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServerXpWSD::DiscoveryThread");
    ZR_LOG(ZRLogging::LOG_DEBUG, L"Discovery thread for adapter (%S) has started", p->proc.localAddress.c_str());
    p->result = static_cast<CDiscoveryServerXpWSD*>(p->server)->RunSearch(p->proc);
    ZR_LOG(ZRLogging::LOG_DEBUG, L"Event thread or adapter (%S) has stopped", p->proc.localAddress.c_str());
    return 0;
}

template <class Session>
DiscoveryResult CDiscoveryServerXpWSD<Session>::MainDiscoveryThreadProc(DiscoveryProcParam& p)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServerXpWSD::MainDiscoveryThreadProc");
    using ZRLogging::LOG_ERROR;
    DiscoveryThreadParam records[kMaxDiscoveryThreads];
    HANDLE threads[kMaxDiscoveryThreads] = {};
    int started = 0;
    DiscoveryResult result = DiscoveryOk;

    auto start = [&](const std::string& localAddress) {
        records[started].server = this;
        records[started].proc = p;
        records[started].proc.localAddress = localAddress;
        records[started].result = DiscoveryNotRun;
        threads[started] = reinterpret_cast<HANDLE>(
            ZRWinApi::g_pKernelApi->_beginthreadex(nullptr, 0, DiscoveryThread, &records[started], 0, nullptr));
        return threads[started] != nullptr;
    };

    if (p.search.directed)
    {
        if (!start(std::string()))
        {
            ZR_LOG(LOG_ERROR, L"_beginthreadex failed, err=%d", static_cast<int>(ZRWinApi::GetLastError()));
            return DiscoverySystemError;
        }
        started = 1;
    }
    else
    {
        CAdapterAddresses adapters(m_adapters);
        if (!adapters.Enum())
        {
            ZR_LOG(LOG_ERROR, L"CAdapterAddresses.Enum failed, err=%d", errno);
            result = DiscoveryNetworkFailed;
        }
        for (const AdapterRecord* adapter = adapters.GetFirst(); adapter && started < kMaxDiscoveryThreads;
             adapter = adapter->Next)
        {
            if (adapter->operStatus != kIfOperStatusUp ||
                (adapter->ifType != kIfTypeEthernet && adapter->ifType != kIfTypeWireless) ||
                !DiscoveryInterfaceAllowed(adapter->name.c_str()))
                continue;
            for (const AdapterUnicastAddress& address : adapter->addresses)
            {
                if (address.dadState != kDadStatePreferred)
                    continue;
                std::string text;
                int error = 0;
                if (!xpwsd::NumericHost(address, text, error))
                {
                    ZR_LOG(LOG_ERROR, L"getnameinfo failed, err=%d", error);
                    continue;
                }
                if (!start(text))
                {
                    ZR_LOG(LOG_ERROR, L"_beginthreadex(%d) failed, err=%d", started,
                           static_cast<int>(ZRWinApi::GetLastError()));
                    result = DiscoverySystemError;
                    continue;
                }
                if (++started == kMaxDiscoveryThreads)
                {
                    ZR_LOG(ZRLogging::LOG_WARNING, L"Reached maximum discovery threads allowed (%d)",
                           kMaxDiscoveryThreads);
                    break;
                }
            }
        }
        if (started == 0)
            return result != DiscoveryOk ? result : DiscoveryNetworkFailed;
    }
    return WaitForSearchThreads(records, threads, started, p);
}

template <class Session>
DiscoveryResult CDiscoveryServerXpWSD<Session>::WaitForSearchThreads(DiscoveryThreadParam* records, HANDLE* threads,
                                                                     int started, const DiscoveryProcParam& p)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServerXpWSD::WaitForSearchThreads");
    DiscoveryResult result = DiscoveryOk;
    if (p.search.kind == SearchKindByType)
    {
        if (!JoinThreads(threads, static_cast<DWORD>(started)))
        {
            ZR_LOG(ZRLogging::LOG_ERROR, L"WaitForMultipleObjects failed, err=%d",
                   static_cast<int>(ZRWinApi::GetLastError()));
            result = DiscoverySystemError;
        }
        else
        {
            result = records[started - 1].result;
            for (int i = 0; i < started; ++i)
                if (records[i].result == DiscoveryOk)
                    result = DiscoveryOk;
        }
    }
    else
    {
        std::vector<HANDLE> waiting(threads, threads + started);
        std::vector<int> index;
        for (int i = 0; i < started; ++i)
            index.push_back(i);
        while (!waiting.empty())
        {
            const DWORD wait = ZRWinApi::g_pKernelApi->WaitForMultipleObjects(static_cast<DWORD>(waiting.size()),
                                                                             waiting.data(), FALSE, INFINITE);
            if (wait >= WAIT_OBJECT_0 + waiting.size())
            {
                ZR_LOG(ZRLogging::LOG_ERROR, L"WaitForMultipleObjects failed, err=%d",
                       static_cast<int>(ZRWinApi::GetLastError()));
                result = DiscoverySystemError;
                break;
            }
            const size_t ended = wait - WAIT_OBJECT_0;
            result = records[index[ended]].result;
            if (result == DiscoveryOk)
                break;
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(ended));
            index.erase(index.begin() + static_cast<std::ptrdiff_t>(ended));
        }
        // Whatever ended the waiting, no thread outlives its record.
        ZRWinApi::g_pKernelApi->SetEvent(p.stopEvent);
        JoinThreads(threads, static_cast<DWORD>(started));
    }
    for (int i = 0; i < started; ++i)
        ZRWinApi::g_pKernelApi->CloseHandle(threads[i]);
    return result;
}

template <class Session>
DiscoveryResult CDiscoveryServerXpWSD<Session>::RunSearch(DiscoveryProcParam& p)
{
    try
    {
        switch (p.search.kind)
        {
        case SearchKindById:
            return SearchById(p);
        case SearchKindByAddress:
            return SearchByAddress(p);
        case SearchKindByType:
            return SearchByType(p);
        }
    }
    catch (const std::bad_alloc&)
    {
        return DiscoveryOutOfMemory;
    }
    return DiscoveryInvalidArgument;
}

template <class Session>
template <class Message>
DiscoveryResult CDiscoveryServerXpWSD<Session>::Queue(CEventQueue* queue, const Message& message, bool ipv6,
                                                      const wchar_t* tag)
{
    CDiscoveredDeviceXpWSD device(message.qmd__VendorExtension, message.wsa__EndpointReference.wsa__Address, ipv6,
                                  m_honourSimAddress);
    return queue->QueueEvent(&device, tag);
}

template <class Session>
DiscoveryResult CDiscoveryServerXpWSD<Session>::SearchById(DiscoveryProcParam& p)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServerXpWSD::SearchById");
    using ZRLogging::LOG_ERROR;
    auto session = std::make_unique<Session>();
    const std::string& local = p.localAddress;
    const char* group = xpwsd::GroupFor(local);
    const std::string id = ZRUtils::WideToUtf8(p.search.text ? p.search.text : L"");
    if (!session->SendResolve(local.c_str(), group, id.c_str()))
    {
        ZR_LOG(LOG_ERROR, L"ResolveSession.SendResolve(%S, %S, %S, SO_BROADCAST) failed.\n", local.c_str(), group,
               id.c_str());
        return DiscoveryNetworkFailed;
    }
    HANDLE readEvent = session->GetReadEvent();
    if (!readEvent)
    {
        ZR_LOG(LOG_ERROR, L"ResolveSession.GetReadEvent() failed.\n");
        return DiscoverySystemError;
    }
    const HANDLE handles[2] = {p.stopEvent, readEvent};
    DiscoveryResult result = DiscoveryOk;
    bool found = false;
    while (result == DiscoveryOk && !found)
    {
        const DWORD wait = xpwsd::WaitStopOrRead(handles, 2);
        if (wait == WAIT_OBJECT_0)
            result = DiscoveryStopped;
        else if (wait == WAIT_OBJECT_0 + 1)
        {
            ZRWinApi::g_pKernelApi->ResetEvent(readEvent);
            if (session->ReceiveBegin())
            {
                wsd__ResolveMatchesQMType matches{};
                if (session->ReceiveResolveMatches(&matches))
                {
                    result = Queue(p.addQueue, *matches.wsd__ResolveMatch, local.find(':') != std::string::npos,
                                   p.search.tag);
                    found = result == DiscoveryOk;
                }
                session->ReceiveEnd();
            }
        }
        else
        {
            ZR_LOG(LOG_ERROR, L"WSAWaitForMultipleEvents failed, err=%d", static_cast<int>(ZRWinApi::GetLastError()));
            result = DiscoverySystemError;
        }
    }
    return found ? DiscoveryOk : result;
}

template <class Session>
DiscoveryResult CDiscoveryServerXpWSD<Session>::SearchByAddress(DiscoveryProcParam& p)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServerXpWSD::SearchByAddress");
    using ZRLogging::LOG_ERROR;
    auto session = std::make_unique<Session>();
    const std::string target = ZRUtils::WideToUtf8(p.search.text ? p.search.text : L"");
    const bool ipv6 = target.find(':') != std::string::npos;
    // The directed probe never outlasts the search.
    session->SetTimeLimit(static_cast<int>(GetTimeoutSeconds(SearchKindByAddress)));
    if (!session->SendProbe("", target.c_str(), nullptr, 0))
    {
        ZR_LOG(LOG_ERROR, L"WSDSession.SendProbe(%S, %S) failed", "", target.c_str());
        return DiscoveryNetworkFailed;
    }
    HANDLE readEvent = session->GetReadEvent();
    if (!readEvent)
    {
        ZR_LOG(LOG_ERROR, L"WSDSession.GetReadEvent() failed");
        return DiscoverySystemError;
    }
    const HANDLE handles[2] = {p.stopEvent, readEvent};
    const DWORD wait = xpwsd::WaitStopOrRead(handles, 2);
    if (wait == WAIT_OBJECT_0)
        return DiscoveryStopped;
    if (wait != WAIT_OBJECT_0 + 1)
    {
        ZR_LOG(LOG_ERROR, L"WSAWaitForMultipleEvents failed, err=%d", static_cast<int>(ZRWinApi::GetLastError()));
        return DiscoverySystemError;
    }
    ZRWinApi::g_pKernelApi->ResetEvent(readEvent);
    DiscoveryResult result = DiscoverySystemError;
    if (session->ReceiveBegin())
    {
        wsd__ProbeMatchesQMType matches{};
        if (session->ReceiveProbeMatches(&matches))
            result = Queue(p.addQueue, matches.wsd__ProbeMatch[0], ipv6, p.search.tag);
        session->ReceiveEnd();
    }
    return result;
}

template <class Session>
DiscoveryResult CDiscoveryServerXpWSD<Session>::SearchByType(DiscoveryProcParam& p)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServerXpWSD::SearchByType");
    using ZRLogging::LOG_ERROR;
    auto announcements = std::make_unique<Session>();
    auto probe = std::make_unique<Session>();
    const std::string& local = p.localAddress;
    const bool ipv6 = local.find(':') != std::string::npos;
    const char* group = xpwsd::GroupFor(local);
    std::string type = ZRUtils::WideToUtf8(p.search.text ? p.search.text : L"");
    if (type.empty())
        type = "qmd:qmDevice";

    if (!announcements->Bind(local.c_str()))
    {
        ZR_LOG(LOG_ERROR, L"HelloByeSession.Bind(%S, SO_REUSEADDR) failed", local.c_str());
        return DiscoveryNetworkFailed;
    }
    if (!announcements->AddMembership(group, local.c_str()))
    {
        ZR_LOG(LOG_ERROR, L"HelloByeSession.AddMembership(%S, %S) failed", local.c_str(), group);
        return DiscoveryNetworkFailed;
    }
    HANDLE announceEvent = announcements->GetReadEvent();
    if (!announceEvent)
    {
        ZR_LOG(LOG_ERROR, L"HelloByeSession.GetReadEvent() failed");
        return DiscoverySystemError;
    }
    if (!probe->SendProbe(local.c_str(), group, type.c_str(), 0x20))
    {
        ZR_LOG(LOG_ERROR, L"ProbeSession.SendProbe(%S, %S, %S, SO_BROADCAST) failed.\n", local.c_str(), group,
               type.c_str());
        return DiscoveryNetworkFailed;
    }
    HANDLE probeEvent = probe->GetReadEvent();
    if (!probeEvent)
    {
        ZR_LOG(LOG_ERROR, L"ProbeSession.GetReadEvent() failed.\n");
        return DiscoverySystemError;
    }

    const HANDLE handles[3] = {p.stopEvent, probeEvent, announceEvent};
    DiscoveryResult result = DiscoveryOk;
    int devices = 0;
    auto counted = [&](DiscoveryResult queued) {
        result = queued;
        if (queued == DiscoveryOk)
            ++devices;
    };
    while (result == DiscoveryOk)
    {
        const DWORD wait = xpwsd::WaitStopOrRead(handles, 3);
        if (wait == WAIT_OBJECT_0)
            result = DiscoveryStopped;
        else if (wait == WAIT_OBJECT_0 + 1)
        {
            ZRWinApi::g_pKernelApi->ResetEvent(probeEvent);
            if (probe->ReceiveBegin())
            {
                wsd__ProbeMatchesQMType matches{};
                if (probe->ReceiveProbeMatches(&matches))
                    counted(Queue(p.addQueue, matches.wsd__ProbeMatch[0], ipv6, p.search.tag));
                probe->ReceiveEnd();
            }
        }
        else if (wait == WAIT_OBJECT_0 + 2)
        {
            ZRWinApi::g_pKernelApi->ResetEvent(announceEvent);
            if (announcements->ReceiveBegin())
            {
                wsd__HelloQMType hello{};
                wsd__ByeQMType bye{};
                if (announcements->ReceiveHello(&hello))
                    counted(Queue(p.addQueue, hello, ipv6, p.search.tag));
                else if (announcements->ReceiveBye(&bye))
                    result = Queue(p.removeQueue, bye, ipv6, p.search.tag);
                announcements->ReceiveEnd();
            }
        }
        else
        {
            ZR_LOG(LOG_ERROR, L"WSAWaitForMultipleEvents failed, err=%d", static_cast<int>(ZRWinApi::GetLastError()));
            result = DiscoverySystemError;
        }
    }
    return devices > 0 ? DiscoveryOk : result;
}

} // namespace ZRDiscovery
