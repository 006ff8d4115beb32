// The public headers stand on their own.
#include "devicemanager/DeviceManager.h"

#include <gtest/gtest.h>

namespace ZRDeviceManager {
namespace {

TEST(DeviceManagerHeaders, ResultCodesKeepTheirValues)
{
    EXPECT_EQ(static_cast<std::uint32_t>(DMError_FilteredOut), 0x83E8FAEFu);
    EXPECT_EQ(static_cast<std::uint32_t>(DMError_Unexpected), 0x83E8FAFFu);
    EXPECT_EQ(static_cast<DWORD>(DeviceFunction_WinUSB), 8u);
}

}  // namespace
}  // namespace ZRDeviceManager
