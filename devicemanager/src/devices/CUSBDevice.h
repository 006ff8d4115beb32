// A USB printer found in the device tree.
#pragma once

#include <string>
#include <vector>

#include "devicemanager/IUSBDevice.h"
#include "devices/CDeviceT.h"
#include "pnp/CDevNode.h"

namespace ZRDeviceManager {

class CUSBDevice : public CDeviceT<IUSBDevice> {
public:
    CUSBDevice() = default;

    // By serial number (any case) or spooler port name "USBnnn".
    HRESULT Init(const wchar_t* identifier, ZRUtils::IProgress* progress, bool onlineOnly) override;
    // Decides whether a USB device node is a device of interest.
    virtual HRESULT Init(const CDevNode& node, ZRUtils::IProgress* progress);

    bool IsInstalled() const override;
    bool IsOnline() const override;
    DWORD GetConnectionType() const override { return DeviceConnection_USB; }
    HRESULT QueryNetworkDevice(INetworkDevice** out) override;
    HRESULT QueryUSBDevice(IUSBDevice** out) override;
    HRESULT Refresh(ZRUtils::IProgress* progress) override;
    HRESULT Install(ZRUtils::IProgress* progress) override;
    HRESULT Uninstall(ZRUtils::IProgress* progress, DWORD flags) override;
    bool IsWSD() const override { return false; }
    const std::wstring& GetDevNodeInstanceID() const override { return m_instanceId; }
    const std::vector<std::wstring>& GetBadDevNodeInstanceIDList() const override { return m_badNodeIds; }

private:
    void ScanDevNode(const CDevNode& node);

    CDevNode m_node;
    std::wstring m_instanceId;
    std::vector<std::wstring> m_badNodeIds;
    std::wstring m_modelNameOverride;
};

// The "USBID" filter of "config.ini" [DeviceInfo], read on first use and kept;
// an empty value is read again on the next use. Thread-safe.
std::wstring GetUsbIdFilter();
// Tests: replaces the reader (null restores the "config.ini" reader) and
// forgets the kept value.
void SetUsbIdFilterReader(std::wstring (*reader)());

}  // namespace ZRDeviceManager
