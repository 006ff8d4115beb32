// Which print spooler the process uses: CUPS when a CUPS server answers, the
// file-backed store otherwise; TESSFOLD_SPOOLER=cups|file forces either. The
// decision is made once, at the first call of the spooler facade, and traced.
#pragma once

#include <string>

#include "platform/WinTypes.h"
#include "platform/winapi/ISpoolerApi.h"

namespace ZRDeviceManager {

enum class SpoolerKind { File, Cups };

struct SpoolerChoice {
    SpoolerKind kind = SpoolerKind::File;
    std::string server;  // the CUPS server asked (empty: libcups' default)
    bool answered = false;
    bool unknownSetting = false;  // TESSFOLD_SPOOLER held something else
};

// The decision for a TESSFOLD_SPOOLER value (null when unset) and a CUPS
// server (empty: libcups' default), asking the server for at most `probeMs`.
SpoolerChoice ChooseSpooler(const char* setting, const std::string& server, DWORD probeMs);

// The process's spooler: makes the choice at its first call; the back end
// the device manager installs as g_pSpoolerApi.
ZRWinApi::ISpoolerApi* ChosenSpooler();

}  // namespace ZRDeviceManager
