// The program side of the boundary with a real library loaded by dlopen: the
// type casts across the boundary in both directions and the loader's errors.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppFakes.h"
#include "tessfold/TessfoldMediator.h"

using namespace ZRTessfold;

namespace {

TEST(BoundaryTest, ScriptedLibraryCastsBothSidesAcrossTheBoundary)
{
    ZRTessfoldTest::CAppFixture app;
    setenv("TESSFOLD_TEST_UI_RECORD", (app.folder + "/record.txt").c_str(), 1);
    {
        CTessfoldMediator mediator;
        mediator.SetCommandLine(L"-app hello");
        ASSERT_EQ(mediator.LoadUI(L"", ZRUtils::Utf8ToWide(ZR_TEST_UI_LIBRARY), true), 0);
        CTessfoldUIColleague& colleague = mediator.Colleague();
        // The library answers null when its dynamic_cast to ITessfoldEXESide fails.
        ASSERT_NE(colleague.GetUI(), nullptr);
        EXPECT_NE(dynamic_cast<ITessfoldUISide*>(colleague.GetUI()), nullptr);
        EXPECT_EQ(colleague.GetAppArgument(), L"hello");
        EXPECT_EQ(mediator.ShowUI(2, static_cast<int>(0x83E8FFF6u)), 1);
        EXPECT_EQ(mediator.ShowUI(5), 87);
        EXPECT_EQ(colleague.ExecuteCommand(3), 87);
        colleague.UnloadUI();
        EXPECT_EQ(colleague.GetUI(), nullptr);
        EXPECT_EQ(mediator.ShowUI(1), 487) << "no library object";
    }
    unsetenv("TESSFOLD_TEST_UI_RECORD");
    const std::string record = app.Read("record.txt");
    EXPECT_NE(record.find("create\n"), std::string::npos);
    EXPECT_NE(record.find("show 2 features\n"), std::string::npos) << record;
    EXPECT_NE(record.find("error 0x83E8FFF6\n"), std::string::npos) << record;
    EXPECT_NE(record.find("end-startup\n"), std::string::npos) << "the receiver thread ends the start-up screen";
    EXPECT_NE(record.find("destroy\n"), std::string::npos);
}

TEST(BoundaryTest, LoaderErrorsReachTheCaller)
{
    CTessfoldMediator mediator;
    EXPECT_EQ(mediator.LoadUI(L"", L"/nonexistent/TessfoldUI.so", true), 126);
    // A library without the two exports is freed again.
    EXPECT_EQ(mediator.LoadUI(L"", L"libm.so.6", true), 127);
    EXPECT_EQ(mediator.Colleague().GetUI(), nullptr);
}

}  // namespace
