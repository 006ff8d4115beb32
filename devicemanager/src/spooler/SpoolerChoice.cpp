/*
 * Decides once per process whether print calls go to CUPS or to the file-backed store.
 * MachineSpoolerFacts gathers four facts: the TESSFOLD_SPOOLER setting, whether a CUPS daemon or
 * socket is present, and any server named by CUPS_SERVER or a client.conf. ChooseSpooler turns
 * these facts into a kind, a server and a reason. ChosenSpooler runs both on its first call, logs
 * the outcome and keeps the chosen back end in function-local statics.
 */
#include "spooler/SpoolerChoice.h"

#include <unistd.h>

#include <memory>
#include <sstream>

#include "DeviceManagerLog.h"
#include "platform/utils/Environment.h"
#include "platform/utils/FileText.h"
#include "platform/utils/StringUtils.h"
#include "spooler/CCupsSpooler.h"
#include "spooler/CSpoolerStore.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {
namespace {

// The "ServerName" of a CUPS client configuration file; empty without one.
std::string ServerNameIn(const std::string& path)
{
    std::string text;
    ZRUtils::ReadFileText(ZRUtils::Utf8ToWide(path), text);
    std::istringstream file(text);
    std::string line;
    while (std::getline(file, line)) {
        const size_t start = line.find_first_not_of(" \t");
        // A line counts only if its first non-blank text begins with ServerName.
        if (start == std::string::npos || line.compare(start, 10, "ServerName") != 0) continue;
        const size_t value = line.find_first_not_of(" \t", start + 10);
        // This skips "ServerName" with nothing after it, and "ServerNameX host1", where no blank
        // follows the keyword.
        if (value == start + 10 || value == std::string::npos) continue;
        // Trailing blanks and a carriage return are trimmed. For example, "  ServerName  host1\r"
        // gives "host1". The first matching line wins.
        const size_t end = line.find_last_not_of(" \t\r");
        return line.substr(value, end + 1 - value);
    }
    return {};
}

}  // namespace

SpoolerChoice ChooseSpooler(const SpoolerFacts& facts)
{
    SpoolerChoice choice;
    const std::string value = facts.setting.value_or("");
    // Any non-empty value other than cups or file is flagged here and then treated as if unset.
    choice.unknownSetting = !value.empty() && value != "cups" && value != "file";
    if (value == "file") {
        choice.reason = L"TESSFOLD_SPOOLER=file";
        return choice;
    }
    // From here on the kind is CUPS unless nothing points to it. The order is: an explicit cups
    // setting, then a configured server, then an installed CUPS. The server may stay empty.
    choice.server = facts.configuredServer;
    choice.kind = SpoolerKind::Cups;
    if (value == "cups")
        choice.reason = L"TESSFOLD_SPOOLER=cups";
    else if (!facts.configuredServer.empty())
        choice.reason = ZRUtils::Utf8ToWide(facts.configuredBy) + L" names the CUPS server";
    else if (facts.cupsInstalled)
        choice.reason = L"CUPS is installed here";
    else {
        choice.kind = SpoolerKind::File;
        choice.reason = L"no CUPS is installed or configured here";
    }
    return choice;
}

SpoolerFacts MachineSpoolerFacts()
{
    SpoolerFacts facts;
    facts.setting = ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_SPOOLER");
    // CUPS counts as installed when the daemon is executable or either usual socket path exists.
    facts.cupsInstalled = ::access("/usr/sbin/cupsd", X_OK) == 0 || ::access("/run/cups/cups.sock", F_OK) == 0 ||
                          ::access("/var/run/cups/cups.sock", F_OK) == 0;
    // A non-empty CUPS_SERVER wins, and no client.conf is read.
    if (auto server = ZRUtils::GetEnvironmentUtf8(L"CUPS_SERVER"); server && !server->empty()) {
        facts.configuredServer = *server;
        facts.configuredBy = "CUPS_SERVER";
        return facts;
    }
    // The files libcups reads, the user's before the machine's.
    std::string files[2];
    if (auto home = ZRUtils::GetEnvironmentUtf8(L"HOME"); home && !home->empty())
        files[0] = *home + "/.cups/client.conf";
    const auto root = ZRUtils::GetEnvironmentUtf8(L"CUPS_SERVERROOT");
    files[1] = (root && !root->empty() ? *root : std::string("/etc/cups")) + "/client.conf";
    // The first file that names a server is used. The user's file is skipped when HOME is unset or
    // empty.
    for (const std::string& path : files) {
        if (path.empty()) continue;
        facts.configuredServer = ServerNameIn(path);
        if (facts.configuredServer.empty()) continue;
        facts.configuredBy = path;
        break;
    }
    return facts;
}

ZRWinApi::ISpoolerApi* ChosenSpooler()
{
    // Chosen once; CUPS or the file store serves the process from then on.
    static std::unique_ptr<CCupsSpooler> s_cups;
    // C++ runs this static's initializer once, even when first calls race, so the choice and its
    // log lines happen once.
    static ZRWinApi::ISpoolerApi* const s_chosen = [] {
        const SpoolerFacts facts = MachineSpoolerFacts();
        const SpoolerChoice choice = ChooseSpooler(facts);
        if (choice.unknownSetting)
            ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING, L"TESSFOLD_SPOOLER=%S is neither cups nor file; ignored",
                           facts.setting->c_str());
        if (choice.kind == SpoolerKind::Cups) {
            // s_cups owns the CUPS back end for the rest of the process, and the returned raw
            // pointer refers into it.
            s_cups = std::make_unique<CCupsSpooler>(choice.server, std::string());
            ZR_LOG_NOSCOPE(ZRLogging::LogInfo(1), L"Print spooler: CUPS at %S (%s)",
                           (choice.server.empty() ? CCupsSpooler::DefaultServer() : choice.server).c_str(),
                           choice.reason.c_str());
            return static_cast<ZRWinApi::ISpoolerApi*>(s_cups.get());
        }
        ZR_LOG_NOSCOPE(ZRLogging::LogInfo(1), L"Print spooler: file store in %S (%s)",
                       DefaultSpoolerStore().Folder().c_str(), choice.reason.c_str());
        return static_cast<ZRWinApi::ISpoolerApi*>(&DefaultSpoolerStore());
    }();
    return s_chosen;
}

}  // namespace ZRDeviceManager
