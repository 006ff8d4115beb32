// The update application's user-interface colleague: the program's side of
// the boundary (ITessfoldEXESide), forwarding every request to the mediator.
#pragma once

#include "app/TessfoldBoundary.h"
#include "framework/UIColleague.h"

namespace ZRTessfold {

class CTessfoldMediator;

class CTessfoldUIColleague : public ZRBusinessLogic::CUIColleague, public ITessfoldEXESide {
public:
    explicit CTessfoldUIColleague(ZRBusinessLogic::CMediator* mediator);
    ~CTessfoldUIColleague() override;

    bool Shutdown(bool force) override;
    void SetRefresh(bool refresh) override;
    DeviceEntry* AddNewDeviceToList() override;
    void Select(const DeviceEntry& item) override;
    void StartUpdate() override;
    void CancelUpdate() override;
    int ScheduleInitializeDevices() override;
    int SchedulePellwright() override;
    LANGID GetLangId() override;
    const DeviceList* GetDeviceList() override;
    const std::wstring* GetModelName() override;
    const std::wstring* GetFirmwareVersion() override;
    const std::wstring* GetUpdateFile() override;
    std::vector<DeviceEntry> CopyDeviceList() override;

    const std::wstring& GetUIName() const override { return CUIColleague::GetUIName(); }
    const std::wstring& GetAppArgument() const override { return CUIColleague::GetAppArgument(); }

    // The update mediator that embeds this colleague.
    CTessfoldMediator* GetTessfoldMediator();

    // Sends a notification to the library when its object is an ITessfoldUISide.
    void NotifyDeviceListChanged();
    void NotifyCloseOverallProgress();
    void NotifyUpdateFinished();
    void CloseCurrentDialog();
    // Shows `text` in the status line of the window in front, through the
    // library's progress text. Any thread.
    void ShowStatusText(const std::wstring& text);

private:
    ITessfoldUISide* UISide();
};

}  // namespace ZRTessfold
