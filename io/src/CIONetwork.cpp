/*
 * Opens, tracks and closes a non-blocking TCP socket to a network printer, while the common base
 * reads and writes on the I/O handle built from that socket. Initialize takes the target either
 * from a device-manager device, whose matching functions give the service address, or from an
 * address text that Init parses. Before each first Open, RefreshAddress may rediscover the device
 * or re-read its IP address. Open and Close share a session count under the open lock: only the
 * first Open connects, and only the Close that brings the count to zero shuts the stream down.
 * That Close traces how the stream ended and, in write-only mode, reports it as its result.
 */
#include "CIONetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

#include "IOLog.h"
#include "devicemanager/IDeviceFunction.h"
#include "devicemanager/INetworkDevice.h"
#include "io/CIOFactory.h"
#include "platform/utils/StringHelpers.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IWinSockApi.h"
#include "platform/winapi/UniqueSocket.h"

ZR_LOG_SOURCE_FILE(ZRIOStack::IONetworkLogModule)

using ZRLogging::LOG_DEBUG;
using ZRLogging::LOG_ERROR;

namespace ZRIOStack {

namespace {
// Family codes kept in m_family; Open maps them to AF_INET or AF_INET6.
constexpr unsigned short FamilyIPv4 = 2;
constexpr unsigned short FamilyIPv6 = 23;
constexpr int ReceiveBufferSize = 17520;
constexpr int Outcome_WaitTimeout = 258;  // a connect that the open time-out ended

// The numeric host and port as a socket address. A dotted IPv4 address is
// read in place: the resolver's numeric path was the deepest use of a worker
// thread's stack. Anything else (IPv6 with its zone, IPv4 shorthand) goes
// through the resolver as numbers only.
bool NumericAddress(ZRWinApi::IWinSockApi& sockets, int family, const std::wstring& hostText,
                    const std::wstring& portText, sockaddr_storage& address, int& length)
{
    // Zeroed first so that the bytes past a short IPv4 address are defined; `length` is written
    // only on success.
    address = sockaddr_storage{};
    const std::string host = ZRUtils::WideToUtf8(hostText);
    const std::string port = ZRUtils::WideToUtf8(portText);
    unsigned short number = 0;
    // The in-place path needs both the IPv4 family and a port text that ParsePortNumber accepts;
    // e.g. a dotted host with port 9100 fills sin_addr and sin_port (in network order), and length
    // becomes sizeof(sockaddr_in).
    if (family == AF_INET && ZRUtils::ParsePortNumber(portText, number)) {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        if (inet_pton(AF_INET, host.c_str(), &in->sin_addr) == 1) {
            in->sin_family = AF_INET;
            in->sin_port = htons(number);
            length = sizeof(sockaddr_in);
            return true;
        }
    }
    ZRWinApi::ADDRINFOA hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    // Numbers only: a host or service name makes getaddrinfo fail rather than start a lookup.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    ZRWinApi::ADDRINFOA* found = nullptr;
    if (sockets.getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
    // An answer larger than sockaddr_storage is refused; the result list is freed in both cases.
    const bool fits = found->ai_addrlen <= sizeof address;
    if (fits) {
        std::memcpy(&address, found->ai_addr, found->ai_addrlen);
        length = static_cast<int>(found->ai_addrlen);
    }
    sockets.freeaddrinfo(found);
    return fits;
}
}  // namespace

// Open, read and write time-outs all start at 30000 ms.
CIONetwork::CIONetwork() : CIOCommon(30000, 30000, 30000) {}

CIONetwork::~CIONetwork()
{
    // Closes any socket still open, whatever the session count.
    CIONetwork::Cleanup();
}

IDeviceConnection* CIONetwork::Clone(bool secure)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIONetwork::Clone");
    IDeviceConnection* clone = CIOFactory::CreateNetworkConnection(secure);
    if (!clone) return nullptr;
    // The clone gets the same target: a device-bound connection re-initializes from the device and
    // the kept function types, an address-bound one from AddressText. Because Init is virtual, a
    // secure clone applies its own port rules to that text.
    HRESULT hr = m_device ? clone->Initialize(m_device, m_functionTypes) : clone->Initialize(AddressText().c_str());
    if (hr != S_OK) {
        // Deleted directly, because the clone holds no reference yet.
        delete dynamic_cast<CIONetwork*>(clone);
        return nullptr;
    }
    clone->AddRef();
    return clone;
}

HRESULT CIONetwork::Initialize(const wchar_t*, ZRUtils::IProgress*)
{
    return S_OK;
}

HRESULT CIONetwork::Initialize(ZRDeviceManager::IDevice* device, const std::vector<DWORD>& functionTypes)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIONetwork::Initialize");
    if (!device) return zrLog.SetResult(IOError_Fail);
    ZRDeviceManager::INetworkDevice* network = nullptr;
    if (device->QueryNetworkDevice(&network) != S_OK || !network) return zrLog.SetResult(IOError_Fail);
    // Only function types the network device actually has are kept, in the given order; the last
    // one found gives the address.
    m_functionTypes.clear();
    ZRDeviceManager::IDeviceFunction* last = nullptr;
    for (DWORD type : functionTypes) {
        ZRDeviceManager::IDeviceFunction* function = nullptr;
        if (network->GetFunction(type, &function) == S_OK && function) {
            m_functionTypes.push_back(type);
            last = function;
        }
    }
    if (m_functionTypes.empty() || !last) return zrLog.SetResult(IOError_Fail);
    m_device = network;
    std::wstring host, port;
    // If the address does not split, host and port keep their earlier values, while the service
    // address is still replaced.
    if (ZRUtils::SplitHostPort(last->GetAddress(), host, port)) {
        m_host = host;
        m_port = port;
    }
    m_serviceAddress = last->GetAddress();
    // Default port when none is given: 443 for a secure device, 8080 otherwise.
    if (m_port.empty()) m_port = network->IsSecure() ? L"443" : L"8080";
    return S_OK;
}

HRESULT CIONetwork::Initialize(const wchar_t* address)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIONetwork::Initialize");
    // Forgetting the device makes later opens use this address, with no rediscovery or IP refresh.
    m_device = nullptr;
    return zrLog.SetResult(Init(address));
}

HRESULT CIONetwork::Init(const wchar_t* address)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIONetwork::Init");
    if (!address || !*address) return zrLog.SetResult(IOError_Fail);
    // An open socket is closed before the target changes; Cleanup is virtual, so a subclass closes
    // its own channel.
    if (HasHandle()) Cleanup();
    std::wstring host, port;
    if (!ZRUtils::SplitHostPort(address, host, port)) return zrLog.SetResult(IOError_Fail);
    m_host = host;
    m_port = port;
    m_serviceAddress = address;
    if (m_port.empty()) m_port = L"8080";
    // Only an IPv6 literal switches the family; any other host text counts as IPv4.
    m_family = ZRUtils::IsIPv6Literal(m_host) ? FamilyIPv6 : FamilyIPv4;
    return S_OK;
}

bool CIONetwork::SupportsNavigate()
{
    return false;
}

HRESULT CIONetwork::Navigate(IHTTPNavigateParams*, IHTTPClient*, ZRUtils::IProgress*)
{
    return IOError_Fail;
}

DeviceConnectionType CIONetwork::GetConnectionType()
{
    return DeviceConnectionType_Network;
}
const wchar_t* CIONetwork::GetAddress()
{
    return m_host.empty() ? nullptr : m_host.c_str();
}
const wchar_t* CIONetwork::GetPort()
{
    return m_port.empty() ? nullptr : m_port.c_str();
}
void CIONetwork::SetPort(const wchar_t* port)
{
    m_port = port ? port : L"";
}
const wchar_t* CIONetwork::GetServiceAddress()
{
    return m_serviceAddress.empty() ? nullptr : m_serviceAddress.c_str();
}

std::wstring CIONetwork::AddressText() const
{
    // The brackets keep the colons of an IPv6 host apart from the port's colon.
    return m_family == FamilyIPv6 ? L"[" + m_host + L"]:" + m_port : m_host + L":" + m_port;
}

HRESULT CIONetwork::RefreshAddress(ZRUtils::IProgress* progress)
{
    // With rediscovery on, the device is refreshed and its functions are re-read. Otherwise the
    // device's current IP address is re-applied, and a failing Init is ignored. Without a device
    // nothing changes and the result is S_OK.
    if (m_device && m_device->GetRediscoveryEnabled()) return RediscoverDevice(progress);
    if (m_device) Init(m_device->GetIPAddress().c_str());  // keeps host and port when it fails
    return S_OK;
}

HRESULT CIONetwork::Open(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIONetwork::Open");
    // The open lock keeps Open, Close and Cleanup from changing the handle and the session count
    // at the same time.
    std::lock_guard<std::recursive_mutex> guard(m_openLock);
    // Three progress steps follow: after the address refresh, after the socket set-up, and after
    // the connect.
    ZRUtils::CProgressAggregator aggregator(progress, 3);

    if (HasHandle()) {
        ZR_LOG(LOG_DEBUG, L"Open called and socket is already valid");
        // An existing socket whose peer has not closed is shared: the session count grows and
        // nothing reconnects.
        if (IsOpen()) {
            ++m_sessionCount;
            return S_OK;
        }
        ZR_LOG(LOG_DEBUG, L"CIONetwork::Open: socket has been closed, ready for Cleanup()");
        // Cleanup zeroes the count while it closes the dead socket, and restoring it keeps earlier
        // sessions counted. E.g. two sessions on a socket the peer closed: Cleanup closes it, the
        // count goes back to 2, and a successful reconnect makes it 3.
        LONG sessions = m_sessionCount;
        Cleanup();
        m_sessionCount = sessions;
    }

    HRESULT hr = RefreshAddress(&aggregator);
    if (hr != S_OK) {
        Cleanup();
        return zrLog.SetResult(hr);
    }
    if (m_host.empty()) {
        ZR_LOG(LOG_ERROR, L"FAIL: rediscovery success but no address");
        return zrLog.SetResult(IOError_Fail);
    }
    if (!aggregator.Step(0)) {
        ZR_LOG(LOG_ERROR, L"ABORT: rediscovery success but LocalProgress.Step is false");
        return zrLog.SetResult(IOError_Cancelled);
    }
    m_started = true;  // no socket library start-up on Linux

    ZR_LOG(LOG_DEBUG, L"Still don't have socket, calling WSASocket to create local socket");
    ZRWinApi::IWinSockApi& sockets = *ZRWinApi::g_pWinSockApi;
    const int family = m_family == FamilyIPv6 ? AF_INET6 : AF_INET;
    // Non-blocking, so the connect below returns at once and the wait is done by polling. The
    // socket stays in `owned` until a connect succeeds and it moves into the I/O handle.
    ZRWinApi::CUniqueSocket owned(
        sockets.WSASocketW(family, SOCK_STREAM | SOCK_NONBLOCK, IPPROTO_TCP, nullptr, 0, 0));
    const ZRWinApi::SOCKET s = owned.Get();
    if (!owned.IsValid()) {
        ZR_LOG(LOG_ERROR, L"Failed to create socket");
        return zrLog.SetResult(IOError_Fail);
    }
    int size = ReceiveBufferSize;
    if (sockets.setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size) != 0) {
        ZR_LOG(LOG_ERROR, L"setsockopt failed");
        return zrLog.SetResult(IOError_Fail);
    }
    if (!aggregator.Step(0)) {
        ZR_LOG(LOG_ERROR, L"ABORT: WSAEventSelect success but LocalProgress.Step is false");
        return zrLog.SetResult(IOError_Cancelled);
    }

    std::wstring text = AddressText();
    int outcome = 0;
    sockaddr_storage address;
    int addressLength = 0;
    // An unparsable address leaves outcome at -1, which ends as IOError_Fail below; the error
    // number in the trace is fixed, not read from the stack.
    if (!NumericAddress(sockets, family, m_host, m_port, address, addressLength)) {
        outcome = -1;
        ZR_LOG(LOG_ERROR, L"WSAStringToAddressW(%s) failed with err = %d", text.c_str(), ZRWinApi::WSAEINVAL);
    } else {
        int rc = sockets.WSAConnect(s, reinterpret_cast<const sockaddr*>(&address), addressLength, nullptr, nullptr,
                                    nullptr, nullptr);
        // A zero return means connected at once, so outcome stays 0. WSAEWOULDBLOCK means the
        // connect is in progress; any other error becomes the outcome.
        if (rc != 0) {
            outcome = sockets.WSAGetLastError();
            ZR_LOG(LOG_DEBUG, L"WSAConnect returned err = %d", outcome);
            if (outcome == ZRWinApi::WSAEWOULDBLOCK) {
                // In slices of the read wait interval, between which the
                // caller may end a connect the printer leaves unanswered.
                ZRWinApi::WSAPOLLFD pfd{s, POLLOUT, 0};
                ZRUtils::CTickCountHelper timer(m_openTimeout);
                int ready = 0;
                bool goOn = true;
                do {
                    // E.g. with an open time-out of 30000 ms and an interval of 1000 ms, there are
                    // up to 30 one-second polls, the last one shortened to the time left. The cap
                    // keeps the value within the int that WSAPoll takes.
                    const DWORD slice = std::min<DWORD>(m_readWaitInterval, timer.GetTimeLeft());
                    ready = sockets.WSAPoll(&pfd, 1, static_cast<int>(std::min<DWORD>(slice, 0x7FFFFFFF)));
                    // An interrupted poll counts as nothing ready, so the loop waits again.
                    if (ready < 0 && sockets.WSAGetLastError() == ZRWinApi::WSAEINTR) ready = 0;
                    // Only between empty polls may the progress end the wait; a false Update
                    // leaves ready at 0.
                    if (ready == 0) goOn = aggregator.Update(0);
                } while (ready == 0 && goOn && !timer.IsPeriodElapsed());
                // A writable socket gives 0, and its SO_ERROR then becomes the outcome (0 means
                // connected, anything else is the connect's error). No readiness by the deadline,
                // or a wait the caller ended, gives 258; a poll error gives -1.
                int wait = ready > 0 ? 0 : (ready == 0 ? Outcome_WaitTimeout : -1);
                ZR_LOG(LOG_DEBUG, L"WaitForSingleObject returned %d", wait);
                outcome = wait;
                if (wait == 0) {
                    int error = 0;
                    int length = sizeof error;
                    outcome =
                        sockets.getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0
                            ? error
                            : -1;
                }
            }
        }
    }

    // Checked before the outcome, so a cancellation wins over both a successful and a failed
    // connect.
    if (!aggregator.Step(0)) {
        ZR_LOG(LOG_ERROR, L"ABORT2: LocalProgess.Step is false");
        return zrLog.SetResult(IOError_Cancelled);
    }
    if (outcome == 0) {
        ZR_LOG(LOG_DEBUG, L"WSAConnect succeeded");
        // The socket now belongs to the handle; write-only mode is passed on before the session is
        // counted.
        m_hIO = MakeSocketIOHandle(std::move(owned));
        if (m_writeOnly) m_hIO->SetWriteOnly();
        ++m_sessionCount;
        return S_OK;
    }
    // Both the poll deadline and the stack's own connect time-out give IOError_Timeout; any other
    // outcome, -1 included, gives IOError_Fail.
    if (outcome == Outcome_WaitTimeout || outcome == ZRWinApi::WSAETIMEDOUT) {
        ZR_LOG(LOG_ERROR, L"TIMEOUT: WSA_WAIT_TIMEOUT or WSAETIMEDOUT during connect attempt");
        return zrLog.SetResult(IOError_Timeout);
    }
    ZR_LOG(LOG_ERROR, L"FAIL: Other failure %d occurred during connect attempt", outcome);
    return zrLog.SetResult(IOError_Fail);
}

bool CIONetwork::IsOpen()
{
    if (!HasHandle()) return false;
    // A socket the peer closed reads as not open, which makes Open replace it.
    if (m_hIO->IsPeerClosed()) {
        ZR_LOG_NOSCOPE(LOG_DEBUG, L"WSAEnumNetworkEvents indicates FD_CLOSE occurred (%d)", 0);
        return false;
    }
    return true;
}

HRESULT CIONetwork::Close()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIONetwork::Close");
    std::lock_guard<std::recursive_mutex> guard(m_openLock);
    if (!HasHandle()) return S_OK;
    // A handle with no counted session is treated as one session, so this Close still shuts it
    // down.
    if (m_sessionCount < 1) {
        ZR_LOG(LOG_DEBUG, L"CIONetowrk::Close entered with valid m_hIO handle, but m_lSessionCount = %d",
               m_sessionCount);
        m_sessionCount = 1;
    }
    // Only the last session shuts the stream down. The end progress goes to the handle first, and
    // the shutdown waits up to the write time-out.
    if (--m_sessionCount == 0) {
        ZR_LOG(LOG_DEBUG, L"CIONetwork::Close: shutting down socket");
        m_hIO->SetEndProgress(m_endProgress);
        const EndOfStream end = m_hIO->Shutdown(m_writeTimeout);
        // Only a write-only connection reports how the stream ended. Otherwise the end is traced
        // only when it is neither in order nor cut, and Close answers S_OK.
        const HRESULT result = m_writeOnly ? TraceEnd(end) : S_OK;
        if (!m_writeOnly && end.how != EndOfStream::How::InOrder && end.how != EndOfStream::How::Cut)
            ZR_LOG(LOG_DEBUG, L"shutdown socket failed with error = %d", ZRWinApi::g_pWinSockApi->WSAGetLastError());
        // The handle is dropped whatever the end was, so the next Open connects anew.
        m_hIO.reset();
        // A failed result is also recorded on the log scope; any other result returns unchanged.
        if (FAILED(result)) return zrLog.SetResult(result);
        return result;
    }
    return S_OK;
}

// What the trace says of the end of a written stream, and what Close answers.
HRESULT CIONetwork::TraceEnd(const EndOfStream& end) const
{
    const auto left = static_cast<unsigned long long>(end.left);
    // An end acknowledged in full, or cut on request, counts as success. A reset after the whole
    // stream was sent or acknowledged gives IOResult_EndNotConfirmed. A reset before that, a
    // stall, an ended wait or a failure gives IOError_Fail.
    switch (end.how) {
    case EndOfStream::How::InOrder:
        ZR_LOG_NOSCOPE(LOG_DEBUG, L"The peer acknowledged every byte; the stream ended in order");
        return S_OK;
    case EndOfStream::How::ResetAfterEnd:
        ZR_LOG_NOSCOPE(LOG_ERROR,
                       L"The peer reset the connection after the whole stream and its end went out (%llu bytes not "
                       L"acknowledged): sent, not confirmed",
                       left);
        return IOResult_EndNotConfirmed;
    case EndOfStream::How::ResetAfterAcknowledged:
        ZR_LOG_NOSCOPE(LOG_ERROR,
                       L"The peer reset the connection after it acknowledged every byte (the stream's end "
                       L"may not have gone out): sent, not confirmed");
        return IOResult_EndNotConfirmed;
    case EndOfStream::How::Reset:
        ZR_LOG_NOSCOPE(LOG_ERROR,
                       L"The peer reset the connection before the whole stream and its end went out (%llu bytes not "
                       L"acknowledged)",
                       left);
        return IOError_Fail;
    case EndOfStream::How::Cut:
        // Abort asked for this end: the cut itself succeeded.
        ZR_LOG_NOSCOPE(
            LOG_ERROR,
            L"The transfer was cut before its end with %llu bytes not acknowledged; the connection is reset", left);
        return S_OK;
    case EndOfStream::How::Stalled:
        ZR_LOG_NOSCOPE(LOG_ERROR,
                       L"The peer took nothing for %lu ms with %llu bytes not acknowledged; the connection is reset",
                       m_writeTimeout, left);
        return IOError_Fail;
    case EndOfStream::How::OutOfTime:
        ZR_LOG_NOSCOPE(LOG_ERROR,
                       L"The transfer's bound or a stop ended the wait with %llu bytes not acknowledged; the "
                       L"connection is reset",
                       left);
        return IOError_Fail;
    // A failed end falls through to the trace below, which logs the socket error.
    case EndOfStream::How::Failed: break;
    }
    ZR_LOG_NOSCOPE(LOG_ERROR, L"The end of the stream could not be sent (error %d); the connection is reset",
                   ZRWinApi::g_pWinSockApi->WSAGetLastError());
    return IOError_Fail;
}

void CIONetwork::Cleanup()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIONetwork::Cleanup");
    std::lock_guard<std::recursive_mutex> guard(m_openLock);
    if (HasHandle()) {
        // With the count at 0, Close treats the handle as one session and shuts the socket down at
        // once.
        m_sessionCount = 0;
        Close();
    }
}

HRESULT CIONetwork::RediscoverDevice(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIONetwork::RediscoverDevice");
    if (!m_device) return zrLog.SetResult(IOError_Fail);
    HRESULT refresh = m_device->Refresh(progress);
    if (refresh != S_OK) {
        ZR_LOG(LOG_ERROR, L"Failed to rediscover device");
        // A failed refresh is mapped from a device-manager result to an I/O result.
        return zrLog.SetResult(MapDeviceManagerError(refresh));
    }
    // Function types are tried in the order Initialize kept them, and the first address Init
    // accepts wins. Init is virtual, so a secure subclass's port rules apply here.
    for (DWORD type : m_functionTypes) {
        ZRDeviceManager::IDeviceFunction* function = nullptr;
        if (m_device->GetFunction(type, &function) != S_OK || !function) continue;
        if (Init(function->GetAddress().c_str()) == S_OK) return S_OK;
        ZR_LOG(LOG_ERROR, L"Failed to initialize connection with device service address (%s)",
               function->GetAddress().c_str());
    }
    return zrLog.SetResult(IOError_Fail);
}

}  // namespace ZRIOStack
