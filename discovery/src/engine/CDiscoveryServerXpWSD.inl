// Operations of the own engine; included by the source file that
// instantiates it (after its ZR_LOG_SOURCE_FILE).
#pragma once

#include "engine/AnswerAddress.h"
#include "engine/CDiscoveryServerXpWSD.h"

#include "ZRDiscoverySoapH.h"
#include "discovery/CDiscoveredDevice.h"
#include "discovery/DiscoverySettings.h"

#include "platform/utils/StringUtils.h"
#include "platform/utils/TickCountHelper.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/IWinSockApi.h"
#include "platform/winapi/KernelObjects.h"

#include <netinet/in.h>

#include <algorithm>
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
inline bool NumericHost(const ZRWinApi::SOCKET_ADDRESS& address, std::string& text, int& error)
{
    char host[1025];
    error = ZRWinApi::g_pWinSockApi->getnameinfo(address.lpSockaddr, address.iSockaddrLength, host, sizeof(host),
                                                 nullptr, 0, NI_NUMERICHOST);
    if (error != 0) return false;
    text = host;
    if (address.lpSockaddr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address.lpSockaddr);
        const size_t percent = text.find('%');
        if (percent != std::string::npos) text.erase(percent);
        if (in6->sin6_scope_id != 0) text += "%" + std::to_string(in6->sin6_scope_id);
    }
    return true;
}

inline DWORD WaitStopOrRead(const HANDLE* handles, DWORD count)
{
    return ZRWinApi::g_pKernelApi->WaitForMultipleObjects(count, handles, FALSE, INFINITE);
}

}  // namespace xpwsd

template <class Session>
unsigned CDiscoveryServerXpWSD<Session>::DiscoveryThread(void* param)
{
    auto* p = static_cast<DiscoveryThreadParam*>(param);
    if (!p || !p->server) return DiscoveryNoThreadParameter;
    std::shared_ptr<CRunningThreads> running;
    {
        // Held until the thread ends, whether or not the search still waits.
        std::shared_ptr<SearchThreadRecord> record = std::move(static_cast<SearchThreadRecord*>(p)->self);
        running = record->running;
        ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServerXpWSD::DiscoveryThread");
        ZR_LOG(ZRLogging::LOG_DEBUG, L"Discovery thread for adapter (%S) has started", p->proc.localAddress.c_str());
        p->result = static_cast<CDiscoveryServerXpWSD*>(p->server)->RunSearch(p->proc);
        ZR_LOG(ZRLogging::LOG_DEBUG, L"Event thread or adapter (%S) has stopped", p->proc.localAddress.c_str());
        // Letting go of the record may end the search's shared state (its
        // events): that too happens while the server still waits for us.
    }
    // The last touch of anything outside this thread: the server may go now.
    running->Leave();
    return 0;
}

template <class Session>
DiscoveryResult CDiscoveryServerXpWSD<Session>::MainDiscoveryThreadProc(DiscoveryProcParam& p)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServerXpWSD::MainDiscoveryThreadProc");
    using ZRLogging::LOG_ERROR;
    Records records;
    HANDLE threads[kMaxDiscoveryThreads] = {};
    int started = 0;
    DiscoveryResult result = DiscoveryOk;

    auto start = [&](const std::string& localAddress) {
        auto record = std::make_shared<SearchThreadRecord>();
        record->server = this;
        record->proc = p;
        record->proc.localAddress = localAddress;
        record->result = DiscoveryNotRun;
        record->running = m_running;
        record->self = record;
        m_running->Enter();
        threads[started] = reinterpret_cast<HANDLE>(
            ZRWinApi::g_pKernelApi->_beginthreadex(nullptr, 0, DiscoveryThread, record.get(), 0, nullptr));
        if (!threads[started]) {
            record->self.reset();
            m_running->Leave();
            return false;
        }
        records.push_back(std::move(record));
        return true;
    };

    if (p.search.directed) {
        if (!start(std::string())) {
            ZR_LOG(LOG_ERROR, L"_beginthreadex failed, err=%d", static_cast<int>(ZRWinApi::GetLastError()));
            return DiscoverySystemError;
        }
        started = 1;
    } else {
        CAdapterAddresses adapters;
        ULONG enumError = ERROR_SUCCESS;
        if (!adapters.Enum(&enumError)) {
            ZR_LOG(LOG_ERROR, L"CAdapterAddresses.Enum failed, err=%d", static_cast<int>(enumError));
            result = DiscoveryNetworkFailed;
        }
        for (const ZRWinApi::IP_ADAPTER_ADDRESSES* adapter = adapters.GetFirst();
             adapter && started < kMaxDiscoveryThreads; adapter = adapter->Next) {
            if (adapter->OperStatus != ZRWinApi::IfOperStatusUp ||
                (adapter->IfType != ZRWinApi::IF_TYPE_ETHERNET_CSMACD &&
                 adapter->IfType != ZRWinApi::IF_TYPE_IEEE80211) ||
                !DiscoveryInterfaceAllowed(adapter->AdapterName))
                continue;
            for (const ZRWinApi::IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast;
                 unicast = unicast->Next) {
                const ZRWinApi::SOCKET_ADDRESS& address = unicast->Address;
                if (unicast->DadState != ZRWinApi::IpDadStatePreferred) continue;
                std::string text;
                int error = 0;
                if (!xpwsd::NumericHost(address, text, error)) {
                    ZR_LOG(LOG_ERROR, L"getnameinfo failed, err=%d", error);
                    continue;
                }
                if (!start(text)) {
                    ZR_LOG(LOG_ERROR, L"_beginthreadex(%d) failed, err=%d", started,
                           static_cast<int>(ZRWinApi::GetLastError()));
                    result = DiscoverySystemError;
                    continue;
                }
                if (++started == kMaxDiscoveryThreads) {
                    ZR_LOG(ZRLogging::LOG_WARNING, L"Reached maximum discovery threads allowed (%d)",
                           kMaxDiscoveryThreads);
                    break;
                }
            }
        }
        if (started == 0) return result != DiscoveryOk ? result : DiscoveryNetworkFailed;
    }
    return WaitForSearchThreads(records, threads, started, p);
}

template <class Session>
DiscoveryResult CDiscoveryServerXpWSD<Session>::WaitForSearchThreads(const Records& records, HANDLE* threads,
                                                                     int started, const DiscoveryProcParam& p)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServerXpWSD::WaitForSearchThreads");
    const bool byType = p.search.kind == SearchKindByType;
    std::vector<int> waiting;
    for (int i = 0; i < started; ++i) waiting.push_back(i);
    DiscoveryResult result = byType ? DiscoveryStopped : DiscoveryOk;
    int lastEnded = -1;  // by type: the latest-started thread that ended
    bool anyFound = false;
    bool stopping = false;
    ZRUtils::CTickCountHelper grace(INFINITE);
    auto stop = [&] {
        if (stopping) return;
        ZRWinApi::g_pKernelApi->SetEvent(p.stopEvent);
        stopping = true;
        grace.Reset(kSearchThreadGraceMs);
    };

    // Until the stop event, wait for the threads without limit; after it,
    // only for the grace period: a thread still running then (stuck in a
    // printer's slow answer) is left behind with its record, and whatever it
    // finds is ignored.
    while (!waiting.empty()) {
        std::vector<HANDLE> handles;
        for (int i : waiting) handles.push_back(threads[i]);
        if (!stopping) handles.push_back(p.stopEvent);
        const DWORD slice = stopping ? std::min<DWORD>(grace.GetTimeLeft(), 50) : INFINITE;
        const DWORD wait = ZRWinApi::g_pKernelApi->WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                                          handles.data(), FALSE, slice);
        if (wait == WAIT_TIMEOUT) {
            if (!grace.IsPeriodElapsed()) continue;
            ZR_LOG(ZRLogging::LOG_WARNING, L"%d search thread(s) did not end in time and were left behind",
                   static_cast<int>(waiting.size()));
            break;
        }
        if (wait >= WAIT_OBJECT_0 + handles.size()) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"WaitForMultipleObjects failed, err=%d",
                   static_cast<int>(ZRWinApi::GetLastError()));
            result = DiscoverySystemError;
            if (stopping) break;  // the records stay with the threads
            stop();
            continue;
        }
        const size_t index = wait - WAIT_OBJECT_0;
        if (index == waiting.size()) {
            stop();  // the search's time is up
            continue;
        }
        const int ended = waiting[index];
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(index));
        const DiscoveryResult threadResult = records[static_cast<size_t>(ended)]->result;
        if (byType) {
            anyFound = anyFound || threadResult == DiscoveryOk;
            if (ended > lastEnded) {
                lastEnded = ended;
                if (result != DiscoverySystemError) result = threadResult;
            }
        } else if (result != DiscoverySystemError && (!stopping || result != DiscoveryOk)) {
            result = threadResult;
            // The first thread that found its device ends the search on every address.
            if (result == DiscoveryOk) stop();
        }
    }
    if (byType && anyFound) result = DiscoveryOk;
    // No thread outlives the search's stop event unnoticed.
    ZRWinApi::g_pKernelApi->SetEvent(p.stopEvent);
    for (int i = 0; i < started; ++i) ZRWinApi::g_pKernelApi->CloseHandle(threads[i]);
    return result;
}

template <class Session>
DiscoveryResult CDiscoveryServerXpWSD<Session>::RunSearch(DiscoveryProcParam& p)
{
    try {
        switch (p.search.kind) {
        case SearchKindById: return SearchById(p);
        case SearchKindByAddress: return SearchByAddress(p);
        case SearchKindByType: return SearchByType(p);
        }
    } catch (const std::bad_alloc&) {
        return DiscoveryOutOfMemory;
    }
    return DiscoveryInvalidArgument;
}

template <class Session>
template <class Message>
DiscoveryResult CDiscoveryServerXpWSD<Session>::Queue(CEventQueue* queue, const Message& message, bool ipv6,
                                                      const wchar_t* tag, const std::string& address)
{
    const qmd__VendorExtensionType& extension = message.qmd__VendorExtension;
    CDiscoveredDeviceXpWSD device(extension, message.wsa__EndpointReference.wsa__Address, ipv6, m_honourSimAddress);
    const bool simAddress = m_honourSimAddress && extension.dd__SimAddress && *extension.dd__SimAddress;
    if (!address.empty() && !simAddress) device.SetIPAddress(ZRUtils::Utf8ToWide(address));
    return queue->QueueEvent(&device, tag);
}

template <class Session>
template <class Message>
bool CDiscoveryServerXpWSD<Session>::TrustedAddress(const Session& session, const Message& message,
                                                    std::string& address)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServerXpWSD::TrustedAddress");
    const qmd__VendorExtensionType& extension = message.qmd__VendorExtension;
    std::vector<std::string> ipv6;
    for (int i = 0; extension.dd__IPv6Address.item && i < extension.dd__IPv6Address.__size; ++i)
        if (extension.dd__IPv6Address.item[i]) ipv6.emplace_back(extension.dd__IPv6Address.item[i]);
    const DatagramSender sender = session.LastSender();
    if (TrustMulticastAnswer(sender, extension.dd__IPv4Address, ipv6, address)) return true;
    ZR_LOG(ZRLogging::LOG_WARNING, L"Discovery answer from %S dropped: it names an address it did not come from",
           sender.address.c_str());
    return false;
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
    if (!session->SendResolve(local.c_str(), group, id.c_str())) {
        ZR_LOG(LOG_ERROR, L"ResolveSession.SendResolve(%S, %S, %S, SO_BROADCAST) failed.\n", local.c_str(), group,
               id.c_str());
        return DiscoveryNetworkFailed;
    }
    HANDLE readEvent = session->GetReadEvent();
    if (!readEvent) {
        ZR_LOG(LOG_ERROR, L"ResolveSession.GetReadEvent() failed.\n");
        return DiscoverySystemError;
    }
    const HANDLE handles[2] = {p.stopEvent, readEvent};
    DiscoveryResult result = DiscoveryOk;
    bool found = false;
    while (result == DiscoveryOk && !found) {
        const DWORD wait = xpwsd::WaitStopOrRead(handles, 2);
        if (wait == WAIT_OBJECT_0)
            result = DiscoveryStopped;
        else if (wait == WAIT_OBJECT_0 + 1) {
            ZRWinApi::g_pKernelApi->ResetEvent(readEvent);
            if (session->ReceiveBegin()) {
                wsd__ResolveMatchesQMType matches{};
                std::string address;
                if (session->ReceiveResolveMatches(&matches) &&
                    TrustedAddress(*session, *matches.wsd__ResolveMatch, address)) {
                    result = Queue(p.addQueue, *matches.wsd__ResolveMatch, local.find(':') != std::string::npos,
                                   p.search.tag, address);
                    found = result == DiscoveryOk;
                }
                session->ReceiveEnd();
            }
        } else {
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
    if (!session->SendProbe("", target.c_str(), nullptr, 0)) {
        ZR_LOG(LOG_ERROR, L"WSDSession.SendProbe(%S, %S) failed", "", target.c_str());
        return DiscoveryNetworkFailed;
    }
    HANDLE readEvent = session->GetReadEvent();
    if (!readEvent) {
        ZR_LOG(LOG_ERROR, L"WSDSession.GetReadEvent() failed");
        return DiscoverySystemError;
    }
    const HANDLE handles[2] = {p.stopEvent, readEvent};
    const DWORD wait = xpwsd::WaitStopOrRead(handles, 2);
    if (wait == WAIT_OBJECT_0) return DiscoveryStopped;
    if (wait != WAIT_OBJECT_0 + 1) {
        ZR_LOG(LOG_ERROR, L"WSAWaitForMultipleEvents failed, err=%d", static_cast<int>(ZRWinApi::GetLastError()));
        return DiscoverySystemError;
    }
    ZRWinApi::g_pKernelApi->ResetEvent(readEvent);
    DiscoveryResult result = DiscoverySystemError;
    if (session->ReceiveBegin()) {
        wsd__ProbeMatchesQMType matches{};
        // The printer keeps the address it was asked at, whatever it names.
        if (session->ReceiveProbeMatches(&matches))
            result = Queue(p.addQueue, matches.wsd__ProbeMatch[0], ipv6, p.search.tag,
                           DirectedAnswerAddress(target, session->ConnectedPeer()));
        session->ReceiveEnd();
    } else if (session->AnswerTimedOut()) {
        // A printer too slow to answer within the search's time is not found;
        // the session's limit may run out before the search's clock stops it.
        result = DiscoveryNothingFound;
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
    if (type.empty()) type = "qmd:qmDevice";

    if (!announcements->Bind(local.c_str())) {
        ZR_LOG(LOG_ERROR, L"HelloByeSession.Bind(%S, SO_REUSEADDR) failed", local.c_str());
        return DiscoveryNetworkFailed;
    }
    if (!announcements->AddMembership(group, local.c_str())) {
        ZR_LOG(LOG_ERROR, L"HelloByeSession.AddMembership(%S, %S) failed", local.c_str(), group);
        return DiscoveryNetworkFailed;
    }
    HANDLE announceEvent = announcements->GetReadEvent();
    if (!announceEvent) {
        ZR_LOG(LOG_ERROR, L"HelloByeSession.GetReadEvent() failed");
        return DiscoverySystemError;
    }
    if (!probe->SendProbe(local.c_str(), group, type.c_str(), 0x20)) {
        ZR_LOG(LOG_ERROR, L"ProbeSession.SendProbe(%S, %S, %S, SO_BROADCAST) failed.\n", local.c_str(), group,
               type.c_str());
        return DiscoveryNetworkFailed;
    }
    HANDLE probeEvent = probe->GetReadEvent();
    if (!probeEvent) {
        ZR_LOG(LOG_ERROR, L"ProbeSession.GetReadEvent() failed.\n");
        return DiscoverySystemError;
    }

    const HANDLE handles[3] = {p.stopEvent, probeEvent, announceEvent};
    DiscoveryResult result = DiscoveryOk;
    int devices = 0;
    auto counted = [&](DiscoveryResult queued) {
        result = queued;
        if (queued == DiscoveryOk) ++devices;
    };
    while (result == DiscoveryOk) {
        const DWORD wait = xpwsd::WaitStopOrRead(handles, 3);
        if (wait == WAIT_OBJECT_0)
            result = DiscoveryStopped;
        else if (wait == WAIT_OBJECT_0 + 1) {
            ZRWinApi::g_pKernelApi->ResetEvent(probeEvent);
            if (probe->ReceiveBegin()) {
                wsd__ProbeMatchesQMType matches{};
                std::string address;
                if (probe->ReceiveProbeMatches(&matches) &&
                    TrustedAddress(*probe, matches.wsd__ProbeMatch[0], address))
                    counted(Queue(p.addQueue, matches.wsd__ProbeMatch[0], ipv6, p.search.tag, address));
                probe->ReceiveEnd();
            }
        } else if (wait == WAIT_OBJECT_0 + 2) {
            ZRWinApi::g_pKernelApi->ResetEvent(announceEvent);
            if (announcements->ReceiveBegin()) {
                wsd__HelloQMType hello{};
                wsd__ByeQMType bye{};
                std::string address;
                if (announcements->ReceiveHello(&hello)) {
                    if (TrustedAddress(*announcements, hello, address))
                        counted(Queue(p.addQueue, hello, ipv6, p.search.tag, address));
                } else if (announcements->ReceiveBye(&bye))
                    result = Queue(p.removeQueue, bye, ipv6, p.search.tag);
                announcements->ReceiveEnd();
            }
        } else {
            ZR_LOG(LOG_ERROR, L"WSAWaitForMultipleEvents failed, err=%d", static_cast<int>(ZRWinApi::GetLastError()));
            result = DiscoverySystemError;
        }
    }
    return devices > 0 ? DiscoveryOk : result;
}

}  // namespace ZRDiscovery
