#pragma once
// Our facade of the system's Web Services on Devices discovery API: the
// interfaces the WSD-API engine calls and implements. There is no such API
// on Linux; the engine loads it by module name and a test supplies a fake.

#include "discovery/WsdXml.h"

#include "platform/WinTypes.h"

namespace ZRDiscovery {

constexpr DWORD WSDAPI_ADDRESSFAMILY_IPV4 = 1;

class IUnknown {
public:
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct WSD_NAME_LIST {
    WSD_NAME_LIST* Next;
    WSDXML_NAME* Element;
};

struct WSD_URI_LIST {
    WSD_URI_LIST* Next;
    const wchar_t* Element;
};

struct WSD_ENDPOINT_REFERENCE {
    const wchar_t* Address;
    void* ReferenceProperties;
    void* ReferenceParameters;
    void* PortType;
    void* ServiceName;
    void* Any;
};

class IWSDiscoveredService : public IUnknown {
public:
    virtual HRESULT GetEndpointReference(WSD_ENDPOINT_REFERENCE** endpoint) = 0;
    virtual HRESULT GetRemoteTransportAddress(const wchar_t** address) = 0;
    // The extension elements of the discovery message's header and body.
    virtual HRESULT GetExtendedDiscoXML(WSDXML_ELEMENT** headerAny, WSDXML_ELEMENT** bodyAny) = 0;

protected:
    ~IWSDiscoveredService() = default;
};

class IWSDiscoveryProviderNotify : public IUnknown {
public:
    virtual HRESULT Add(IWSDiscoveredService* service) = 0;
    virtual HRESULT Remove(IWSDiscoveredService* service) = 0;
    virtual HRESULT SearchFailed(HRESULT failure, const wchar_t* tag) = 0;
    virtual HRESULT SearchComplete(const wchar_t* tag) = 0;

protected:
    ~IWSDiscoveryProviderNotify() = default;
};

class IWSDiscoveryProvider : public IUnknown {
public:
    virtual HRESULT SetAddressFamily(DWORD addressFamily) = 0;
    virtual HRESULT Attach(IWSDiscoveryProviderNotify* sink) = 0;
    virtual HRESULT Detach() = 0;
    virtual HRESULT SearchById(const wchar_t* id, const wchar_t* tag) = 0;
    virtual HRESULT SearchByAddress(const wchar_t* address, const wchar_t* tag) = 0;
    virtual HRESULT SearchByType(const WSD_NAME_LIST* types, const WSD_URI_LIST* scopes, const wchar_t* matchBy,
                                 const wchar_t* tag) = 0;

protected:
    ~IWSDiscoveryProvider() = default;
};

// The module's exported creation function.
using WSDCreateDiscoveryProviderFn = HRESULT (*)(void* context, IWSDiscoveryProvider** provider);

// {00000000-0000-0000-C000-000000000046}
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {73EE3CED-B6E6-4329-A546-3E8AD46563D2}
inline constexpr GUID IID_IWSDiscoveryProviderNotify = {
    0x73EE3CED, 0xB6E6, 0x4329, {0xA5, 0x46, 0x3E, 0x8A, 0xD4, 0x65, 0x63, 0xD2}};

}  // namespace ZRDiscovery
