// The Function Discovery and PnP-X facade, reached through
// ZRWinApi::g_pFunctionDiscoveryApi: the function instances of a category,
// their property stores and their PnP-X association service. Linux has no
// such service: its implementation answers REGDB_E_CLASSNOTREG from
// CreateFunctionDiscovery, as creating the object does where the service is
// missing. Tests install a fake (testing/FakeFunctionDiscovery.h).
// Objects are shared (shared_ptr); every operation answers an HRESULT and
// leaves its out argument untouched on failure. Safe on any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);

struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid;
};

namespace ZRWinApi {

// A property's value as the lookups use it: one text, or a list of texts.
struct FunctionPropertyValue {
    bool isList = false;
    std::vector<std::wstring> texts;  // one entry when not a list
};

class IFunctionPropertyStore {
public:
    virtual ~IFunctionPropertyStore() = default;
    virtual HRESULT GetValue(const PROPERTYKEY& key, FunctionPropertyValue& value) = 0;
};

class IPnpxAssociation {
public:
    virtual ~IPnpxAssociation() = default;
    // The subcategory is null in every call this system makes.
    virtual HRESULT Associate(const wchar_t* subcategory) = 0;
    virtual HRESULT Delete(const wchar_t* subcategory) = 0;
};

class IFunctionInstance {
public:
    virtual ~IFunctionInstance() = default;
    // Opened for reading.
    virtual HRESULT OpenPropertyStore(std::shared_ptr<IFunctionPropertyStore>& store) = 0;
    // QueryService(SID_PnpXAssociation, IID_IPNPXAssociation).
    virtual HRESULT QueryAssociation(std::shared_ptr<IPnpxAssociation>& association) = 0;
};

class IFunctionInstanceCollection {
public:
    virtual ~IFunctionInstanceCollection() = default;
    virtual HRESULT GetCount(DWORD& count) = 0;
    virtual HRESULT Item(DWORD index, std::shared_ptr<IFunctionInstance>& instance) = 0;
};

class IFunctionDiscovery {
public:
    virtual ~IFunctionDiscovery() = default;
    virtual HRESULT GetInstanceCollection(const wchar_t* category, const wchar_t* subcategory,
                                          bool includeAllSubcategories,
                                          std::shared_ptr<IFunctionInstanceCollection>& collection) = 0;
};

// The sink of a Function Discovery query (IFunctionDiscoveryNotification).
constexpr DWORD QUA_ADD = 0;
constexpr DWORD QUA_REMOVE = 1;
constexpr DWORD QUA_CHANGE = 2;
constexpr DWORD FD_EVENTID_SEARCHCOMPLETE = 1000;

class IFunctionDiscoveryNotification {
public:
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT OnUpdate(DWORD action, ULONGLONG queryContext, IFunctionInstance* instance) = 0;
    virtual HRESULT OnError(HRESULT hr, ULONGLONG queryContext, const wchar_t* provider) = 0;
    virtual HRESULT OnEvent(DWORD eventId, ULONGLONG queryContext, const wchar_t* provider) = 0;

protected:
    ~IFunctionDiscoveryNotification() = default;  // released, never deleted through this interface
};

class IFunctionDiscoveryApi {
public:
    virtual ~IFunctionDiscoveryApi() = default;
    // CoCreateInstance(CLSID_FunctionDiscovery, in-process, IID_IFunctionDiscovery).
    virtual HRESULT CreateFunctionDiscovery(std::shared_ptr<IFunctionDiscovery>& discovery) = 0;
};

extern IFunctionDiscoveryApi* g_pFunctionDiscoveryApi;

}  // namespace ZRWinApi
