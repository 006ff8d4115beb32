// The registry test switches of the user interface and the language its
// dialogs are built in.
#pragma once

#include "platform/WinTypes.h"

namespace ZRUtils {

class CUIHelper {
public:
    // Reads "On", "UsePseudoStrings" and "LangID" under the current user's
    // "SOFTWARE\QM\ZR\UITesting" (the last two only when "On" is non-zero;
    // "LangID" only when langId is 0), then resolves langId to one of the
    // library's languages ("-langid" on the command line wins).
    static void GetUIFlags(bool& testSwitchesOn, bool& pseudoStrings, LANGID& langId);
};

}  // namespace ZRUtils
