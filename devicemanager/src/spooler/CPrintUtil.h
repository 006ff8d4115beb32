// Print-spooler helpers of the device manager, through the spooler facade.
// Every operation answers 0 or a DMError_* code and never throws.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRDeviceManager {

class CPrintUtil {
public:
    // The print queue whose "PnPData"/"DeviceInstanceId" equals the instance ID (case ignored).
    static HRESULT FindPrinterName(const wchar_t* instanceId, std::wstring& printerName);
    static HRESULT GetPrinterDataValue(const wchar_t* printerName, const wchar_t* keyName, const wchar_t* valueName,
                                       std::wstring& value);
    // Ties the queue to its device container ("PnPData"/"DeviceContainerID").
    static HRESULT SetPrinterDataValue(const GUID& containerId, const wchar_t* printerName);
    static HRESULT GetPrinterDriverName(const wchar_t* printerName, std::wstring& driverName);
    // Purges the queue (at most 10 rounds, polling 10 times 1 s after each).
    static HRESULT DeleteAllPrintJobs(const wchar_t* printerName);
    // Deletes the driver (5 attempts 2 s apart while it is in use), its monitor
    // and its folder in the driver directory; DMError_NotFound when the spooler
    // has no such driver, or none at all.
    static HRESULT UninstallPrinterDriver(const wchar_t* driverName);
    static HRESULT UninstallMonitor(const wchar_t* monitorName);
    static bool IsWSDPrinter(std::wstring portName);
    // ERROR_SUCCESS when the spooler answers (a list of its printers), else its error.
    static DWORD SpoolerState();
};

// The data of the port monitors' transceive calls when network printer ports
// are added and configured: three 64-character UTF-16 fields (port name,
// serial number, model name) when the port belongs to the maker's monitor.
class CPortData {
public:
    static constexpr DWORD BufferSize = 384;
    CPortData() = default;
    ~CPortData();
    CPortData(const CPortData&) = delete;
    CPortData& operator=(const CPortData&) = delete;

    // The maker's monitor's ports carry the data buffer.
    void CreateBuffer();
    void SetData(const std::wstring& portName, const std::wstring& serialNumber, const std::wstring& modelName);
    DWORD GetDataSize() const;
    const BYTE* GetData() const;
    std::wstring GetPortName() const { return m_portName; }
    HRESULT OpenTransceiveInterface(std::wstring monitor);
    void ClosePrinter();
    HANDLE GetHandle() const { return m_handle; }

private:
    BYTE* m_buffer = nullptr;
    HANDLE m_handle = nullptr;
    std::wstring m_portName;
    std::wstring m_interfaceName;
    std::u16string m_portNameData;  // the data without buffer
};

// The data of a port deletion: one 64-character field, the port name.
class CPortNameData {
public:
    static constexpr DWORD BufferSize = 128;
    CPortNameData() = default;
    ~CPortNameData();
    CPortNameData(const CPortNameData&) = delete;
    CPortNameData& operator=(const CPortNameData&) = delete;

    void CreateBuffer();
    void SetPortName(const std::wstring& portName);
    DWORD GetDataSize() const;
    const BYTE* GetData() const;

private:
    BYTE* m_buffer = nullptr;
    std::wstring m_portName;
    std::u16string m_portNameData;
};

}  // namespace ZRDeviceManager
