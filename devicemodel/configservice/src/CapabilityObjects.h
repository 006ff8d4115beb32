// Capability objects over the product-configuration documents: country or
// region and language, the out-of-box state, auto-off, region reset and the
// configuration capabilities. Each holds the service's configuration data
// adaptor (one reference) and forwards to it.
#pragma once

#include "ConfigDataAdaptor.h"
#include "ConfigServiceErrors.h"
#include "devicemodel/ConfigServiceInterfaces.h"
#include "platform/logging/CLogFunction.h"

namespace ZRDeviceModel {

// The adaptor every capability object holds; 0x83E8E8F9 from an operation
// of an object that holds none.
class CAdaptorHolder {
public:
    CAdaptorHolder() = default;
    virtual ~CAdaptorHolder();
    CAdaptorHolder(const CAdaptorHolder&) = delete;
    CAdaptorHolder& operator=(const CAdaptorHolder&) = delete;

protected:
    void Keep(CConfigDataAdaptor* dataAdaptor);
    // The shape of every forwarding operation.
    template <class Call>
    HRESULT Forward(ZRLogging::CLogFunction& zrLog, Call call)
    {
        if (adaptor == nullptr) return zrLog.SetResult(ConfigError_NotInitialized);
        return zrLog.SetResult(call(*adaptor));
    }

    CConfigDataAdaptor* adaptor = nullptr;
};

class CLangCountryAndRegionInfo : public IDisposableImpl, public ILangCountryAndRegionInfo, public CAdaptorHolder {
public:
    HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    HRESULT GetSupportedCountryAndRegionNames(std::list<std::wstring>& names, ZRUtils::IProgress* progress) override;
    HRESULT GetSupportedLanguages(std::list<std::wstring>& languages, ZRUtils::IProgress* progress) override;
    HRESULT GetCountryAndRegionName(LONG& code, std::wstring& name, ZRUtils::IProgress* progress) override;
    HRESULT GetDeviceLanguage(std::wstring& language, ZRUtils::IProgress* progress) override;
    HRESULT SetCountryAndRegionName(const std::wstring& name, ZRUtils::IProgress* progress) override;
    HRESULT SetDeviceLanguage(const std::wstring& language, ZRUtils::IProgress* progress) override;
};

class CWOOBEState : public IDisposableImpl, public IWOOBEState, public CAdaptorHolder {
public:
    HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    HRESULT GetOobePhase(LONG& phase, ZRUtils::IProgress* progress) override;
    HRESULT SetWOOBEState(ZRUtils::IProgress* progress) override;
};

// Refuses to exist (0x83E8FFF6) on a printer without auto-off.
class CAutoOffSettings : public IAutoOffSettings, public IDisposableImpl, public CAdaptorHolder {
public:
    virtual HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    // Empties the set first.
    HRESULT GetSupportedIntervals(std::set<LONG>& intervals, ZRUtils::IProgress* progress) override;
    HRESULT GetAutoOff(LONG& code, ZRUtils::IProgress* progress) override;
    HRESULT SetAutoOff(LONG code, ZRUtils::IProgress* progress) override;
};

class CResetRegion : public IResetRegion, public IDisposableImpl, public CAdaptorHolder {
public:
    virtual HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    HRESULT GetRegionResetInfo(RegionResetInfo& info, ZRUtils::IProgress* progress) override;
    HRESULT ResetRegion(const std::wstring& region, ZRUtils::IProgress* progress) override;
};

// Reads each value once for the life of the object; a failed read is not
// kept, so the next call reads again.
class CConfigCapabilities : public IDisposableImpl, public IConfigCapabilities, public CAdaptorHolder {
public:
    HRESULT Initialize(ZRDeviceManager::IDevice* device, CConfigDataAdaptor* dataAdaptor);

    // Always 3.
    HRESULT GetCapabilitiesType(LONG* type) override;
    HRESULT GetPenAlignmentMode(LONG* mode, ZRUtils::IProgress* progress) override;
    HRESULT GetInternalPrintPages(std::set<int>& pages, ZRUtils::IProgress* progress) override;
    HRESULT GetFrontPanelOnlyPages(std::set<int>& pages, ZRUtils::IProgress* progress) override;

private:
    ZRDeviceManager::IDevice* device = nullptr;  // no reference
    LONG penAlignmentMode = 0;                    // 0: not read
    std::set<int> internalPrintPages;             // empty: not read
    std::set<int> frontPanelOnlyPages;
};

}  // namespace ZRDeviceModel
