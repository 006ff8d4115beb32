// A network printer whose queue the system's WSD stack made: built from the
// spooler queue (name, port, driver, model) and its device node, with the
// network identity from the node's container ID and the PnP-X properties of
// Function Discovery. Used by one thread at a time, like CNetworkDevice.
#pragma once

#include <string>
#include <vector>

#include "network/CNetworkDevice.h"

namespace ZRDeviceManager {

class CWSDNetworkDevice : public CNetworkDevice {
public:
    // The WSD device types of the Windows device profile.
    static const wchar_t* const PrintDeviceType;
    static const wchar_t* const ScanDeviceType;

    // The identifier is a serial number; flags are ignored.
    HRESULT Init(const wchar_t* identifier, ZRUtils::IProgress* progress, bool onlineOnly) override;
    using CNetworkDevice::Init;
    void Reset() override;
    // From the queue's device node; the progress sink is not used.
    virtual HRESULT Init(const CDevNode& node, ZRUtils::IProgress* progress);
    // Finds the WSD queue of the configured hardware with that serial number.
    virtual HRESULT Init(const std::wstring& serialNumber, ZRUtils::IProgress* progress);
    virtual void SetPrinterName(const std::wstring& name) { m_printerName = name; }
    virtual void SetDriverName(const std::wstring& name) { m_driverName = name; }
    virtual void SetModelName(const std::wstring& name) { m_modelName = name; }
    virtual void SetPortName(const std::wstring& name) { m_portName = name; }
    virtual std::wstring GetPortName() const { return m_portName; }
    virtual std::wstring GetPrinterName() const { return m_printerName; }
    virtual std::wstring GetDriverName() const { return m_driverName; }

    bool IsInstalled() const override;
    HRESULT Install(ZRUtils::IProgress* progress) override;
    HRESULT Uninstall(ZRUtils::IProgress* progress, DWORD flags) override;
    bool IsWSD() const override { return true; }

    HRESULT GetWSDSerialNumber(const CDevNode& node);
    std::wstring GetDeviceGUID(const std::wstring& printerName);
    std::vector<std::wstring> FindDeviceSupportedService();
    bool CreateServiceFunctions();
    HRESULT GetWSDDevice(const std::wstring& serialNumber, ZRUtils::IProgress* progress);
    const std::vector<std::wstring>& GetSupportedTypes() const { return m_supportedTypes; }

protected:
    HRESULT UninstallPrint(ZRUtils::CProgressAggregator& steps, bool force) override;
    HRESULT UninstallScan(ZRUtils::CProgressAggregator& steps, bool force) override;

private:
    std::wstring m_printerName;
    std::wstring m_driverName;
    std::wstring m_instanceId;
    std::wstring m_portName;
    std::vector<std::wstring> m_supportedTypes;
    bool m_installed = false;
};

}  // namespace ZRDeviceManager
