#include "spooler/CPrinterClassInstaller.h"

#include "install/SafeNames.h"
#include "platform/utils/IniFile.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/KernelObjects.h"
#include "spooler/CPrintUtil.h"
#include "spooler/CSpoolerStore.h"
#include "utils/NetworkRecordFolder.h"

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
    return SpoolerApi()->SetPrinterDataExW(printer, key, value, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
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
        if (!SpoolerApi()->OpenPrinterW(name.data(), &printer, &defaults)) printer = nullptr;
    }
    if (printer) {
        // A queue left from an earlier node of that ID may print elsewhere:
        // it goes to this node's port.
        PRINTER_INFO_2W info{};
        info.pPortName = const_cast<LPWSTR>(uri.c_str());
        if (!SpoolerApi()->SetPrinterW(printer, 2, reinterpret_cast<BYTE*>(&info), 0)) {
            const DWORD error = ZRWinApi::GetLastError();
            SpoolerApi()->ClosePrinter(printer);
            return error;
        }
    }
    const std::wstring base =
        SafeName(node.friendlyName.empty() ? node.deviceDesc : node.friendlyName, kQueueNameLength - 4);
    for (int copy = 1; !printer && copy < 100; ++copy) {
        name = (base.empty() ? std::wstring(L"Printer") : base) + (copy > 1 ? L"_" + std::to_wstring(copy) : L"");
        PRINTER_INFO_2W info{};
        info.pPrinterName = name.data();
        info.pPortName = const_cast<LPWSTR>(uri.c_str());
        info.pDriverName = const_cast<LPWSTR>(driver.c_str());
        printer = SpoolerApi()->AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        if (!printer && ZRWinApi::GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) return ZRWinApi::GetLastError();
    }
    if (!printer) return ERROR_PRINTER_ALREADY_EXISTS;
    DWORD error = SetText(printer, L"PnPData", L"DeviceInstanceId", node.instanceId);
    if (error == ERROR_SUCCESS && !node.hardwareIds.empty())
        error = SetText(printer, L"PnPData", L"HardwareID", node.hardwareIds.front());
    SpoolerApi()->ClosePrinter(printer);
    return error;
}

DWORD CPrinterClassInstaller::Remove(const DeviceTreeNode& node)
{
    std::wstring name;
    if (CPrintUtil::FindPrinterName(node.instanceId.c_str(), name) != S_OK) return ERROR_SUCCESS;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!SpoolerApi()->OpenPrinterW(name.data(), &printer, &defaults)) return ZRWinApi::GetLastError();
    const BOOL deleted = SpoolerApi()->DeletePrinter(printer);
    const DWORD error = deleted ? ERROR_SUCCESS : ZRWinApi::GetLastError();
    SpoolerApi()->ClosePrinter(printer);
    return error;
}

}  // namespace ZRDeviceManager
