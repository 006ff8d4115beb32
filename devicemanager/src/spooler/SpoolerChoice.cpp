#include "spooler/SpoolerChoice.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "DeviceManagerLog.h"
#include "spooler/CCupsSpooler.h"
#include "spooler/CSpoolerStore.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

SpoolerChoice ChooseSpooler(const char* setting, const std::string& server, DWORD probeMs)
{
    SpoolerChoice choice;
    choice.server = server.empty() ? CCupsSpooler::DefaultServer() : server;
    const std::string value = setting ? setting : "";
    if (value == "file") return choice;
    choice.unknownSetting = !value.empty() && value != "cups";
    choice.answered = CCupsSpooler::ServerAnswers(choice.server, probeMs);
    if (value == "cups" || choice.answered) choice.kind = SpoolerKind::Cups;
    return choice;
}

namespace {

// The process's spooler facade: picks the spooler at its first call.
class CChosenSpooler : public ZRWinApi::CSpoolerApiWrapper {
public:
    CChosenSpooler() : CSpoolerApiWrapper(nullptr) {}

protected:
    ZRWinApi::ISpoolerApi* Target() const override
    {
        std::call_once(m_once, [this] {
            const SpoolerChoice choice = ChooseSpooler(std::getenv("TESSFOLD_SPOOLER"), {}, 2000);
            if (choice.unknownSetting)
                ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING, L"TESSFOLD_SPOOLER=%S is neither cups nor file; ignored",
                               std::getenv("TESSFOLD_SPOOLER"));
            if (choice.kind == SpoolerKind::Cups) {
                m_cups = std::make_unique<CCupsSpooler>(choice.server, std::string());
                m_target = m_cups.get();
                ZR_LOG_NOSCOPE(ZRLogging::LogInfo(1), L"Print spooler: CUPS at %S%s", choice.server.c_str(),
                               choice.answered ? L"" : L" (chosen by TESSFOLD_SPOOLER; it does not answer)");
            } else {
                m_target = &DefaultSpoolerStore();
                ZR_LOG_NOSCOPE(ZRLogging::LogInfo(1), L"Print spooler: file store in %S",
                               DefaultSpoolerStore().Folder().c_str());
            }
        });
        return m_target;
    }

private:
    mutable std::once_flag m_once;
    mutable std::unique_ptr<CCupsSpooler> m_cups;
    mutable ZRWinApi::ISpoolerApi* m_target = nullptr;
};

CChosenSpooler& Chosen()
{
    static CChosenSpooler s_chosen;
    return s_chosen;
}

}  // namespace

ZRWinApi::ISpoolerApi* ChosenSpooler()
{
    return &Chosen();
}

}  // namespace ZRDeviceManager
