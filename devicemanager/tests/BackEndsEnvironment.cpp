// The device manager's tests run with its back ends of the system facades
// installed, as the program installs them at its start.
#include <gtest/gtest.h>

#include "devicemanager/DeviceManagerLib.h"

namespace {

class CBackEnds : public ::testing::Environment {
public:
    void SetUp() override { ZRDeviceManager::InstallBackEnds(); }
};

const ::testing::Environment* const g_backEnds = ::testing::AddGlobalTestEnvironment(new CBackEnds);

}  // namespace
