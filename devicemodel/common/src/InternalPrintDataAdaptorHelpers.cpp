/*
 * Builds and reads internal-print documents, translating between integer job-type codes and the
 * JobType literals of the schema's enumeration. CInternalPrintDynDataAdaptorHelper uses its
 * factory to create a fresh InternalPrintDyn document holding one JobType element. It can also map
 * a capability JobType element back to a code. CInternalPrintCapDataAdaptorHelper reads the cached
 * InternalPrintCap document and collects the codes of the job types the device manages. Both
 * helpers report failures as HRESULTs and turn binding exceptions into device-model error codes
 * instead of letting them escape.
 */
#include "devicemodel/common/InternalPrintDataAdaptorHelpers.h"

#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/ResourceTypeRegistry.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

using ZRKovrXml::CZRKovrXml;

// The mapper pairs each JobType enumeration literal with its position, JobType_Count entries in
// all, and serves both directions of the job-type translation in this class.
CInternalPrintDynDataAdaptorHelper::CInternalPrintDynDataAdaptorHelper(IXmlDocumentFactory* factory)
    : m_jobTypes(ZRKovrXml::ipdyn::CJobTypeType::GetEnumerationValues(), JobType_Count)
{
    m_factory.Assign(factory);
}

CInternalPrintDynDataAdaptorHelper::~CInternalPrintDynDataAdaptorHelper() = default;

// On success *out holds an added reference that the caller must release; on every failure after
// the pointer check it stays null.
HRESULT CInternalPrintDynDataAdaptorHelper::GetInternalPrintCmd(IXmlDocument** out, int jobType)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CInternalPrintDynDataAdaptorHelper::GetInternalPrintCmd");
    if (out == nullptr) return zrLog.SetResult(E_POINTER);
    *out = nullptr;
    if (!m_factory) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    HRESULT hr = m_factory->CreateEmptyDocument(ResourceTypes::InternalPrintDyn.Name(), &document);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    try {
        const auto kovr = IXmlDocument::GetDocument<CZRKovrXml>(document.get());
        const auto root =
            kovr.InternalPrintDyn.exists() ? kovr.InternalPrintDyn.first() : kovr.InternalPrintDyn.append();
        std::wstring literal;
        // A code with no literal in the mapper is rejected before any JobType element is added.
        if (FAILED(EnumToString(jobType, m_jobTypes, literal))) return zrLog.SetResult(E_INVALIDARG);
        root.JobType.append().SetValue(literal);
    } catch (const CXmlNotAccessibleException& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught an CXmlNotAccessibleException on %S", e.what());
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    } catch (const std::exception& e) {
        // A binding failure must not end the job's caller.
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while building the print command", e.what());
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    }
    *out = document.get();
    (*out)->AddRef();
    return zrLog.SetResult(S_OK);
}

HRESULT CInternalPrintDynDataAdaptorHelper::MapCapabilitiesPage(const ZRKovrXml::ipdyn::CJobTypeType& element,
                                                                int& jobType)
{
    // Preset so that every failure path leaves the caller with JobType_Unknown.
    jobType = JobType_Unknown;
    LONG code = 0;
    try {
        if (FAILED(StringToEnum(m_jobTypes, element.GetValue(), code))) return E_INVALIDARG;
    } catch (const std::exception&) {
        return E_INVALIDARG;
    }
    jobType = static_cast<int>(code);
    return S_OK;
}

CInternalPrintCapDataAdaptorHelper::CInternalPrintCapDataAdaptorHelper(IXmlDocumentCache* cache)
{
    m_cache.Assign(cache);
}

CInternalPrintCapDataAdaptorHelper::~CInternalPrintCapDataAdaptorHelper() = default;

HRESULT CInternalPrintCapDataAdaptorHelper::GetSupportedFrontPanelPages(SupportedPageSet& pages,
                                                                        ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CInternalPrintCapDataAdaptorHelper::GetSupportedFrontPanelPages");
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    HRESULT hr = m_cache->GetDocument(ResourceTypes::InternalPrintCap.Name(), &document, progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    try {
        const CEnumerationMapper jobTypes(ZRKovrXml::ipdyn::CJobTypeType::GetEnumerationValues(), JobType_Count);
        const auto kovr = IXmlDocument::GetDocument<CZRKovrXml>(document.get());
        // If either the root or DeviceManagedJobTypes is absent, the set is left as it was and the
        // call still succeeds.
        if (kovr.InternalPrintCap.exists() && kovr.InternalPrintCap.first().DeviceManagedJobTypes.exists()) {
            const auto types = kovr.InternalPrintCap.first().DeviceManagedJobTypes.first();
            for (auto it = types.JobType.all(); !it.atEnd(); it.next()) {
                LONG code = 0;
                // Literals the mapper doesn't know are skipped. pages is not cleared first, so
                // codes are added to what the caller passed, and duplicates collapse in the set.
                if (SUCCEEDED(StringToEnum(jobTypes, it.current().GetValue(), code)))
                    pages.insert(static_cast<int>(code));
            }
        }
    } catch (const std::exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while reading the front panel pages", e.what());
        // Codes inserted before the exception stay in pages.
        return zrLog.SetResult(DM_E_PARSE);
    }
    return zrLog.SetResult(S_OK);
}

}  // namespace ZRDeviceModel
