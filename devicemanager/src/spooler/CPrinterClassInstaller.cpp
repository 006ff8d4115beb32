#include "spooler/CPrinterClassInstaller.h"

#include <cstdint>
#include <cwchar>

#include "DeviceManagerLog.h"
#include "devicemanager/DeviceManagerErrors.h"
#include "install/SafeNames.h"
#include "platform/utils/IniFile.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelObjects.h"
#include "spooler/CPrintUtil.h"
#include "utils/NetworkRecordFolder.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {
namespace {

// Queue names: CUPS allows at most 127 printable characters without "/", "#"
// and blanks; ours are plainer still.
constexpr size_t kQueueNameLength = 100;

std::wstring Text(const DeviceTreeValues& values, const wchar_t* name)
{
    auto it = values.find(name);
    return it != values.end() && it->second.type == REG_SZ ? it->second.text : std::wstring();
}

DWORD SetText(HANDLE printer, const wchar_t* key, const wchar_t* value, const std::wstring& text)
{
    return ZRWinApi::g_pSpoolerApi->SetPrinterDataExW(printer, key, value, REG_SZ,
                                                      reinterpret_cast<const BYTE*>(text.c_str()),
                                                      static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The queue name of a model: its safe name, and when letters beyond ASCII
// became "_" (so that distinct models would share it) "_" and four hex digits
// of the model's UTF-8 bytes (FNV-1a, folded to 16 bits), stable across runs.
std::wstring QueueBaseName(const std::wstring& model)
{
    bool replaced = false;
    for (wchar_t c : model) replaced = replaced || (static_cast<unsigned>(c) > 0x7F && !IsBidiControl(c));
    constexpr size_t kSuffixLength = 5;
    std::wstring base = SafeName(model, kQueueNameLength - 4 - (replaced ? kSuffixLength : 0));
    if (!replaced) return base;
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : ZRUtils::WideToUtf8(model)) {
        hash ^= byte;
        hash *= 16777619u;
    }
    wchar_t suffix[kSuffixLength + 1];
    std::swprintf(suffix, kSuffixLength + 1, L"_%04X", static_cast<unsigned>((hash ^ (hash >> 16)) & 0xFFFF));
    return base + suffix;
}

}  // namespace

IClassInstaller* PrinterClassInstaller()
{
    static CPrinterClassInstaller s_installer;
    return &s_installer;
}

std::wstring CPrinterClassInstaller::DeviceUriOfPort(const std::wstring& port)
{
    if (port.find(L"://") != std::wstring::npos) return port;
    std::wstring serial = port;
    if (serial.size() > 4 && EndsWithNoCase(serial, L"_FAX")) serial.resize(serial.size() - 4);
    ZRUtils::CIniFile record;
    std::wstring address;
    if (serial.empty() || !record.SetFilePath(MakeNetworkRecordPath(serial)) ||
        !record.GetString(L"DeviceInfo", L"IPAddress", address))
        return {};
    return SocketDeviceUri(address);
}

DWORD CPrinterClassInstaller::Install(const DeviceTreeNode& node)
{
    const std::wstring uri = DeviceUriOfPort(Text(node.deviceParameters, L"PORTNAME"));
    const std::wstring driver = Text(node.driverKey, L"DRIVERDESC");
    if (uri.empty()) return ERROR_UNKNOWN_PORT;
    if (driver.empty()) return ERROR_UNKNOWN_PRINTER_DRIVER;

    // The node's queue from an earlier install is reused.
    std::wstring name;
    if (CPrintUtil::FindPrinterName(node.instanceId.c_str(), name) != S_OK) name.clear();
    HANDLE printer = nullptr;
    if (!name.empty()) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!ZRWinApi::g_pSpoolerApi->OpenPrinterW(name.data(), &printer, &defaults)) printer = nullptr;
    }
    if (printer) {
        // A queue left from an earlier node of that ID may print elsewhere:
        // it goes to this node's port.
        PRINTER_INFO_2W info{};
        info.pPortName = const_cast<LPWSTR>(uri.c_str());
        if (!ZRWinApi::g_pSpoolerApi->SetPrinterW(printer, 2, reinterpret_cast<BYTE*>(&info), 0)) {
            const DWORD error = ZRWinApi::GetLastError();
            ZRWinApi::g_pSpoolerApi->ClosePrinter(printer);
            return error;
        }
    }
    const std::wstring base = QueueBaseName(node.friendlyName.empty() ? node.deviceDesc : node.friendlyName);
    for (int copy = 1; !printer && copy < 100; ++copy) {
        name = (base.empty() ? std::wstring(L"Printer") : base) + (copy > 1 ? L"_" + std::to_wstring(copy) : L"");
        PRINTER_INFO_2W info{};
        info.pPrinterName = name.data();
        info.pPortName = const_cast<LPWSTR>(uri.c_str());
        info.pDriverName = const_cast<LPWSTR>(driver.c_str());
        printer = ZRWinApi::g_pSpoolerApi->AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        if (!printer && ZRWinApi::GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) return ZRWinApi::GetLastError();
    }
    if (!printer) return ERROR_PRINTER_ALREADY_EXISTS;
    DWORD error = SetText(printer, L"PnPData", L"DeviceInstanceId", node.instanceId);
    if (error == ERROR_SUCCESS && !node.hardwareIds.empty())
        error = SetText(printer, L"PnPData", L"HardwareID", node.hardwareIds.front());
    // A queue that names no node would belong to nobody: it goes again (the
    // spooler finishes that later when it cannot now).
    if (error != ERROR_SUCCESS && !ZRWinApi::g_pSpoolerApi->DeletePrinter(printer))
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"The queue %s that failed is left, err = %d", name.c_str(),
                       static_cast<int>(ZRWinApi::GetLastError()));
    ZRWinApi::g_pSpoolerApi->ClosePrinter(printer);
    return error;
}

DWORD CPrinterClassInstaller::Remove(const DeviceTreeNode& node)
{
    // A node without a queue has nothing to remove; one whose queue cannot be
    // looked up (the spooler does not answer) stays with it.
    DWORD needed = 0, count = 0;
    if (ZRWinApi::g_pSpoolerApi->EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count))
        return ERROR_SUCCESS;  // no queue at all
    if (ZRWinApi::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return ZRWinApi::GetLastError();
    std::wstring name;
    const HRESULT found = CPrintUtil::FindPrinterName(node.instanceId.c_str(), name);
    if (found == DMError_NotFound) return ERROR_SUCCESS;
    if (found != S_OK) return found == DMError_OutOfMemory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_GEN_FAILURE;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!ZRWinApi::g_pSpoolerApi->OpenPrinterW(name.data(), &printer, &defaults)) return ZRWinApi::GetLastError();
    const BOOL deleted = ZRWinApi::g_pSpoolerApi->DeletePrinter(printer);
    const DWORD error = deleted ? ERROR_SUCCESS : ZRWinApi::GetLastError();
    ZRWinApi::g_pSpoolerApi->ClosePrinter(printer);
    return error;
}

}  // namespace ZRDeviceManager
