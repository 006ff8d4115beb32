// Drives the Kovr flavour of the printer's own firmware update: resets the
// service, asks the printer to check for an update and waits for its answer,
// and brings the automatic-check and automatic-update switches to the values
// the caller wants. It starts no downloads.
//
// Built on the caller's stack for one operation over the session's document
// cache and HTTP client (one reference each, either may be null); runs on the
// caller's thread and blocks in its polls. Results as for
// CWebFirmwareUpdateStateDataAdaptorHelper; the positions in the record are
// those of this flavour's literals.
#pragma once

#include <string>

#include "devicemodel/configadaptors/WebFirmwareUpdateHelperBase.h"

namespace ZRDeviceModel {

class CWebFWUpdateKovrDataAdaptorHelper : public CWebFirmwareUpdateHelperBase {
public:
    static constexpr const wchar_t* StateType = L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState";
    static constexpr const wchar_t* ActionType = L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateAction";
    static constexpr const wchar_t* ConfigType = L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig";

    // Positions of this flavour's UpdateStatus literals after the common ones.
    enum Status : LONG {
        DownloadPreparation = 6,
        Downloading = 7,
        Idle = 8,
        InstallFailed = 9,
        InstallPreparation = 10,
        InstallReady = 11,
        InstallSuccess = 12,
        NotAvailable = 13
    };

    CWebFWUpdateKovrDataAdaptorHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client);
    ~CWebFWUpdateKovrDataAdaptorHelper() override;

    // Returns the service to idle: E_FAIL when the first read after the
    // request is not idle.
    virtual HRESULT ResetWebFWUpdateKovrStatus(FWUpdateStateInfo& state, ZRUtils::IProgress* progress);
    // Reads one state document; an unknown Type or Error text fails the read
    // after the record was filled as far as it got.
    virtual HRESULT GetCurrentWebFWUpdateKovrStateSettings(const std::wstring& resourceType, FWUpdateStateInfo& state,
                                                           ZRUtils::IProgress* progress);
    // Reads the switches; a switch the document lacks keeps the caller's
    // value; 0x83E8E8EA when it has neither.
    virtual HRESULT GetCurrentWebFWUpdateConfigSettings(const std::wstring& resourceType,
                                                        FWUpdateConfigSwitches& switches,
                                                        ZRUtils::IProgress* progress);

    // Asks the printer to look for an update and waits for the answer.
    HRESULT CheckWebFWUpdateKovrAvailability(FWUpdateStateInfo& state, ZRUtils::IProgress* progress);
    // Writes both switches when either differs from `wanted`. A switch the
    // printer's configuration lacks counts as disabled.
    HRESULT CheckAndUpdateWebFWUpdateKovrAvailability(FWUpdateConfigSwitches wanted, ZRUtils::IProgress* progress);

protected:
    HRESULT PutXmlDocument(const std::wstring& uri, IXmlDocument* document, DWORD readTimeoutMs, DWORD writeTimeoutMs,
                           ZRUtils::IProgress* progress) override;
    HRESULT ConstructWebFWUpdateKovrActionPayload(LONG action, IXmlDocument** out);
    HRESULT ConstructFWUpdateConfigKovrPayload(FWUpdateConfigSwitches switches, IXmlDocument** out);

private:
    HRESULT PutAction(LONG action, ZRUtils::IProgress* progress);
};

}  // namespace ZRDeviceModel
