// The update application: configuration, device list, per-device queries,
// firmware transfers and the state machine of modal windows.
//
// Threads: Main and the state machine run on the main thread; InitializeDevices
// and Pellwright on the command thread (the silent run calls them on the main
// thread); one query or worker thread per device. The device list and its
// entries are guarded by one lock: every write of an entry's status,
// selection or firmware fields and every read by the library (CopyDeviceList,
// Shutdown, Select) takes it. Entries are added and removed only while no
// query or worker runs.
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/TessfoldBoundary.h"
#include "devicemanager/IDeviceManager.h"
#include "framework/Mediator.h"
#include "platform/ResultCodes.h"
#include "platform/utils/IniFile.h"
#include "platform/utils/Progress.h"
#include "platform/winapi/UniqueHandle.h"
#include "tessfold/InstallLog.h"
#include "tessfold/TessfoldUIColleague.h"

namespace ZRDeviceModel {
class IConfigService;
}

namespace ZRTessfold {

// The process-wide module handle of the executable (null: the executable).
extern HMODULE g_hModule;

constexpr int State_Initialize = 0;
constexpr int State_MainScreen = 2;
constexpr int State_Exit = 4;

// The initialisation error of an unusable configuration.
constexpr HRESULT TessfoldError_Configuration = ZRResult::Error_InvalidConfiguration;

// A silent run in which a chosen printer was not updated, or which could not
// read its configuration (ERROR_INSTALL_FAILURE; 67 on Linux).
constexpr int ExitCode_SilentUpdateFailed = 1603;
// A run that SIGINT or SIGTERM stopped (ERROR_CANCELLED; 199 on Linux).
constexpr int ExitCode_Stopped = 1223;

// The firmware transfer's write time-out: a printer that took nothing for
// it is cut.
constexpr DWORD kFlashWriteTimeoutMs = 10000;
// A first stop cuts the transfers still under way this many write time-outs
// after it (60 s: a service manager's usual stop time-out is 90 s).
constexpr DWORD kStopCutTimeouts = 6;

// What happened to one printer of an update run, for the silent run's report.
struct FlashOutcome {
    std::wstring address;  // IP address or USB port
    std::wstring oldVersion;
    std::wstring newVersion;  // as last reported; the old one when unknown
    std::string result;
    bool updated = false;
    bool notApplicable = false;  // nothing to update it with: no failure
};

class CTessfoldMediator : public ZRBusinessLogic::CMediatorTemplate<CTessfoldUIColleague, CTessfoldMediator> {
public:
    CTessfoldMediator();
    ~CTessfoldMediator() override;

    // CMediator
    int Init() override;
    void Deinit() override;
    int Main() override;
    using CMediator::Main;
    ZRBusinessLogic::IUIFeatures* GetFeatures() override { return &m_features; }

    virtual int ShowUI(int type, ...);
    virtual int RunStateMachine();
    virtual DeviceEntry* AddNewDeviceToList();
    virtual bool Shutdown(bool force);
    virtual void SetRefresh(bool refresh);
    virtual void Select(const DeviceEntry& item);
    virtual void StartUpdate();
    virtual void CancelUpdate();
    virtual LANGID GetLangId() const { return m_language; }
    virtual const DeviceList* GetDeviceList() const { return &m_deviceList; }
    virtual const std::wstring* GetModelName() const { return &m_modelName; }
    virtual const std::wstring* GetFirmwareVersion() const { return &m_firmwareVersion; }
    virtual const std::wstring* GetUpdateFile() const { return &m_updateFile; }

    std::vector<DeviceEntry> CopyDeviceList();

    // Initialisation (command thread).
    int InitializeDevices();
    bool SetupDeviceManager();

    // Configuration and device file.
    bool InitFromFile();
    bool PopulateFirmwareDownloadIDsmapping();
    void UpdateUserSpecifiedDevices(ZRUtils::CProgressAggregator* aggregator);

    // Device finding.
    void DoLocalDiscovery(ZRUtils::IProgress* progress);
    void DoNetworkDiscovery();
    void UpdateDevicesToListCtrl(ZRUtils::IProgress* progress);
    void UpdateNewDevice(ZRDeviceManager::IDevice* device);
    HRESULT GetFriendlyName(ZRDeviceManager::IDevice* device, std::wstring& name);
    bool GetUSBPortName(const std::wstring& printerName, std::wstring& port);

    // Query.
    void SpawnKovrQueries();
    bool QueryKovr(DeviceEntry* entry);

    // Update run.
    int Pellwright();
    // A stop (SIGINT, SIGTERM: `signal`): no further transfer
    // starts, the transfers under way end whole (those still under way
    // StopCutMs() later are cut), verification waits end, the run ends with
    // ExitCode_Stopped. A windowed run, and a silent one
    // that has not begun to query its printers, says so at once on standard
    // error (and in the window) and ends by itself: at once without an
    // update under way, else when its transfers have ended (no summary to
    // confirm; standard error gets each printer's result). Any thread.
    void RequestStop(int signal);
    bool IsStopRequested() const { return m_stopRequested.load(); }
    // True once a first stop's cut of the transfers under way is due at `now`.
    bool IsStopCutDue(DWORD now) const;
    // The transfer's write time-out: kFlashWriteTimeoutMs, or the shorter one
    // TESSFOLD_FLASH_WRITE_TIMEOUT_MS names (milliseconds in digits only, 1
    // to 9999; tests), which the transfer's bound and the stop's cut follow.
    static DWORD FlashWriteTimeout();
    static DWORD StopCutMs() { return FlashWriteTimeout() * kStopCutTimeouts; }
    std::vector<FlashOutcome> GetOutcomes();
    // Writes one line per printer of the last update run to `out`; answers
    // the run's exit code (0 when every printer was updated).
    int ReportOutcomes(FILE* out);
    bool IsDeviceReady(DeviceEntry* entry);
    // How a transfer ended: not sent, sent (the printer has every byte and
    // ended in order), or sent and not confirmed (the printer reset the
    // connection once it acknowledged every byte, or once the whole file and
    // its end went out: its version decides).
    enum class SendResult { Failed, Sent, NotConfirmed };
    SendResult FlashDevice(ZRDeviceManager::IDevice* device, const std::wstring& path);
    bool ValidateFlashing(DeviceEntry* entry);

    CInstallLog& InstallLog() { return m_installLog; }
    CTessfoldUIColleague& Colleague() { return m_colleagueObject; }
    HRESULT GetInitializationError() const { return m_initError; }
    int GetDevicesToFlash() const { return m_devicesToFlash; }
    bool IsUserMode() const { return m_userMode; }
    bool IsSilent() const { return m_silent; }
    const std::vector<std::wstring>& GetModelList() const { return m_modelList; }
    const std::wstring& GetTimeOut() const { return m_timeOut; }
    const std::wstring& GetVerifyDownloadId() const { return m_verifyDownloadId; }
    const std::vector<std::wstring>& GetFolderList() const { return m_folderList; }
    const std::map<std::wstring, std::vector<std::wstring>>& GetDownloadIdMap() const
    {
        return m_downloadIdsByVersion;
    }
    const std::map<std::wstring, std::wstring>& GetUpdateFileMap() const { return m_updateFileByVersion; }
    const std::vector<std::wstring>& GetAddressList() const { return m_addressList; }
    const std::vector<std::wstring>& GetHostNameList() const { return m_hostNameList; }

    // The executable's path, folder and file name (through the kernel facade).
    static std::wstring GetExecutablePath();

private:
    // Main's work; answers the exit code.
    int RunMain();
    int ProcessInitialize();
    int ProcessMainScreen();
    // Ends a run whose windows cannot open: one line on standard error and
    // one in the install log; the answer is the exit code.
    int ReportNoDisplay();
    void RunSilentUpdate();
    void FinishStopped();
    bool WaitForStop(DWORD milliseconds);
    void RecordOutcome(FlashOutcome outcome);
    // Keeps the first reason given for an entry not offered. Any thread.
    void NoteNotOffered(const DeviceEntry* entry, const char* why);
    void SelectUsbDevicesForFlashing();
    void ReadDeviceFile(const std::wstring& value);
    bool DownloadIdCheckOn() const { return m_verifyDownloadId == L"1"; }
    // False when an update could never be verified: no download-identifier
    // check, no target version and no revision from before to tell a new one.
    static bool CanBeVerified(bool checkOn, const std::wstring& target, const std::wstring& before)
    {
        return checkOn || !target.empty() || !before.empty();
    }
    bool PollDeviceReady(DeviceEntry* entry);
    bool PollProductInfo(DeviceEntry* entry, std::wstring& revision);
    bool Validate(DeviceEntry* entry, std::wstring& lastRevision);
    void SetStatus(DeviceEntry* entry, int status);
    bool HasSerialNumber(const std::wstring& serial);
    void WorkerRun(DeviceEntry* entry);
    void NotifyDeviceListChanged() { m_colleagueObject.NotifyDeviceListChanged(); }

    static DWORD QueryThread(LPVOID data);
    static DWORD WorkerThread(LPVOID data);

    ZRDeviceManager::IDevices* m_networkDevices = nullptr;
    ZRDeviceManager::IDevices* m_localDevices = nullptr;
    ZRDeviceManager::IDeviceManager* m_deviceManager = nullptr;
    bool m_deviceManagerOpen = false;
    ZRWinApi::CUniqueHandle m_singleInstanceMutex;
    LANGID m_language;
    DeviceList m_deviceList;
    mutable std::mutex m_listLock;
    std::wstring m_timeOut;
    std::wstring m_firmwareVersion;
    std::wstring m_verifyDownloadId;
    std::wstring m_modelName;
    std::vector<std::wstring> m_modelList;
    std::wstring m_updateFile;
    std::wstring m_unusableFile;  // a firmware file the configuration names that is not there; else empty
    std::vector<std::wstring> m_folderList;
    std::vector<std::wstring> m_downloadIdList;
    std::map<std::wstring, std::vector<std::wstring>> m_downloadIdsByVersion;
    std::map<std::wstring, std::wstring> m_updateFileByVersion;
    std::vector<std::wstring> m_addressList;
    std::vector<std::wstring> m_hostNameList;
    HRESULT m_initError = 0;
    std::atomic<int> m_exitCode{0};  // of the state machine
    std::atomic<bool> m_stopRequested{false};
    // 1 << 32 | the tick count at which a first stop cuts the transfers; 0: none.
    std::atomic<ULONGLONG> m_stopCut{0};
    std::once_flag m_finishStopped;
    ZRWinApi::CUniqueHandle m_stopEvent;
    bool m_updateRunning = false;          // under m_listLock
    std::vector<FlashOutcome> m_outcomes;  // under m_listLock
    // Why a printer found could not be offered for the update (its query
    // failed, its revision read empty), by entry; under m_listLock, emptied
    // with the list.
    std::map<const DeviceEntry*, std::string> m_notOfferedWhy;
    // Printers no firmware folder is for: not applicable, which is no fault;
    // under m_listLock, emptied with the list.
    std::set<const DeviceEntry*> m_noFolderFits;
    // The silent run's printers found but not offered.
    std::vector<FlashOutcome> m_notOffered;  // under m_listLock
    int m_devicesToFlash = 0;
    bool m_refresh = false;
    bool m_userMode = false;
    bool m_silent = false;
    std::atomic<bool> m_printersReached{false};  // the run has begun to query its printers
    CInstallLog m_installLog;
    std::vector<int> m_functionTypes{1, 3, 4, 5};
    ZRUtils::CIniFile m_configFile;
    ZRUtils::CIniFile m_deviceFile;
};

}  // namespace ZRTessfold
