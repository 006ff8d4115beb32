#include <gtest/gtest.h>

#include <vector>

#include "platform/utils/Progress.h"

using ZRUtils::CProgressAggregator;

namespace {

// Top sink that records what reaches it and answers with a preset value.
class CRecordingSink : public ZRUtils::CProgress {
public:
    bool OnProgress(double percent, DWORD code, va_list args) override
    {
        reports.push_back(percent);
        codes.push_back(code);
        if (code == kCodeWithArgument) arguments.push_back(va_arg(args, int));
        return answer;
    }
    static constexpr DWORD kCodeWithArgument = 9;
    std::vector<double> reports;
    std::vector<DWORD> codes;
    std::vector<int> arguments;
    bool answer = true;
};

}  // namespace

TEST(ProgressTests, AggregatorMapsStepsAndReportsIntoTheParentRange)
{
    struct Case {
        const char* name;
        void (*drive)(CProgressAggregator&);
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"four steps",
         [](CProgressAggregator& a) {
             for (int i = 0; i < 4; ++i) a.Step(0);
         },
         {25, 50, 75, 100}},
        {"half of the second step",
         [](CProgressAggregator& a) {
             a.Step(0);
             a.Progress(50, 0);
         },
         {25, 37.5, 100}},
        {"100 inside a step is capped at 99.9",
         [](CProgressAggregator& a) {
             a.Step(0);
             a.Progress(100, 0);
         },
         {25, 49.975, 100}},
        {"Steps(3) then Update re-reports",
         [](CProgressAggregator& a) {
             a.Steps(3, 0);
             a.Update(7);
         },
         {25, 50, 75, 75, 100}},
        {"ending early completes the share once", [](CProgressAggregator& a) { a.Step(0); }, {25, 100}},
    };
    for (const Case& c : cases) {
        CRecordingSink sink;
        {
            CProgressAggregator aggregator(&sink, 4);
            c.drive(aggregator);
        }
        ASSERT_EQ(sink.reports.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_DOUBLE_EQ(sink.reports[i], c.expected[i]) << c.name << " report " << i;
    }
}

TEST(ProgressTests, NestedAggregatorsShareTheTopRange)
{
    CRecordingSink sink;
    CProgressAggregator outer(&sink, 4);
    {
        CProgressAggregator inner(&outer, 2);
        inner.Step(3);
        EXPECT_DOUBLE_EQ(sink.reports.back(), 12.5);
        EXPECT_EQ(sink.codes.back(), 3u);
    }
    // The inner destructor saw all of its steps taken only partly: it reports
    // 100 % of its share, which the outer caps at 99.9 % of its first step.
    EXPECT_DOUBLE_EQ(sink.reports.back(), 24.975);
    outer.Step(0);
    EXPECT_DOUBLE_EQ(sink.reports.back(), 25.0);
}

TEST(ProgressTests, AReportClimbsEveryLevelAndEachLevelTakesTheAnswer)
{
    CRecordingSink sink;
    CProgressAggregator top(&sink, 4);
    CProgressAggregator middle(&top, 2);
    CProgressAggregator inner(&middle, 2);
    // 50 % of the inner's first step is 25 % of it, 12.5 % of the middle's
    // range and 3.125 % of the top's; the arguments reach the sink unchanged.
    EXPECT_TRUE(inner.Progress(50, CRecordingSink::kCodeWithArgument, 42));
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_DOUBLE_EQ(sink.reports.back(), 3.125);
    EXPECT_EQ(sink.arguments, std::vector<int>{42});

    sink.answer = false;
    EXPECT_FALSE(inner.Step(0));
    sink.answer = true;
    EXPECT_FALSE(middle.Step(0));
    EXPECT_FALSE(top.Step(0));
    EXPECT_FALSE(inner.Progress(10, 0));
    EXPECT_EQ(sink.reports.size(), 2u);
}

TEST(ProgressTests, StopAnswerSticksAndSilencesTheAggregator)
{
    CRecordingSink sink;
    {
        CProgressAggregator aggregator(&sink, 4);
        EXPECT_TRUE(aggregator.Step(0));
        sink.answer = false;
        EXPECT_FALSE(aggregator.Step(0));
        sink.answer = true;
        EXPECT_FALSE(aggregator.Step(0));
        EXPECT_FALSE(aggregator.Update(0));
        EXPECT_FALSE(aggregator.Progress(10, 0));
        EXPECT_FALSE(aggregator.Steps(2, 0));
    }
    // No further report, not even the destructor's completion.
    EXPECT_EQ(sink.reports.size(), 2u);
}

TEST(ProgressTests, ZeroStepsReportsCompletionAndNoParentAnswersTrue)
{
    CRecordingSink sink;
    {
        CProgressAggregator aggregator(&sink, 0);
        aggregator.Progress(10, 0);
    }
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_DOUBLE_EQ(sink.reports[0], 100.0);

    CProgressAggregator orphan(nullptr, 2);
    EXPECT_TRUE(orphan.Step(0));
    EXPECT_TRUE(orphan.Progress(50, 0));
    EXPECT_DOUBLE_EQ(orphan.GetOverallPercent(50), 75.0);
}

TEST(ProgressTests, NestLevelAndNullProgress)
{
    ZRUtils::CNullProgress null;
    EXPECT_TRUE(null.Progress(50, 1));
    EXPECT_TRUE(null.Update(2));
    EXPECT_EQ(null.Nest(false), 0);  // leaving at level 0 stays at 0
    EXPECT_EQ(null.Nest(true), 0);
    EXPECT_EQ(null.GetNestLevel(), 1);

    // Over a nested parent, a step marks the start of the parent's step and is
    // not counted, so the destructor adds nothing.
    CRecordingSink sink;
    sink.Nest(true);
    {
        CProgressAggregator aggregator(&sink, 2);
        EXPECT_EQ(aggregator.GetNestLevel(), 1);
        aggregator.Step(0);
        aggregator.Step(0);
        EXPECT_EQ(aggregator.GetStepsDone(), 0u);
    }
    EXPECT_EQ(sink.reports, (std::vector<double>{0.0, 0.0}));
}
