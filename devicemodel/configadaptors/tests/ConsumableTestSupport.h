// The document road of the consumable helper tests: a scripted printer
// behind a real document cache with the configuration factories.
#pragma once

#include <string>

#include "DocumentTestSupport.h"
#include "devicemodel/configadaptors/ConfigXmlDocumentFactories.h"

namespace ZRDeviceModelTest {

// Paths the scripted printer serves its documents at.
inline const std::wstring kCapPath = L"/DevMgmt/ConsumableConfigCap.xml";
inline const std::wstring kDynPath = L"/DevMgmt/ConsumableConfigDyn.xml";
inline const std::wstring kShopPath = L"/DevMgmt/ShopForSupplies.xml";
inline const std::wstring kUsagePath = L"/DevMgmt/ProductUsageDyn.xml";
inline const std::wstring kPrintCapPath = L"/DevMgmt/InternalPrintCap.xml";

struct CConsumableRoad : CDocumentRoad {
    CConsumableRoad()
    {
        using namespace ZRDeviceModel;
        IXsdFactory* all[] = {NewConfigXsdFactory(L"kovr:qmKovrConsumableConfigCap"),
                              NewConfigXsdFactory(L"kovr:qmKovrConsumableConfigDyn"),
                              NewConfigXsdFactory(L"kovr:qmKovrShopForSupplies"),
                              NewConfigXsdFactory(L"kovr:qmKovrProductUsageDyn")};
        for (IXsdFactory* factory : all) factories->RegisterXsdFactory(factory);
        cache->RegisterResource(L"kovr:qmKovrConsumableConfigCap", kCapPath, 0, L"");
        cache->RegisterResource(L"kovr:qmKovrConsumableConfigDyn", kDynPath, 0, L"");
        cache->RegisterResource(L"kovr:qmKovrShopForSupplies", kShopPath, 0, L"");
        cache->RegisterResource(L"kovr:qmKovrProductUsageDyn", kUsagePath, 0, L"");
    }

    // Serves `xml` ({prefix} namespaces of the configuration set) at `path`.
    void Serve(const std::wstring& path, const std::string& xml) { client.Script(path, {{200, Config(xml), {}}}); }
};

// A ConsumableConfigDyn document around `body`.
inline std::string Dyn(const std::string& body)
{
    return "<c:ConsumableConfigDyn xmlns:c=\"{ccdyn}\" xmlns:dd=\"{dd}\" xmlns:dd2=\"{dd2}\">" + body +
           "</c:ConsumableConfigDyn>";
}

}  // namespace ZRDeviceModelTest
