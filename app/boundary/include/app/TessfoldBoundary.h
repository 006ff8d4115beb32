// The boundary between the program (Tessfold) and its user-interface library
// (TessfoldUI.so), the one header both sides include.
//
// The library is loaded with dlopen; each side links its own copy of the
// platform layer with hidden visibility. The classes below therefore have
// default visibility and an out-of-line key function defined in the program
// (app/src/boundary/TessfoldBoundary.cpp), so their type information exists
// once, in the program, and dynamic_cast works from either side.
//
// Ownership: the program keeps its IEXESide object alive from
// CreateUIInstance until DestroyUIInstance has returned; the library owns
// the IUISide object it returns and frees it in DestroyUIInstance.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

#define ZR_BOUNDARY_API __attribute__((visibility("default")))

namespace ZRDeviceManager {
class IDevice;
}

namespace ZRBusinessLogic {

class CCommand;

// The owner that disposes of the commands it issued.
class ZR_BOUNDARY_API CCommandInvoker {
public:
    virtual ~CCommandInvoker();
    // Destroys the command through its virtual destructor; null does nothing.
    virtual void Delete(CCommand* command);
};

// The program's object handed to CreateUIInstance. The library reaches the
// application's operations by dynamic_cast to ZRTessfold::ITessfoldEXESide.
class ZR_BOUNDARY_API IEXESide : public CCommandInvoker {
public:
    ~IEXESide() override;
    virtual const std::wstring& GetUIName() const = 0;
    virtual const std::wstring& GetAppArgument() const = 0;
};

// The program's feature set handed to every ShowUI; the library only stores it.
class ZR_BOUNDARY_API IUIFeatures {
public:
    virtual ~IUIFeatures();
    virtual bool IsFeatureSupported(int feature) const = 0;
};

// ShowUI's answer when the library cannot open its windows (no display);
// the program ends with it as its exit code. ERROR_BAD_ENVIRONMENT.
constexpr int ShowUI_NoDisplay = 10;

// The library's object returned by CreateUIInstance. Every operation except
// StepProgress is called on the program's main thread; ShowUI runs its
// window modally on that thread.
class ZR_BOUNDARY_API IUISide {
public:
    virtual ~IUISide();
    virtual const std::wstring& GetName() const = 0;
    virtual void BeginProgress(int buttonMode) = 0;
    virtual void EndProgress() = 0;
    // 0 when the start-up screen is shown.
    virtual int BeginStartup() = 0;
    virtual int EndStartup() = 0;
    // Window types: 0 main window in pseudo-string test mode (LANGID, int
    // follow), 1 main window, 2 error window (HRESULT follows), 3 search
    // progress window. Unknown types answer 87; ShowUI_NoDisplay when no
    // window can be opened here, before anything was shown or scheduled.
    virtual int ShowUI(IUIFeatures* features, int type, va_list args) = 0;
    virtual int ExecuteCommand(int command, va_list args) = 0;
    // Called on the command thread while devices are initialised; false: stop.
    virtual bool StepProgress(double percent, int hasText, va_list args) = 0;
    virtual void* GetParentWindow() = 0;
};

}  // namespace ZRBusinessLogic

namespace ZRTessfold {

// DeviceEntry::status values.
enum DeviceEntryStatus : std::int32_t {
    DeviceStatus_Ready = 0,
    DeviceStatus_Busy = 1,
    DeviceStatus_Updating = 2,
    DeviceStatus_Disconnected = 3,
    DeviceStatus_UpdateFailed = 4,
    DeviceStatus_UpdateSuccessful = 5,
    DeviceStatus_SendingFailed = 6,
    DeviceStatus_SendingSuccessful = 7,
    DeviceStatus_UpToDate = 8,
    DeviceStatus_NotApplicable = 9,
    DeviceStatus_NotFound = 10,
};

// One printer of the program's device list. The library's rows are copies of
// the same record (device null, the last two texts empty) that it hands back
// to Select.
struct ZR_BOUNDARY_API DeviceEntry {
    std::wstring hostName;
    std::wstring serialNumber;  // the key by which entries are matched
    std::wstring firmwareVersion;
    std::wstring address;  // IP address, or the USB printer's spooler port
    std::int32_t status = DeviceStatus_Ready;
    bool selected = false;
    std::int32_t value1 = 0;  // three values the library copies and does not interpret
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
    ZRDeviceManager::IDevice* device = nullptr;  // not owned by the entry
    std::wstring targetFirmwareVersion;
    std::wstring updateFile;
};

using DeviceList = std::vector<DeviceEntry*>;

// The application's side of the boundary, reached from IEXESide by dynamic_cast.
// Called by the library on its main thread.
class ZR_BOUNDARY_API ITessfoldEXESide : public virtual ZRBusinessLogic::IEXESide {
public:
    ~ITessfoldEXESide() override;
    // True when force is set or no entry is updating (status 2).
    virtual bool Shutdown(bool force) = 0;
    virtual void SetRefresh(bool refresh) = 0;
    virtual DeviceEntry* AddNewDeviceToList() = 0;
    // The item's selected flag goes to the first entry with its serial number.
    virtual void Select(const DeviceEntry& item) = 0;
    virtual void StartUpdate() = 0;
    virtual void CancelUpdate() = 0;
    // 0, or 14 when the command cannot be allocated.
    virtual int ScheduleInitializeDevices() = 0;
    virtual int SchedulePellwright() = 0;
    virtual LANGID GetLangId() = 0;
    // The live list. Query and worker threads change entries while an
    // initialisation or update runs: read it only between the notifications
    // that end a phase, or use CopyDeviceList.
    virtual const DeviceList* GetDeviceList() = 0;
    virtual const std::wstring* GetModelName() = 0;
    virtual const std::wstring* GetFirmwareVersion() = 0;
    virtual const std::wstring* GetUpdateFile() = 0;
    // A consistent copy of every entry, taken under the list's lock; safe at
    // any time, also while queries and workers run.
    virtual std::vector<DeviceEntry> CopyDeviceList() = 0;
};

// Notifications from the program, reached from IUISide by dynamic_cast. Each
// delivers its message synchronously to the dialog that is current; nothing
// happens when none is.
class ZR_BOUNDARY_API ITessfoldUISide {
public:
    virtual ~ITessfoldUISide();
    virtual void NotifyDeviceListChanged() = 0;
    virtual void NotifyCloseOverallProgress() = 0;
    virtual void NotifyUpdateFinished() = 0;
    virtual void CloseCurrentDialog() = 0;
};

}  // namespace ZRTessfold

// Exports of the user-interface library, bound by name.
extern "C" {
typedef ZRBusinessLogic::IUISide* (*CreateUIInstanceFn)(ZRBusinessLogic::IEXESide* exeSide);
typedef void (*DestroyUIInstanceFn)(ZRBusinessLogic::IUISide* uiSide);
}
