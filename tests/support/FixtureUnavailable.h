// For a test whose fixture (a server, simulated printers, root, a network namespace, a
// display) cannot start on this machine. Outside CI the test is skipped with the reason, so a
// machine without root or without a package still runs the rest. Under CI (CI set in the
// environment) it fails with the same reason: a green CI run means every test ran.
//
//   if (!peer.Listening()) ZR_FIXTURE_UNAVAILABLE() << "port 80 of 127.0.0.253 is taken";
//
// Like GTEST_SKIP() it returns from the current function (a test body or SetUp()).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace ZRTest {

inline bool UnderCi()
{
    return std::getenv("CI") != nullptr;
}

inline ::testing::TestPartResult::Type FixtureUnavailableOutcome()
{
    return UnderCi() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline const char* FixtureUnavailableMessage()
{
    return UnderCi() ? "A fixture of this test could not start, and under CI no test may skip: " : "";
}

}  // namespace ZRTest

#define ZR_FIXTURE_UNAVAILABLE() \
    return GTEST_MESSAGE_(::ZRTest::FixtureUnavailableMessage(), ::ZRTest::FixtureUnavailableOutcome())
