#include "ui/dialogs/ColumnFit.h"

#include <algorithm>
#include <cstddef>

namespace ZRMfcUi {

namespace {

// Takes up to `amount` from `values` (none below 0), always from the largest,
// so that the largest come down together; returns what could not be taken.
// Pixels that do not divide evenly come from the first of the largest.
int LowerLargest(std::vector<int>& values, int amount)
{
    while (amount > 0 && !values.empty()) {
        const int top = *std::max_element(values.begin(), values.end());
        if (top <= 0) break;
        int next = 0;
        int count = 0;
        for (const int value : values) {
            if (value == top)
                ++count;
            else
                next = std::max(next, value);
        }
        const int step = std::min(top - next, amount / count);
        if (step == 0) {
            for (int& value : values) {
                if (value == top && amount > 0) {
                    --value;
                    --amount;
                }
            }
            break;
        }
        for (int& value : values) {
            if (value == top) value -= step;
        }
        amount -= step * count;
    }
    return amount;
}

}  // namespace

std::vector<int> FitColumnWidths(const std::vector<int>& widths, const std::vector<int>& texts, int available,
                                 int cutLast)
{
    std::vector<int> fitted = widths;
    std::vector<int> rooms(widths.size(), 0);
    int total = 0;
    for (std::size_t column = 0; column < fitted.size(); ++column) {
        const int text = column < texts.size() ? std::max(texts[column], 0) : 0;
        fitted[column] = std::max(fitted[column], text);
        rooms[column] = fitted[column] - text;
        total += fitted[column];
    }
    if (available <= 0 || total <= available) return fitted;
    // Takes `amount` from the parts of the columns' widths in `parts`, the
    // largest parts first; returns what the parts could not give.
    const auto giveBack = [&fitted](std::vector<int> parts, int amount) {
        const std::vector<int> before = parts;
        amount = LowerLargest(parts, amount);
        for (std::size_t column = 0; column < fitted.size(); ++column)
            fitted[column] -= before[column] - parts[column];
        return amount;
    };
    // Room beyond the texts goes first: a wide status column showing "Ready"
    // gives way before any text is cut.
    int left = giveBack(rooms, total - available);
    if (left == 0) return fitted;
    // Then the texts of the other columns, down to the widths they were made
    // with, so that they still show their beginnings.
    std::vector<int> beyondMade(fitted.size(), 0);
    for (std::size_t column = 0; column < fitted.size(); ++column) {
        if (static_cast<int>(column) != cutLast) beyondMade[column] = std::max(fitted[column] - widths[column], 0);
    }
    left = giveBack(beyondMade, left);
    giveBack(fitted, left);
    return fitted;
}

}  // namespace ZRMfcUi
