// The test page: the program's metafile page played into a device context of
// a printer of the operating system's spooler, then the spooler job followed
// until it is printed (at most 60 s, polled every 500 ms).
#pragma once

#include "devicemodel/ConfigJobInterfaces.h"

namespace ZRDeviceModel {

class CTestPage : public ITestPage, public IDisposableImpl {
public:
    CTestPage() = default;
    ~CTestPage() override = default;

    // E_FAIL when the program carries no "EMFDATA" resource `resourceId`;
    // the spooler's or the device context's error as HRESULT; 0x83E8FFF5
    // when the job is not printed in time; 0x83E8FFFE when stopped.
    HRESULT PrintEMFPage(const std::wstring& printerName, WORD resourceId, ZRUtils::IProgress* progress) override;

protected:
    virtual HRESULT SendEMF(const std::wstring& printerName, const BYTE* emf, DWORD size,
                            ZRUtils::IProgress* progress, const std::wstring& documentName);

private:
    // `unconfirmed`: the spooler could not tell whether the job was let go
    // (it may print); what the polls learn decides.
    HRESULT WaitForJob(HANDLE printer, DWORD jobId, ZRUtils::CProgressAggregator& steps, HRESULT hr,
                       bool unconfirmed);
};

}  // namespace ZRDeviceModel
