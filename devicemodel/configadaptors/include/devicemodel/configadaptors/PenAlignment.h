// Pen alignment as a calibration session on the printer: a POSTed
// CalibrationState "Printing" starts a session job, later state changes are
// PUT to the session, and the session's calibration state is followed until
// the printer reports the alignment valid. The base holds the logic; the
// manual, semi-automatic and automatic modes override a few operations.
//
// One object per alignment, used on one thread. Initialize raises the
// connection's time-outs to 10000 ms until the object is destroyed; a
// document-cache session opened by a start stays open until
// FinishAlignment, a cancel, a failed start or the destructor.
#pragma once

#include <memory>
#include <string>

#include "devicemodel/ConfigJobInterfaces.h"
#include "devicemodel/common/DeviceJobBase.h"
#include "devicemodel/common/ManifestInformation.h"
#include "devicemodel/common/XsdFactory.h"
#include "devicemodel/configadaptors/CalibrationStateHelper.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceManager {
class IDevice;
}

namespace ZRDeviceModel {

enum : LONG {
    PenAlignmentMode_Manual = 2,
    PenAlignmentMode_SemiAutomatic = 3,
    PenAlignmentMode_Automatic = 4,
};

class CPenAlignmentBase : public IPenAlignment, public IDisposableImpl, public CDeviceJobBase {
public:
    explicit CPenAlignmentBase(LONG mode);
    ~CPenAlignmentBase() override;

    virtual HRESULT Initialize(ZRDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                               IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client,
                               const CManifestInformation& manifest);

    HRESULT GetPenAlignmentMode(LONG* mode) override;
    HRESULT StartPenAlignment(ZRUtils::IProgress* progress) override;
    HRESULT GetJobState(LONG* state) override;
    HRESULT GetCalibrationState(LONG* state, ZRUtils::IProgress* progress) override;
    HRESULT WaitOnAlignment(bool calibrationWait, DWORD maxTime, ZRUtils::IProgress* progress) override;
    HRESULT GetAlignmentOptions(std::vector<CalibrationPattern>& patterns, ZRUtils::IProgress* progress) override;
    HRESULT SetAligmentParameters(const std::vector<CalibrationPattern>& patterns,
                                  ZRUtils::IProgress* progress) override;
    HRESULT ClearAlignmentOptions(std::vector<CalibrationPattern>& patterns) override;
    HRESULT StartAlignmentScan(ZRUtils::IProgress* progress) override;
    HRESULT CancelPenAlignment(ZRUtils::IProgress* progress) override;
    HRESULT FindActiveSession(ZRUtils::IProgress* progress) override;
    HRESULT FinishAlignment() override;

    // What the session follows (for the owner's and the tests' eyes).
    const std::wstring& JobUrl() const noexcept { return m_jobUrl; }
    const std::wstring& SessionUri() const noexcept { return m_sessionUri; }
    bool InSession() const noexcept { return m_inSession; }

protected:
    HRESULT CallOpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs);
    // Opens the session and reads the calibration state, a step after each
    // (a stop answer gives DM_E_CANCELLED).
    HRESULT OpenSessionAndReadState(ZRUtils::CProgressAggregator& steps, LONG& state);
    void EndSession();
    HRESULT GetDeviceState(bool& idle, ZRUtils::IProgress* progress);
    void WaitForInactiveCalibrationState();
    HRESULT HandleSession(LONG state, ZRUtils::IProgress* progress);
    HRESULT BeginSession(LONG state, ZRUtils::IProgress* progress);
    HRESULT UpdateSession(LONG state, ZRUtils::IProgress* progress);
    HRESULT HandleTransactedJob(bool start, IXmlDocument* payload, const std::wstring& uri, std::wstring& location);
    HRESULT StartTransactedJob(IXmlDocument* payload, const std::wstring& uri, std::wstring& location);
    HRESULT UpdateTransactedJob(IXmlDocument* payload, const std::wstring& uri);
    // Reads the session job into the job state, calibration state and session URI.
    HRESULT ReadSessionJob(std::wstring& sessionUri);

    LONG m_mode;
    std::wstring m_sessionUri;
    bool m_inSession = false;
    LONG m_eJobState = JobState_Unknown;
    LONG m_eCalState = SCS_Unknown;
    std::unique_ptr<CConfigDataAdaptorCalibrationStateHelper> m_calibration;
    CManifestInformation m_manifest;
};

class CPenAlignmentManual : public CPenAlignmentBase {
public:
    CPenAlignmentManual() : CPenAlignmentBase(PenAlignmentMode_Manual) {}
    HRESULT CancelPenAlignment(ZRUtils::IProgress* progress) override;
    // Before any start the session is "/Calibration/Session/1".
    HRESULT GetAlignmentOptions(std::vector<CalibrationPattern>& patterns, ZRUtils::IProgress* progress) override;
    HRESULT SetAligmentParameters(const std::vector<CalibrationPattern>& patterns,
                                  ZRUtils::IProgress* progress) override;
};

class CPenAlignmentSemiAutomatic : public CPenAlignmentBase {
public:
    CPenAlignmentSemiAutomatic() : CPenAlignmentBase(PenAlignmentMode_SemiAutomatic) {}
    ~CPenAlignmentSemiAutomatic() override { EndSession(); }
    HRESULT StartPenAlignment(ZRUtils::IProgress* progress) override;
    HRESULT StartAlignmentScan(ZRUtils::IProgress* progress) override;
};

class CPenAlignmentAutomatic : public CPenAlignmentBase {
public:
    CPenAlignmentAutomatic() : CPenAlignmentBase(PenAlignmentMode_Automatic) {}
    // Waits for the session job to complete, then wants CalibrationValid.
    HRESULT WaitOnAlignment(bool idle, DWORD maxTime, ZRUtils::IProgress* progress) override;
};

}  // namespace ZRDeviceModel
