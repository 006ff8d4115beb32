// The process entry: hands the arguments (without the program name) to wWinMain.
#include <string>

#include "app/TessfoldMain.h"
#include "platform/utils/CommandLine.h"

int main()
{
    const ZRUtils::CCommandLine commandLine;
    std::wstring arguments = commandLine.GetArgumentsText();
    return wWinMain(nullptr, nullptr, arguments.data(), 0) & 0xFF;
}
