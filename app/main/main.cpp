// The process entry: takes the stop signals and guards the main thread's
// work against faults for the whole run, installs the device manager's back
// ends of the system facades, registers the configuration service, then
// hands the arguments (without the program name) to wWinMain.
#include <string>

#include "app/TessfoldMain.h"
#include "devicemanager/DeviceManagerLib.h"
#include "devicemodel/configservice/ConfigServiceRegistrar.h"
#include "platform/logging/TraceMonitor.h"
#include "platform/utils/CommandLine.h"
#include "platform/utils/Exceptions.h"

int main()
{
    // A fault, or a SIGSEGV or SIGBUS another process sends, is reported the
    // same way at any moment of the run (Exceptions.h).
    const ZRUtils::CSeTranslatorScope guard;
    ZRTessfold::TakeStopSignals();
    ZRDeviceManager::InstallBackEnds();
    ZRDeviceModel::RegisterConfigService();
    const ZRUtils::CCommandLine commandLine;
    std::wstring arguments = commandLine.GetArgumentsText();
    const int result = wWinMain(nullptr, nullptr, arguments.data(), 0);
    ZRLogging::ShutdownTraceMonitor();
    return result & 0xFF;
}
