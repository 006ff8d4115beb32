// A Function Discovery service for tests: instances with properties, an
// association service that counts its calls, and a failure per step.
//
//     ZRWinApi::CFakeFunctionDiscovery fd;
//     auto& printer = fd.AddInstance();
//     printer.properties[{kPnpxSet, 4096}] = {false, {L"urn:uuid:..."}};
//     ZRWinApi::CScopedApi<ZRWinApi::IFunctionDiscoveryApi> swap(ZRWinApi::g_pFunctionDiscoveryApi, &fd);
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "platform/winapi/IFunctionDiscoveryApi.h"

namespace ZRWinApi {

// Answers through a chain of small objects, each holding a reference back into this fake.
// Discovery gives a Collection over `instances`; its Item gives a FunctionInstance, whose store
// and association read and count on one Instance. Each step first returns its configured HRESULT
// when it is not S_OK, without making the next object. The fake must outlive every object it
// handed out.
class CFakeFunctionDiscovery : public IFunctionDiscoveryApi {
public:
    struct Instance {
        // Keys pair KeyText(fmtid) with the pid, so Set and lookups must both build them through
        // KeyText.
        std::map<std::pair<std::wstring, DWORD>, FunctionPropertyValue> properties;  // (fmtid text, pid)
        HRESULT itemResult = S_OK;
        HRESULT openStoreResult = S_OK;
        HRESULT queryAssociationResult = S_OK;
        HRESULT associateResult = S_OK;
        HRESULT deleteResult = S_OK;
        // Counted even when associateResult is a failure, since the increment comes before the
        // result is returned.
        int associateCalls = 0;
        int deleteCalls = 0;

        // Replaces any value already stored under the same key.
        void Set(const PROPERTYKEY& key, std::vector<std::wstring> texts, bool list = false)
        {
            properties[{KeyText(key.fmtid), key.pid}] = FunctionPropertyValue{list, std::move(texts)};
        }
    };

    HRESULT createResult = S_OK;
    HRESULT collectionResult = S_OK;
    // A deque keeps earlier instances where they are when AddInstance appends, so references from
    // AddInstance and from the handed-out objects stay valid.
    std::deque<Instance> instances;

    // The new instance starts with no properties and every step answering S_OK.
    Instance& AddInstance() { return instances.emplace_back(); }

    HRESULT CreateFunctionDiscovery(std::shared_ptr<IFunctionDiscovery>& discovery) override
    {
        if (createResult != S_OK) return createResult;
        // Each successful call makes a new Discovery over the same fake; on failure `discovery` is
        // left untouched.
        discovery = std::make_shared<Discovery>(*this);
        return S_OK;
    }

    // Only Data1 to Data3 and the first two bytes of Data4 go into the text. GUIDs that differ
    // only in Data4[2..7] therefore share a key. The text is 23 characters, which fits in 40.
    static std::wstring KeyText(const GUID& guid)
    {
        wchar_t text[40];
        std::swprintf(text, 40, L"%08X-%04X-%04X-%02X%02X", static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3,
                      guid.Data4[0], guid.Data4[1]);
        return text;
    }

private:
    struct Association : IPnpxAssociation {
        explicit Association(Instance& i) : instance(i) {}
        HRESULT Associate(const wchar_t*) override { return ++instance.associateCalls, instance.associateResult; }
        HRESULT Delete(const wchar_t*) override { return ++instance.deleteCalls, instance.deleteResult; }
        Instance& instance;
    };
    struct Store : IFunctionPropertyStore {
        explicit Store(Instance& i) : instance(i) {}
        HRESULT GetValue(const PROPERTYKEY& key, FunctionPropertyValue& value) override
        {
            auto it = instance.properties.find({KeyText(key.fmtid), key.pid});
            // A missing property answers E_FAIL and leaves `value` as it was.
            if (it == instance.properties.end()) return E_FAIL;
            value = it->second;
            return S_OK;
        }
        Instance& instance;
    };
    struct FunctionInstance : IFunctionInstance {
        explicit FunctionInstance(Instance& i) : instance(i) {}
        HRESULT OpenPropertyStore(std::shared_ptr<IFunctionPropertyStore>& store) override
        {
            if (instance.openStoreResult != S_OK) return instance.openStoreResult;
            store = std::make_shared<Store>(instance);
            return S_OK;
        }
        HRESULT QueryAssociation(std::shared_ptr<IPnpxAssociation>& association) override
        {
            if (instance.queryAssociationResult != S_OK) return instance.queryAssociationResult;
            association = std::make_shared<Association>(instance);
            return S_OK;
        }
        Instance& instance;
    };
    struct Collection : IFunctionInstanceCollection {
        explicit Collection(CFakeFunctionDiscovery& f) : fake(f) {}
        // Counts the instances at the time of the call, not when the collection was made.
        HRESULT GetCount(DWORD& count) override { return count = static_cast<DWORD>(fake.instances.size()), S_OK; }
        HRESULT Item(DWORD index, std::shared_ptr<IFunctionInstance>& instance) override
        {
            // An index past the end answers E_INVALIDARG before any instance's itemResult is
            // looked at.
            if (index >= fake.instances.size()) return E_INVALIDARG;
            if (fake.instances[index].itemResult != S_OK) return fake.instances[index].itemResult;
            instance = std::make_shared<FunctionInstance>(fake.instances[index]);
            return S_OK;
        }
        CFakeFunctionDiscovery& fake;
    };
    struct Discovery : IFunctionDiscovery {
        explicit Discovery(CFakeFunctionDiscovery& f) : fake(f) {}
        // The query arguments are ignored; every collection covers all instances.
        HRESULT GetInstanceCollection(const wchar_t*, const wchar_t*, bool,
                                      std::shared_ptr<IFunctionInstanceCollection>& collection) override
        {
            if (fake.collectionResult != S_OK) return fake.collectionResult;
            collection = std::make_shared<Collection>(fake);
            return S_OK;
        }
        CFakeFunctionDiscovery& fake;
    };
};

}  // namespace ZRWinApi
