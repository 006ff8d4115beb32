// Whole printer documents through the data adaptors, the way a query reads
// them: the document cache asks the file cache for the text, a factory
// parses it and the adaptor maps what it finds. The first input byte picks
// the document (product configuration, product status, manifest) and, for
// the configuration, which of its readings; the rest is the text the printer
// sent. Malformed values are expected outcomes
// (error codes); a crash, a sanitizer report or an exception is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devicemodel/common/KovrXmlDocumentFactories.h"
#include "devicemodel/common/ManifestDataAdaptorHelper.h"
#include "devicemodel/common/ProductConfigDynDataAdaptorHelper.h"
#include "devicemodel/common/ProductStatusDynDataAdaptorHelper.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "devicemodel/common/XmlDocumentCache.h"

namespace {

using namespace ZRDeviceModel;

const wchar_t* const kConfigType = L"kovr:qmKovrProductConfigDyn";
const wchar_t* const kStatusType = L"kovr:qmKovrProductStatusDyn";
const wchar_t* const kManifestType = L"kovr:qmKovrIoMgmt";

// Hands out the current input as the text of whatever is asked for: the
// adaptors' reading is fuzzed, not the disk.
class CInputFileCache : public IDisposableImpl, public IXmlFileCache {
public:
    std::string text;

    void RootPath(const std::wstring&) override {}
    std::wstring RootPath() override { return {}; }
    HRESULT Initialize(const std::wstring&, const std::wstring&, ZRIOStack::IDeviceConnection*,
                       ZRIOStack::IHTTPClient*) override
    {
        return S_OK;
    }
    HRESULT Terminate() override { return S_OK; }
    HRESULT OpenSession(ZRUtils::IProgress*, ULONG) override { return S_OK; }
    HRESULT CloseSession() override { return S_OK; }
    HRESULT GetStringForUri(const std::wstring&, bool, std::wstring&, std::string& content, XmlFileTimes&,
                            ZRUtils::IProgress*) override
    {
        content = text;
        return S_OK;
    }
    HRESULT PurgeCache() override { return S_OK; }
    HRESULT PurgeFile(const std::wstring&) override { return S_OK; }
};

struct Road {
    Road()
    {
        fileCache->SetNoAutoDelete(true);
        auto* factories = new CXmlDocumentFactoryAggregator();
        factories->AddRef();
        factories->RegisterXsdFactory(NewKovrXsdFactory(ResourceTypes::ProductConfigDyn.Name()));
        factories->RegisterXsdFactory(NewKovrXsdFactory(ResourceTypes::ProductStatusDyn.Name()));
        factories->RegisterXsdFactory(NewKovrManifestFactory(kManifestType));
        cache = new CXmlDocumentCache(factories, fileCache);
        cache->AddRef();
        factories->Release();
        cache->RegisterResource(kConfigType, L"/DevMgmt/ProductConfigDyn.xml", 0, L"");
        cache->RegisterResource(kStatusType, L"/DevMgmt/ProductStatusDyn.xml", 0, L"");
        cache->RegisterResource(kManifestType, L"/IoMgmt/Manifest.xml", 0, L"1");
    }
    CInputFileCache* fileCache = new CInputFileCache();
    CXmlDocumentCache* cache = nullptr;
};

// Every getter fetches and parses the document again, as it does for its
// callers: one getter per input keeps an input to one parse.
void ReadConfig(IXmlDocumentCache* cache, unsigned which)
{
    CProductConfigDynDataAdaptorHelper helper(cache);
    LONG code = 0;
    std::wstring name;
    switch (which % 8) {
    case 0: {
        ProductInformation info;
        (void)helper.GetProductInfo(info, nullptr);
        break;
    }
    case 1: {
        std::vector<std::uint8_t> id;
        (void)helper.GetFirmwareDownloadId(id, nullptr);
        break;
    }
    case 2: {
        RegionResetInfo region;
        (void)helper.GetRegionResetInfo(region, nullptr);
        break;
    }
    case 3: {
        ProductSettingsInfo settings;
        (void)helper.GetProductSettings(settings, nullptr);
        break;
    }
    case 4: (void)helper.GetAutoOff(code, nullptr); break;
    case 5: (void)helper.GetCountryAndRegionName(code, name, nullptr); break;
    case 6: (void)helper.GetDeviceLanguage(name, nullptr); break;
    default: (void)helper.GetOobePhase(code, nullptr); break;
    }
}

void ReadStatus(IXmlDocumentCache* cache)
{
    CProductStatusDynDataAdaptorHelper helper(cache);
    std::vector<DeviceStatus> statuses;
    AlertTable alerts;
    (void)helper.GetStatusAndAlerts(statuses, alerts, nullptr);
}

void ReadManifest(IXmlDocumentCache* cache)
{
    CManifestDataAdaptorHelper helper(cache);
    CManifestInformation info;
    (void)helper.ParseManifest(kManifestType, &info, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static Road road;
    road.fileCache->text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: ReadConfig(road.cache, data[0] / 3u); break;
    case 1: ReadStatus(road.cache); break;
    default: ReadManifest(road.cache); break;
    }
    return 0;
}
