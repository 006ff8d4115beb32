// What the printer allows for its auto-off time, country or region and
// device language, from its product-configuration capability document.
// Built on the caller's stack for one call; never throws.
#pragma once

#include <list>
#include <set>
#include <string>

#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class CProductConfigCapDataAdaptorHelper {
public:
    explicit CProductConfigCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CProductConfigCapDataAdaptorHelper();
    CProductConfigCapDataAdaptorHelper(const CProductConfigCapDataAdaptorHelper&) = delete;
    CProductConfigCapDataAdaptorHelper& operator=(const CProductConfigCapDataAdaptorHelper&) = delete;

    HRESULT IsAutoOffSupported(bool& supported, ZRUtils::IProgress* progress);
    // The 1-based dd:AutoOffTime positions offered; unknown literals are left out.
    HRESULT GetSupportedIntervals(std::set<LONG>& intervals, ZRUtils::IProgress* progress);
    // Appends to the list (it is not emptied first).
    HRESULT GetSupportedCountryAndRegionNames(std::list<std::wstring>& names, ZRUtils::IProgress* progress);
    // Replaces the list when the printer offers languages.
    HRESULT GetSupportedLanguages(std::list<std::wstring>& languages, ZRUtils::IProgress* progress);

private:
    template <class Read>
    HRESULT ReadSettingsCap(ZRUtils::IProgress* progress, Read read);

    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    CEnumerationMapper m_autoOffTimes;
};

}  // namespace ZRDeviceModel
