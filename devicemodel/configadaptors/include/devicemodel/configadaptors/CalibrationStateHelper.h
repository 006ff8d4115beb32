// The printer's calibration documents for pen alignment: its calibration
// state, the state of a session job (the job's CalibrationStateAccess
// extension), the manual patterns offered and the ones chosen. Owned by one
// pen-alignment object and used on its thread.
#pragma once

#include <string>
#include <vector>

#include "devicemodel/ConfigJobInterfaces.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/ManifestInformation.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "devicemodel/common/XmlWildcardElements.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

// Calibration state codes (1-based literal positions, 0 unknown).
enum : LONG {
    SCS_Unknown = 0,
    SCS_CalibrationRequired = 1,
    SCS_Printing = 2,
    SCS_ScanRequested = 3,
    SCS_ParmsRequested = 4,
    SCS_ScanError = 5,
    SCS_Scanning = 6,
    SCS_CalibrationValid = 7,
};

// A printer job element with its xs:any extension element named `name`
// (prefix ignored) bound as T, searched from a child index on.
template <class T>
class CJobWithXsAnyElement : public ZRKovrXml::jobs::CJob {
public:
    CJobWithXsAnyElement(const ZRKovrXml::jobs::CJob& job, const std::wstring& name)
        : ZRKovrXml::jobs::CJob(job), m_name(WildcardSearch::LocalName(name))
    {
    }

    // 0 when an element was found (from child `startIndex` on) and bound, else E_FAIL.
    HRESULT Find(int startIndex)
    {
        m_element = T(WildcardSearch::FindByLocalName(GetNode(), startIndex, m_name));
        return m_element.GetNode() ? S_OK : E_FAIL;
    }

    // The element, bound from child 4 on when not yet; throws
    // DataSourceUnavailableException when there is none.
    T Element()
    {
        if (!m_element.GetNode() && FAILED(Find(kFirstExtensionChild))) WildcardSearch::ThrowMissing(m_name);
        return m_element;
    }

    // After JobUrl, JobCategory, JobState and JobStateUpdate.
    static constexpr int kFirstExtensionChild = 4;

private:
    std::wstring m_name;
    T m_element;
};

class CJobWithCalibrationStateAccessElement : public CJobWithXsAnyElement<ZRConfigXml::CCalibrationStateAccessType> {
public:
    explicit CJobWithCalibrationStateAccessElement(const ZRKovrXml::jobs::CJob& job)
        : CJobWithXsAnyElement(job, L"CalibrationStateAccess")
    {
    }
};

class CConfigDataAdaptorCalibrationStateHelper {
public:
    // Takes a reference on the cache and the client (either may be null).
    CConfigDataAdaptorCalibrationStateHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client,
                                             const CManifestInformation& manifest);
    virtual ~CConfigDataAdaptorCalibrationStateHelper();
    CConfigDataAdaptorCalibrationStateHelper(const CConfigDataAdaptorCalibrationStateHelper&) = delete;
    CConfigDataAdaptorCalibrationStateHelper& operator=(const CConfigDataAdaptorCalibrationStateHelper&) = delete;

    // The printer's state ("/Calibration/State"); 0 for an unknown text.
    HRESULT GetCalibrationState(LONG& state, ZRUtils::IProgress* progress);
    // The session job at `jobUrl`: its job state, its session's state and URI.
    HRESULT GetCalibrationInfo(const std::wstring& jobUrl, LONG& jobState, LONG& calibrationState,
                               std::wstring& sessionUri);
    // A CalibrationState payload; an empty text for a code outside 1..7 (E_INVALIDARG).
    HRESULT GetCalibrationStateCmd(LONG state, IXmlDocument** out);
    // Appends the patterns offered under the session.
    HRESULT GetManualSupportedPatterns(const std::wstring& sessionUri, std::vector<CalibrationPattern>& patterns,
                                       ZRUtils::IProgress* progress);
    // Writes the chosen patterns; E_INVALIDARG without sending when a pattern
    // or its chosen choice has no Id (below 1).
    HRESULT SetManualSelectedPatterns(const std::wstring& sessionUri, const std::vector<CalibrationPattern>& patterns,
                                      ZRUtils::IProgress* progress);

    HRESULT EvaluateJobState(IXmlDocument* job, LONG& jobState);
    HRESULT GetCalibrationState(IXmlDocument* job, LONG& state);
    HRESULT GetSessionURI(IXmlDocument* job, std::wstring& uri);
    HRESULT ParseIdentifier(const ZRConfigXml::CIdentifierType& element, CalibrationIdentifier& identifier);

    static ZRConfigXml::CCalibrationStateType AccessCalibrationState(IXmlDocument* document);
    static ZRConfigXml::CCalibrationStateAccessType AccessCalibrationStateAccess(IXmlDocument* job);

private:
    // The session's document URI for a pattern resource type.
    HRESULT PatternUri(const std::wstring& type, const std::wstring& sessionUri, std::wstring& uri) const;

    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_client;
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    CEnumerationMapper m_states;
    CManifestInformation m_manifest;
};

}  // namespace ZRDeviceModel
