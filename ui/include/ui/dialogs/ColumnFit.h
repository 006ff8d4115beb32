// How a list's columns share its width: each widens to show its longest text
// whole, and when together they are wider than the list they give width
// back, so the last column (the status) stays in view.
#pragma once

#include <vector>

namespace ZRMfcUi {

// The columns' widths in pixels for a list `available` pixels wide.
// `widths`: the widths the columns were made with; `texts`: the width the
// longest text of each column needs, its header's included (0: none; missing
// entries count as 0). Each column first widens to its text. What is too
// wide then comes, in this order:
//  1. from the room columns have beyond their texts, the most room first
//     (rooms even out);
//  2. from the texts of the columns other than `cutLast` (-1: none), down
//     to their made widths at most, the one widened most first (what they
//     were widened by evens out);
//  3. from every column, the widest first (widths even out).
// Pixels that do not divide evenly come from the first columns. An
// `available` of 0 or less (a list not laid out yet) fits nothing: the
// widened widths come back.
std::vector<int> FitColumnWidths(const std::vector<int>& widths, const std::vector<int>& texts, int available,
                                 int cutLast = -1);

}  // namespace ZRMfcUi
