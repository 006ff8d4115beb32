// The internal-print documents: the start payload of a page job and the
// page types a printer lists in its capabilities. Each helper is built on the
// caller's stack for one operation.
#pragma once

#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/InternalPrintJobTypes.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "devicemodel/common/XsdFactory.h"
#include "platform/utils/Progress.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class CInternalPrintDynDataAdaptorHelper {
public:
    // Takes a reference on the factory (may be null).
    explicit CInternalPrintDynDataAdaptorHelper(IXmlDocumentFactory* factory);
    virtual ~CInternalPrintDynDataAdaptorHelper();
    CInternalPrintDynDataAdaptorHelper(const CInternalPrintDynDataAdaptorHelper&) = delete;
    CInternalPrintDynDataAdaptorHelper& operator=(const CInternalPrintDynDataAdaptorHelper&) = delete;

    // The start payload naming `jobType`; E_INVALIDARG (out null) for a code
    // outside 1..53; 0x83E8E8EA when it cannot be built.
    HRESULT GetInternalPrintCmd(IXmlDocument** out, int jobType);
    // The code of one JobType element; E_INVALIDARG and 0 for an unknown text.
    HRESULT MapCapabilitiesPage(const ZRKovrXml::ipdyn::CJobTypeType& element, int& jobType);

private:
    ZRUtils::CRef<IXmlDocumentFactory> m_factory;
    CEnumerationMapper m_jobTypes;
};

class CInternalPrintCapDataAdaptorHelper {
public:
    // Takes a reference on the cache (may be null).
    explicit CInternalPrintCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CInternalPrintCapDataAdaptorHelper();
    CInternalPrintCapDataAdaptorHelper(const CInternalPrintCapDataAdaptorHelper&) = delete;
    CInternalPrintCapDataAdaptorHelper& operator=(const CInternalPrintCapDataAdaptorHelper&) = delete;

    // Adds the page types the printer offers on its own panel; the set is
    // not emptied first and unknown texts are skipped.
    HRESULT GetSupportedFrontPanelPages(SupportedPageSet& pages, ZRUtils::IProgress* progress);

private:
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
};

}  // namespace ZRDeviceModel
