#include <gtest/gtest.h>

#include "ui/dialogs/ColumnFit.h"

namespace ZRMfcUi {
namespace {

// Columns as the device list has them past the check boxes': host name,
// address, version, status, made 120, 100, 110 and 190 wide.
TEST(ColumnFitTest, RoomBeyondTheTextsGoesBeforeAnyTextIsCut)
{
    const std::vector<int> made = {120, 100, 110, 190};
    constexpr int kVersion = 2;
    struct Case {
        const char* what;
        std::vector<int> texts;
        int available;
        int cutLast;
        std::vector<int> fitted;
    };
    const Case cases[] = {
        {"short texts keep the widths", {70, 60, 50, 45}, 520, -1, {120, 100, 110, 190}},
        {"a long version widens where the list has room", {70, 60, 260, 45}, 800, -1, {120, 100, 260, 190}},
        // 670 wide: the status's room (145) goes first, then the host
        // name's and the address's rooms even out with it.
        {"a long version takes the status's room", {70, 60, 260, 45}, 520, -1, {98, 88, 260, 74}},
        // The odd pixel comes from the first of the columns with most room.
        {"a long host name and version take every room, no text cut",
         {300, 80, 260, 45},
         700,
         -1,
         {300, 87, 260, 53}},
        // Without room the texts widened most beyond their made widths
        // (host name 180, version 150) are cut first, evening out.
        {"without room the text widened most is cut first", {300, 100, 260, 190}, 810, -1, {265, 100, 255, 190}},
        {"texts are cut down to their made widths", {300, 100, 260, 190}, 450, -1, {120, 100, 110, 120}},
        {"the version beside a long host name, both cut", {300, 80, 260, 45}, 600, -1, {242, 80, 233, 45}},
        {"the version beside a long host name, cut last", {300, 80, 260, 45}, 600, kVersion, {215, 80, 260, 45}},
        {"a version too wide for the list is cut at last", {300, 80, 700, 45}, 600, kVersion, {120, 80, 355, 45}},
        {"a list not laid out yet only widens", {300, 80, 260, 45}, 0, kVersion, {300, 100, 260, 190}},
        {"missing texts count as none", {300}, 610, -1, {300, 100, 105, 105}},
    };
    for (const Case& c : cases) {
        const std::vector<int> fitted = FitColumnWidths(made, c.texts, c.available, c.cutLast);
        EXPECT_EQ(fitted, c.fitted) << c.what;
        int total = 0;
        for (const int width : fitted) total += width;
        if (c.available > 0) {
            EXPECT_LE(total, c.available) << c.what;
        }
    }
}

}  // namespace
}  // namespace ZRMfcUi
