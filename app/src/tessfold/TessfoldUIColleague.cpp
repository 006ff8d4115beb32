/*
 * Implements the program's side of the boundary by forwarding each request to the mediator it was
 * built with. Notifications go the other way only when the loaded UI object is an ITessfoldUISide;
 * otherwise they are dropped. Scheduling wraps a request in a command object handed to the
 * mediator's queue, and the command's Execute later calls InitializeDevices or Pellwright and
 * keeps the result. Status text goes through the progress callback instead of a notification.
 */
#include "tessfold/TessfoldUIColleague.h"

#include <cstdarg>
#include <new>

#include "AppLog.h"
#include "tessfold/TessfoldCommands.h"
#include "tessfold/TessfoldMediator.h"

ZR_LOG_SOURCE_FILE(ZRTessfold::AppLogModule)

namespace ZRTessfold {

CTessfoldUIColleague::CTessfoldUIColleague(ZRBusinessLogic::CMediator* mediator) : CUIColleague(mediator) {}

CTessfoldMediator* CTessfoldUIColleague::GetTessfoldMediator()
{
    // The static_cast relies on the mediator passed to the constructor being a CTessfoldMediator;
    // nothing here checks it.
    return static_cast<CTessfoldMediator*>(GetMediator());
}

CTessfoldUIColleague::~CTessfoldUIColleague()
{
    // The receiver thread calls back into this object: end it while the
    // object is whole.
    UnloadUI();
}

bool CTessfoldUIColleague::Shutdown(bool force)
{
    return GetTessfoldMediator()->Shutdown(force);
}
void CTessfoldUIColleague::SetRefresh(bool refresh)
{
    GetTessfoldMediator()->SetRefresh(refresh);
}
DeviceEntry* CTessfoldUIColleague::AddNewDeviceToList()
{
    return GetTessfoldMediator()->AddNewDeviceToList();
}
void CTessfoldUIColleague::Select(const DeviceEntry& item)
{
    GetTessfoldMediator()->Select(item);
}
void CTessfoldUIColleague::StartUpdate()
{
    GetTessfoldMediator()->StartUpdate();
}
void CTessfoldUIColleague::CancelUpdate()
{
    GetTessfoldMediator()->CancelUpdate();
}
LANGID CTessfoldUIColleague::GetLangId()
{
    return GetTessfoldMediator()->GetLangId();
}
const DeviceList* CTessfoldUIColleague::GetDeviceList()
{
    return GetTessfoldMediator()->GetDeviceList();
}
const std::wstring* CTessfoldUIColleague::GetModelName()
{
    return GetTessfoldMediator()->GetModelName();
}
const std::wstring* CTessfoldUIColleague::GetFirmwareVersion()
{
    return GetTessfoldMediator()->GetFirmwareVersion();
}
const std::wstring* CTessfoldUIColleague::GetUpdateFile()
{
    return GetTessfoldMediator()->GetUpdateFile();
}
std::vector<DeviceEntry> CTessfoldUIColleague::CopyDeviceList()
{
    return GetTessfoldMediator()->CopyDeviceList();
}

// Returns 14 when the command cannot be allocated, otherwise whatever Queue answers.
int CTessfoldUIColleague::ScheduleInitializeDevices()
{
    CInitializeDevicesCommand* command = nullptr;
    try {
        command = new CInitializeDevicesCommand(this);
    } catch (const std::bad_alloc& e) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Unable to alloc memory for CInitializeDevicesCommand: %S", e.what());
        return 14;  // ERROR_OUTOFMEMORY
    }
    return GetTessfoldMediator()->Queue(command);
}

// Same shape as ScheduleInitializeDevices, with 14 again on a failed allocation.
int CTessfoldUIColleague::SchedulePellwright()
{
    CPellwrightCommand* command = nullptr;
    try {
        command = new CPellwrightCommand(this);
    } catch (const std::bad_alloc& e) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Unable to alloc memory for CPellwrightCommand: %S", e.what());
        return 14;
    }
    return GetTessfoldMediator()->Queue(command);
}

ITessfoldUISide* CTessfoldUIColleague::UISide()
{
    // Gives null when the UI object is null or is not an ITessfoldUISide, and each Notify method
    // below then does nothing.
    return dynamic_cast<ITessfoldUISide*>(GetUI());
}

void CTessfoldUIColleague::NotifyDeviceListChanged()
{
    if (ITessfoldUISide* ui = UISide()) ui->NotifyDeviceListChanged();
}

void CTessfoldUIColleague::NotifyCloseOverallProgress()
{
    if (ITessfoldUISide* ui = UISide()) ui->NotifyCloseOverallProgress();
}

void CTessfoldUIColleague::NotifyUpdateFinished()
{
    if (ITessfoldUISide* ui = UISide()) ui->NotifyUpdateFinished();
}

void CTessfoldUIColleague::CloseCurrentDialog()
{
    if (ITessfoldUISide* ui = UISide()) ui->CloseCurrentDialog();
}

void CTessfoldUIColleague::ShowStatusText(const std::wstring& text)
{
    // Straight to the library: a search the user cancelled has turned the
    // progress reports off, and this text must still reach the window.
    const auto forward = [this](double percent, ...) {
        va_list args;
        va_start(args, percent);
        OnProgress(percent, 1, args);
        va_end(args);
    };
    forward(0.0, text.c_str());
}

// ---- commands ------------------------------------------------------------------

CInitializeDevicesCommand::CInitializeDevicesCommand(CTessfoldUIColleague* colleague)
    : CCommand(colleague, static_cast<ZRBusinessLogic::IEXESide*>(colleague))
{
}

void CInitializeDevicesCommand::Execute()
{
    // If either cast fails, Execute returns with m_result left as it was.
    auto* colleague = dynamic_cast<CTessfoldUIColleague*>(m_colleague);
    if (colleague == nullptr) return;
    if (auto* mediator = dynamic_cast<CTessfoldMediator*>(colleague->GetMediator()))
        m_result = mediator->InitializeDevices();
}

CPellwrightCommand::CPellwrightCommand(CTessfoldUIColleague* colleague)
    : CCommand(colleague, static_cast<ZRBusinessLogic::IEXESide*>(colleague))
{
}

void CPellwrightCommand::Execute()
{
    auto* colleague = dynamic_cast<CTessfoldUIColleague*>(m_colleague);
    if (colleague == nullptr) return;
    if (auto* mediator = dynamic_cast<CTessfoldMediator*>(colleague->GetMediator()))
        m_result = mediator->Pellwright();
}

}  // namespace ZRTessfold
