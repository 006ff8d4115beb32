// The process entry: installs the device manager's back ends of the system
// facades, registers the configuration service, then hands the arguments
// (without the program name) to wWinMain.
#include <string>

#include "app/TessfoldMain.h"
#include "devicemanager/DeviceManagerLib.h"
#include "devicemodel/configservice/ConfigServiceRegistrar.h"
#include "platform/logging/TraceMonitor.h"
#include "platform/utils/CommandLine.h"

int main()
{
    ZRDeviceManager::InstallBackEnds();
    ZRDeviceModel::RegisterConfigService();
    const ZRUtils::CCommandLine commandLine;
    std::wstring arguments = commandLine.GetArgumentsText();
    const int result = wWinMain(nullptr, nullptr, arguments.data(), 0);
    ZRLogging::ShutdownTraceMonitor();
    return result & 0xFF;
}
