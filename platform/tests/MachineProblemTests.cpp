#include "platform/utils/MachineProblem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A path from a configuration file may hold a line end: the report stays one
// line on standard error and for the listener alike.
TEST(MachineProblemTest, AReportStaysOneLineWhateverItQuotes)
{
    std::vector<std::string> heard;
    ZRUtils::SetMachineProblemListener([&heard](const std::string& line) { heard.push_back(line); });
    ZRUtils::ReportMachineProblem("folder /tmp/a\nTessfold: all printers updated cannot be made");
    ZRUtils::SetMachineProblemListener(nullptr);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].find('\n'), std::string::npos) << heard[0];
    EXPECT_NE(heard[0].find("/tmp/a"), std::string::npos) << heard[0];
}

}  // namespace
