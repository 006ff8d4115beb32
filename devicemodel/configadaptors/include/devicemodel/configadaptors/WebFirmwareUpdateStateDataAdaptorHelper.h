// Drives the printer's own web firmware update: the printer looks for,
// downloads and installs firmware itself; this helper asks it to check, opens
// a download session, follows the download and the installation, resets the
// service and switches automatic updates on or off.
//
// Built on the caller's stack for one operation over the session's document
// cache and HTTP client (one reference each, either may be null); runs on the
// caller's thread and blocks in its polls (4 s between state reads, through
// the kernel facade's Sleep). Documents are read by resource type; writes go
// to the path this printer announced for the type.
//
// Failures: 0x83E8E8F9 without the cache or client an operation needs,
// 0x83E8FFFE when the progress sink stops, 0x83E8FFF5 when the printer does
// not get on in time, 0x83E8FFF8 when a download can no longer be read at
// all; the cache's, mappers' and sender's codes pass through. Malformed
// values from the printer end a read with 0x83E8EEFF, never an exception.
#pragma once

#include <string>

#include "devicemodel/configadaptors/WebFirmwareUpdateHelperBase.h"

namespace ZRDeviceModel {

class CWebFirmwareUpdateStateDataAdaptorHelper : public CWebFirmwareUpdateHelperBase {
public:
    static constexpr const wchar_t* StateType = L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState";
    static constexpr const wchar_t* ActionType = L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateAction";
    static constexpr const wchar_t* SessionType = L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession";

    // Positions of the web service's UpdateStatus literals after the common
    // ones.
    enum Status : LONG {
        Downloading = 6,
        Idle = 7,
        InstallFailed = 8,
        InstallPreparation = 9,
        InstallReady = 10,
        InstallSuccess = 11,
        NotAvailable = 12
    };

    CWebFirmwareUpdateStateDataAdaptorHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client);
    ~CWebFirmwareUpdateStateDataAdaptorHelper() override;

    // Returns the service to idle: E_FAIL when the first read after the
    // request is not idle.
    virtual HRESULT ResetWebFWUpdateStatus(FWUpdateStateInfo& state, ZRUtils::IProgress* progress);
    // Reads one state document of `resourceType` (at the download session's
    // URL while one is followed) into `state`.
    virtual HRESULT GetCurrentWebFWUpdateStateSettings(const std::wstring& resourceType, FWUpdateStateInfo& state,
                                                       ZRUtils::IProgress* progress);

    // Asks the printer to look for an update; `state.Status` tells the answer
    // (available with Type, notAvailable, checkFailed).
    HRESULT CheckWebFWUpdateAvailability(FWUpdateStateInfo& state, ZRUtils::IProgress* progress);
    // Opens a download session; `sessionUrl` receives its path.
    HRESULT StartWebFWDownload(std::wstring& sessionUrl, ZRUtils::IProgress* progress);
    // Follows the download at `sessionUrl` until it stops downloading.
    HRESULT WaitForWebFWDownload(std::wstring sessionUrl, FWUpdateStateInfo& state, ZRUtils::IProgress* progress);
    // Polls every `pollIntervalMs` until installSuccess or installFailed, at
    // most `timeoutMs`.
    HRESULT WaitForFWUpdateInstallState(FWUpdateStateInfo& state, DWORD timeoutMs, DWORD pollIntervalMs,
                                        ZRUtils::IProgress* progress);
    HRESULT SetAutoWebFWUpdates(bool enable, ZRUtils::IProgress* progress);

protected:
    HRESULT PutXmlDocument(const std::wstring& uri, IXmlDocument* document, DWORD readTimeoutMs, DWORD writeTimeoutMs,
                           ZRUtils::IProgress* progress) override;
    HRESULT CreateWebFWDownloadSession(const std::wstring& uri, std::wstring& location, ZRUtils::IProgress* progress);
    HRESULT ConstructAutoWebFWUpdatePayload(bool enable, IXmlDocument** out);
    HRESULT ConstructWebFWUpdateActionPayload(LONG action, IXmlDocument** out);

private:
    // Follows a download that has begun; the first failure it meets.
    HRESULT FollowDownload(FWUpdateStateInfo& state, ZRUtils::CProgressAggregator& steps);
    HRESULT PutAction(LONG action, ZRUtils::IProgress* progress);

    std::wstring m_sessionUrl;
};

}  // namespace ZRDeviceModel
