// Which print spooler the process uses. A machine whose spooler is CUPS (the
// CUPS server is installed, or a CUPS server is configured) prints through
// CUPS, and a CUPS server that does not answer is an error of each call,
// never a reason to print elsewhere. The file-backed store serves only where
// there is no CUPS at all, or when TESSFOLD_SPOOLER=file asks for it
// (TESSFOLD_SPOOLER=cups asks for CUPS). The decision is made once, when the
// device manager installs its back ends at start-up, and traced with its
// reason; every caller reaches the spooler through ZRWinApi::g_pSpoolerApi.
#pragma once

#include <optional>
#include <string>

#include "platform/WinTypes.h"
#include "platform/winapi/ISpoolerApi.h"

namespace ZRDeviceManager {

enum class SpoolerKind { File, Cups };

// What the decision rests on.
struct SpoolerFacts {
    std::optional<std::string> setting;  // TESSFOLD_SPOOLER, when set
    bool cupsInstalled = false;          // the CUPS server program or its socket is here
    std::string configuredServer;        // CUPS_SERVER or a client.conf's ServerName; empty: none
    std::string configuredBy;            // where that server is named
};

struct SpoolerChoice {
    SpoolerKind kind = SpoolerKind::File;
    std::string server;           // the CUPS server to use; empty: libcups' default
    std::wstring reason;          // for the trace
    bool unknownSetting = false;  // TESSFOLD_SPOOLER held something else (ignored)
};

SpoolerChoice ChooseSpooler(const SpoolerFacts& facts);

// The facts of this machine and process.
SpoolerFacts MachineSpoolerFacts();

// The process's spooler: makes the choice at its first call; the back end
// the device manager installs as g_pSpoolerApi (InstallBackEnds).
ZRWinApi::ISpoolerApi* ChosenSpooler();

}  // namespace ZRDeviceManager
