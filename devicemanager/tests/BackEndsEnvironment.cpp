// The device manager's tests run with its back ends of the system facades
// installed, as the program installs them at its start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "devicemanager/DeviceManagerLib.h"

namespace {

class CBackEnds : public ::testing::Environment {
public:
    // The spooler is chosen here, once: the file store unless a test run asks
    // for another (the CUPS tests put spoolers of their own in place).
    void SetUp() override
    {
        ::setenv("TESSFOLD_SPOOLER", "file", 0);
        ZRDeviceManager::InstallBackEnds();
    }
};

const ::testing::Environment* const g_backEnds = ::testing::AddGlobalTestEnvironment(new CBackEnds);

}  // namespace
