// The library's two trace-log modules: an administrator keys per-module
// settings by these names.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/utils/StringUtils.h"
#include "ui/dialogs/UILogModule.h"

namespace ZRTessfoldUI {
namespace {

TEST(UILogModuleTest, TheLibraryTracesAsTessfoldUIAndHasASecondModuleNamedAfterItsFile)
{
    EXPECT_EQ(UILogModule().GetModuleName(), L"TessfoldUI");
    // Linked into this test program, the library's code is held by the test
    // executable, so the second module takes the executable's base name.
    const std::filesystem::path holder = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(UIHoldingFileLogModule().GetModuleName(), ZRUtils::Utf8ToWide(holder.stem().string()));
}

}  // namespace
}  // namespace ZRTessfoldUI
