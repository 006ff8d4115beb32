// The device jobs the configuration service hands out through its job
// factory: internal print pages, the test page, pen cleaning and pen
// alignment.
//
// Each job belongs to one printer and is used on one thread; the caller owns
// the reference it receives and releases it when the job is done (the last
// release puts back the connection time-outs the job raised). Progress
// arguments may be null.
#pragma once

#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/utils/Disposable.h"
#include "platform/utils/Progress.h"

namespace ZRDeviceModel {

// A page the printer makes itself, followed as a printer job.
class IInternalPrintPage : public virtual IDisposable {
public:
    virtual HRESULT StartPage(ZRUtils::IProgress* progress) = 0;
    virtual HRESULT CancelPage(ZRUtils::IProgress* progress) = 0;
    // The job's state code (1 Processing ... 6 Completed, 0 unknown).
    virtual HRESULT GetJobState(LONG* state) = 0;
    // Waits until the job is Completed (`idle`) or anything else, within `maxTime` ms.
    virtual HRESULT WaitOnPage(bool idle, DWORD maxTime, ZRUtils::IProgress* progress) = 0;
    // Closes the document session the start opened.
    virtual HRESULT Finish() = 0;
    // Budget in ms for HTTP 503 retries of the start.
    virtual void SetTransientBusyWaitTime(DWORD milliseconds) = 0;

protected:
    virtual ~IInternalPrintPage() = default;
};

class IPrinterStatusReport : public IInternalPrintPage {
protected:
    ~IPrinterStatusReport() override = default;
};
class IWirelessNetworkPage : public IInternalPrintPage {
protected:
    ~IWirelessNetworkPage() override = default;
};
class IPrintQualityDiagnosticPage : public IInternalPrintPage {
protected:
    ~IPrintQualityDiagnosticPage() override = default;
};
class ILinefeedCalibrationPage : public IInternalPrintPage {
protected:
    ~ILinefeedCalibrationPage() override = default;
};
class IRibCleanPrinter : public IInternalPrintPage {
protected:
    ~IRibCleanPrinter() override = default;
};
class IDiagnosticPage : public IInternalPrintPage {
protected:
    ~IDiagnosticPage() override = default;
};

// Prints the program's test page through the operating system's spooler.
class ITestPage : public virtual IDisposable {
public:
    // `printerName`: the spooler's printer name; `resourceId`: the page's
    // "EMFDATA" resource.
    virtual HRESULT PrintEMFPage(const std::wstring& printerName, WORD resourceId, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~ITestPage() = default;
};

// Cleans the print heads with the printer's cleaning pages (levels 1-3) and
// prints the cleaning verification page.
class ICleanPens : public virtual IDisposable {
public:
    virtual HRESULT GetMaxCleanPensLevel(LONG* level) = 0;
    virtual HRESULT StartCleanPens(LONG level, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT CancelCleanPens(ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetJobState(LONG* state) = 0;
    virtual HRESULT WaitOnCleanPens(bool idle, DWORD maxTime, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT PrintCleanPensVerificationPage(ZRUtils::IProgress* progress) = 0;
    virtual HRESULT WaitOnVerificationPage(bool idle, DWORD maxTime, ZRUtils::IProgress* progress) = 0;
    virtual bool IsVerificationPageSupported() = 0;
    virtual HRESULT CancelVerificationPage(ZRUtils::IProgress* progress) = 0;
    virtual HRESULT Finish() = 0;
    virtual void SetTransientBusyWaitTime(DWORD milliseconds) = 0;

protected:
    virtual ~ICleanPens() = default;
};

// One identifier of a manual alignment pattern or choice; -1 and empty when unset.
struct CalibrationIdentifier {
    LONG Id = -1;
    LONG StringId = -1;
    std::wstring EnglishString;
};

// One manual alignment pattern with its choices and the one the user picked.
struct CalibrationPattern {
    CalibrationIdentifier Identifier;
    std::vector<CalibrationIdentifier> Choices;
    CalibrationIdentifier SelectedChoice;
};

// Pen alignment as a calibration session: manual (2), semi-automatic (3) or
// automatic (4). Operations a mode does not offer answer E_NOTIMPL.
class IPenAlignment : public virtual IDisposable {
public:
    virtual HRESULT GetPenAlignmentMode(LONG* mode) = 0;
    virtual HRESULT StartPenAlignment(ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetJobState(LONG* state) = 0;
    // The printer's calibration state (1 CalibrationRequired ... 7 CalibrationValid).
    virtual HRESULT GetCalibrationState(LONG* state, ZRUtils::IProgress* progress) = 0;
    // `calibrationWait`: follow the session's calibration state instead of its job.
    virtual HRESULT WaitOnAlignment(bool calibrationWait, DWORD maxTime, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetAlignmentOptions(std::vector<CalibrationPattern>& patterns, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT SetAligmentParameters(const std::vector<CalibrationPattern>& patterns,
                                          ZRUtils::IProgress* progress) = 0;
    virtual HRESULT ClearAlignmentOptions(std::vector<CalibrationPattern>& patterns) = 0;
    virtual HRESULT StartAlignmentScan(ZRUtils::IProgress* progress) = 0;
    virtual HRESULT CancelPenAlignment(ZRUtils::IProgress* progress) = 0;
    virtual HRESULT FindActiveSession(ZRUtils::IProgress* progress) = 0;
    virtual HRESULT FinishAlignment() = 0;

protected:
    virtual ~IPenAlignment() = default;
};

}  // namespace ZRDeviceModel
