// A USB printer's address in the device list is its print queue's port,
// asked of the spooler.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AppFakes.h"
#include "tessfold/TessfoldMediator.h"

namespace fs = std::filesystem;

namespace {

class UsbPortNameTest : public ::testing::Test {
protected:
    // The folder name carries the process id, so test processes running at once never share a
    // spooler folder. The spooler lookup is pointed at that folder, and the USB sysfs root at a
    // subfolder that is never created.
    UsbPortNameTest() : m_folder(fs::temp_directory_path() / ("zr-app-spooler-" + std::to_string(::getpid())))
    {
        fs::create_directories(m_folder);
        ::setenv("TESSFOLD_SPOOLER_DIR", m_folder.c_str(), 1);
        ::setenv("TESSFOLD_SYSFS_USB_ROOT", (m_folder / "no-usb").c_str(), 1);
        // Two queues: "Front Desk" has a port, and "No Port" has an empty Port= value. The empty
        // value lets the test tell a found queue with no port apart from a queue that does not
        // exist.
        std::ofstream(m_folder / "spooler.ini") << "[Printer]\nName=Front Desk\nPort=USB007\nDriver=Office Driver\n"
                                                   "[Printer]\nName=No Port\nPort=\nDriver=Plain Driver\n";
    }
    // Both variables are unset so later tests in the same process do not read this folder.
    ~UsbPortNameTest() override
    {
        ::unsetenv("TESSFOLD_SPOOLER_DIR");
        ::unsetenv("TESSFOLD_SYSFS_USB_ROOT");
        fs::remove_all(m_folder);
    }

    fs::path m_folder;
    ZRTessfoldTest::CAppFixture m_app;
    ZRTessfold::CTessfoldMediator m_mediator;
};

TEST_F(UsbPortNameTest, PortOfTheNamedQueue)
{
    struct Case {
        const wchar_t* printer;
        bool resolved;
        const wchar_t* port;
    };
    // A missing queue returns false and must leave the out-parameter as it was, which is why each
    // case starts from L"unchanged". An empty port still counts as resolved.
    const Case cases[] = {
        {L"Front Desk", true, L"USB007"},
        {L"front desk", true, L"USB007"},  // queue names ignore case
        {L"No Port", true, L""},
        {L"Missing", false, L"unchanged"},
    };
    for (const Case& c : cases) {
        std::wstring port = L"unchanged";
        EXPECT_EQ(m_mediator.GetUSBPortName(c.printer, port), c.resolved) << ZRUtils::WideToUtf8(c.printer);
        EXPECT_EQ(port, c.port) << ZRUtils::WideToUtf8(c.printer);
    }
}

}  // namespace
