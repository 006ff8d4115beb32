/*
 * Runs one discovery search through the system's WSD API, which is loaded at run time.
 * MakeWsdApiServer builds the server only when wsdapi.dll and its create function load.
 * MainDiscoveryThreadProc starts COM and creates a provider. It attaches a notify sink held on its
 * own stack, starts a search by id, address or type, then blocks on the stop event. The sink's Add
 * and Remove turn each discovered service into a device record queued under the search's tag. Add,
 * SearchFailed and SearchComplete can set the stop event. After the wait the provider is detached,
 * and only then are the sink's flags read to choose the result.
 */
#include "wsdapi/CDiscoveryServerWSD.h"

#include "DiscoveryLog.h"
#include "discovery/CDiscoveredDevice.h"
#include "discovery/DiscoverySettings.h"
#include "messages/DiscoveryMessages.h"
#include "server/DiscoveryEngines.h"

#include "platform/utils/Ref.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IComApi.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"

#include <cstring>
#include <new>
#include <string>

ZR_LOG_SOURCE_FILE(ZRDiscovery::DiscoveryLogModule)

using ZRLogging::LOG_ERROR;
using ZRLogging::LOG_WARNING;
using ZRWinApi::g_pKernelApi;

namespace ZRDiscovery {

namespace {

// Interface ids are compared byte for byte over the whole GUID.
bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

}  // namespace

// Returns null when the library or WSDCreateDiscoveryProvider cannot be loaded, so no server
// exists without them.
std::unique_ptr<CDiscoveryServer> MakeWsdApiServer()
{
    auto server = std::make_unique<CDiscoveryServerWSD>();
    if (!server->LoadWSDLibrary()) return nullptr;
    return server;
}

// Both accepted ids yield the same pointer, with a reference added for the caller. Any other id
// clears the out pointer before E_NOINTERFACE is returned.
HRESULT CDiscoveryNotifyClient::QueryInterface(const GUID& iid, void** object)
{
    if (!object) return E_POINTER;
    if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_IWSDiscoveryProviderNotify)) {
        AddRef();
        *object = static_cast<IWSDiscoveryProviderNotify*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDiscoveryNotifyClient::AddRef()
{
    return ++m_references;
}

// Deletes at zero. The sink lives on a stack, so MainDiscoveryThreadProc holds one extra reference
// that keeps the provider's releases from ever reaching zero.
ULONG CDiscoveryNotifyClient::Release()
{
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

// Any failed getter, a null service or a missing extended body gives DiscoveryInvalidArgument. A
// missing endpoint reference is allowed and passes a null address. Only allocation failure is
// caught while the record is built and queued.
DiscoveryResult CDiscoveryNotifyClient::QueueService(IWSDiscoveredService* service, CEventQueue* queue)
{
    const wchar_t* transportAddress = nullptr;
    WSD_ENDPOINT_REFERENCE* endpoint = nullptr;
    WSDXML_ELEMENT* headerAny = nullptr;
    WSDXML_ELEMENT* bodyAny = nullptr;
    // A negative HRESULT is a failure; S_FALSE and other non-negative codes pass.
    if (!service || service->GetRemoteTransportAddress(&transportAddress) < 0 ||
        service->GetEndpointReference(&endpoint) < 0 || service->GetExtendedDiscoXML(&headerAny, &bodyAny) < 0 ||
        !bodyAny)
        return DiscoveryInvalidArgument;
    try {
        CDiscoveredDeviceWSD device(bodyAny, transportAddress, endpoint ? endpoint->Address : nullptr,
                                    GetHonourSimAddress());
        return queue->QueueEvent(&device, m_param.search.tag);
    } catch (const std::bad_alloc&) {
        return DiscoveryOutOfMemory;
    }
}

HRESULT CDiscoveryNotifyClient::Add(IWSDiscoveredService* service)
{
    // In searches by id or address, the first successfully queued device sets the stop event. A
    // search by type runs until the provider reports completion or failure, or until the event is
    // set elsewhere.
    if (QueueService(service, m_param.addQueue) == DiscoveryOk &&
        (m_param.search.kind == SearchKindById || m_param.search.kind == SearchKindByAddress))
        g_pKernelApi->SetEvent(m_param.stopEvent);  // the first device ends those searches
    return S_OK;
}

HRESULT CDiscoveryNotifyClient::Remove(IWSDiscoveredService* service)
{
    QueueService(service, m_param.removeQueue);
    return S_OK;
}

// The code is kept for MainDiscoveryThreadProc, which maps S_FALSE to DiscoveryStopped and any
// other failure to DiscoveryNetworkFailed.
HRESULT CDiscoveryNotifyClient::SearchFailed(HRESULT failure, const wchar_t*)
{
    m_failure = failure;
    m_failed = true;
    g_pKernelApi->SetEvent(m_param.stopEvent);
    return S_OK;
}

HRESULT CDiscoveryNotifyClient::SearchComplete(const wchar_t*)
{
    m_complete = true;
    g_pKernelApi->SetEvent(m_param.stopEvent);
    return S_OK;
}

CDiscoveryServerWSD::~CDiscoveryServerWSD()
{
    if (m_module) g_pKernelApi->FreeLibrary(m_module);
}

// Loads the library at most once and keeps it until the destructor. It can be called again when
// m_create is still unset.
bool CDiscoveryServerWSD::LoadWSDLibrary()
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CDiscoveryServerWSD::LoadWSDLibrary");
    if (!m_module) m_module = g_pKernelApi->LoadLibraryW(L"wsdapi.dll");
    if (!m_module) {
        ZR_LOG(LOG_ERROR, L"Unable to LoadLibrary \"wsdapi.dll\", GetLastError=(%d)",
               static_cast<int>(ZRWinApi::GetLastError()));
        return zrLog.SetReturn(false);
    }
    m_create = reinterpret_cast<WSDCreateDiscoveryProviderFn>(
        g_pKernelApi->GetProcAddress(m_module, "WSDCreateDiscoveryProvider"));
    if (!m_create) {
        ZR_LOG(LOG_ERROR, L"Unable to GetProcAddress(\"WSDCreateDiscoveryProvider\"), GetLastError=(%d)",
               static_cast<int>(ZRWinApi::GetLastError()));
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(true);
}

DiscoveryResult CDiscoveryServerWSD::MainDiscoveryThreadProc(DiscoveryProcParam& p)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServerWSD::MainDiscoveryThreadProc");
    // The sink must outlive the provider's use of it; Detach and Reset both happen before this
    // frame returns.
    CDiscoveryNotifyClient sink(p);
    sink.AddRef();  // the provider's releases never free the sink
    // The result is kept so that CoUninitialize balances only a successful start, which includes
    // S_FALSE.
    const HRESULT comResult = ZRWinApi::g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    DiscoveryResult result = DiscoveryOk;
    ZRUtils::CRef<IWSDiscoveryProvider> provider;

    // The type list of a search by type: one name in the vendor namespace.
    const std::wstring vendorNamespace = ZRUtils::Utf8ToWide(QmdNamespace());
    // A null or empty text falls back to "qmDevice". The space, name and types structures point
    // into these strings, so the strings must stay alive through the search call.
    std::wstring localName = p.search.text && *p.search.text ? p.search.text : L"qmDevice";
    WSDXML_NAMESPACE space{vendorNamespace.c_str(), L"qmd", nullptr, 0, 0};
    WSDXML_NAME name{&space, localName.data()};
    WSD_NAME_LIST types{nullptr, &name};

    if (!m_create && !LoadWSDLibrary())
        result = DiscoverySystemError;
    else {
        HRESULT hr = m_create(nullptr, provider.Out());
        if (hr < 0 || !provider) {
            ZR_LOG(LOG_ERROR, L"WSDCreateDiscoveryProvider failed with (%d)", static_cast<int>(hr));
            provider.Detach();  // a failed create hands over nothing
            result = DiscoverySystemError;
        } else {
            // A failure here is only logged, and the search goes on with the provider's default
            // family.
            hr = provider->SetAddressFamily(WSDAPI_ADDRESSFAMILY_IPV4);
            if (hr < 0)
                ZR_LOG(LOG_WARNING, L"pIWSDiscoveryProvider->SetAddressFamily returned (%d)", static_cast<int>(hr));
            hr = provider->Attach(&sink);
            if (hr < 0) {
                ZR_LOG(LOG_ERROR, L"Unable to Attach to DiscoveryProvider for Notifications (%d)",
                       static_cast<int>(hr));
                result = DiscoverySystemError;
            } else {
                const wchar_t* text = p.search.text ? p.search.text : L"";
                switch (p.search.kind) {
                case SearchKindById: hr = provider->SearchById(text, p.search.tag); break;
                case SearchKindByAddress:
                    hr = provider->SearchByAddress(
                        (std::wstring(L"http://") + text +
                         L"/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery")
                            .c_str(),
                        p.search.tag);
                    break;
                case SearchKindByType: hr = provider->SearchByType(&types, nullptr, nullptr, p.search.tag); break;
                default: hr = E_FAIL;
                }
                if (hr < 0) {
                    ZR_LOG(LOG_ERROR, L"pIWSDiscoveryProvider->Search* was either never called or returned (%d)",
                           static_cast<int>(hr));
                    result = DiscoveryNetworkFailed;
                } else if (g_pKernelApi->WaitForSingleObject(p.stopEvent, INFINITE) == WAIT_FAILED) {
                    ZR_LOG(LOG_ERROR, L"WaitForSingleObject failed!");
                    result = DiscoverySystemError;
                }
                // Runs on every path after a successful Attach, and always before the sink's flags
                // are read.
                hr = provider->Detach();
                if (hr < 0)
                    ZR_LOG(LOG_WARNING, L"pIWSDiscoveryProvider->Detach() failed with (%d)", static_cast<int>(hr));
                // A completed search stays DiscoveryOk. If the event was set without completion or
                // failure (a first device, or an outside stop), the result is DiscoveryStopped.
                if (result == DiscoveryOk) {
                    if (sink.Failed())
                        result = sink.FailureCode() == S_FALSE ? DiscoveryStopped : DiscoveryNetworkFailed;
                    else if (!sink.Complete())
                        result = DiscoveryStopped;
                }
            }
        }
    }
    provider.Reset();  // before the apartment ends
    if (comResult >= 0) ZRWinApi::g_pComApi->CoUninitialize();
    return result;
}

}  // namespace ZRDiscovery
