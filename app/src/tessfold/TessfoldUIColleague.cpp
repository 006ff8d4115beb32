#include "tessfold/TessfoldUIColleague.h"

#include <new>

#include "AppLog.h"
#include "tessfold/TessfoldCommands.h"
#include "tessfold/TessfoldMediator.h"

ZR_LOG_SOURCE_FILE(ZRTessfold::AppLogModule)

namespace ZRTessfold {

CTessfoldUIColleague::CTessfoldUIColleague(CTessfoldMediator* mediator)
    : CUIColleague(mediator), m_tessfoldMediator(mediator)
{
}

CTessfoldUIColleague::~CTessfoldUIColleague()
{
    // The receiver thread calls back into this object: end it while the
    // object is whole.
    UnloadUI();
}

bool CTessfoldUIColleague::Shutdown(bool force) { return m_tessfoldMediator->Shutdown(force); }
void CTessfoldUIColleague::SetRefresh(bool refresh) { m_tessfoldMediator->SetRefresh(refresh); }
DeviceEntry* CTessfoldUIColleague::AddNewDeviceToList() { return m_tessfoldMediator->AddNewDeviceToList(); }
void CTessfoldUIColleague::Select(const DeviceEntry& item) { m_tessfoldMediator->Select(item); }
void CTessfoldUIColleague::StartUpdate() { m_tessfoldMediator->StartUpdate(); }
void CTessfoldUIColleague::CancelUpdate() { m_tessfoldMediator->CancelUpdate(); }
LANGID CTessfoldUIColleague::GetLangId() { return m_tessfoldMediator->GetLangId(); }
const DeviceList* CTessfoldUIColleague::GetDeviceList() { return m_tessfoldMediator->GetDeviceList(); }
const std::wstring* CTessfoldUIColleague::GetModelName() { return m_tessfoldMediator->GetModelName(); }
const std::wstring* CTessfoldUIColleague::GetFirmwareVersion() { return m_tessfoldMediator->GetFirmwareVersion(); }
const std::wstring* CTessfoldUIColleague::GetUpdateFile() { return m_tessfoldMediator->GetUpdateFile(); }
std::vector<DeviceEntry> CTessfoldUIColleague::CopyDeviceList() { return m_tessfoldMediator->CopyDeviceList(); }

int CTessfoldUIColleague::ScheduleInitializeDevices()
{
    CInitializeDevicesCommand* command = nullptr;
    try {
        command = new CInitializeDevicesCommand(this);
    } catch (const std::bad_alloc& e) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Unable to alloc memory for CInitializeDevicesCommand: %S", e.what());
        return 14;  // ERROR_OUTOFMEMORY
    }
    return m_tessfoldMediator->Queue(command);
}

int CTessfoldUIColleague::SchedulePellwright()
{
    CPellwrightCommand* command = nullptr;
    try {
        command = new CPellwrightCommand(this);
    } catch (const std::bad_alloc& e) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Unable to alloc memory for CPellwrightCommand: %S", e.what());
        return 14;
    }
    return m_tessfoldMediator->Queue(command);
}

ITessfoldUISide* CTessfoldUIColleague::UISide()
{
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

// ---- commands ------------------------------------------------------------------

CInitializeDevicesCommand::CInitializeDevicesCommand(CTessfoldUIColleague* colleague)
    : CCommand(colleague, static_cast<ZRBusinessLogic::IEXESide*>(colleague))
{
}

void CInitializeDevicesCommand::Execute()
{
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
    if (auto* mediator = dynamic_cast<CTessfoldMediator*>(colleague->GetMediator())) m_result = mediator->Pellwright();
}

}  // namespace ZRTessfold
