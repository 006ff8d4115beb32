#pragma once
// What one discovery answer says about one printer.

namespace ZRDiscovery {

// Text getters return the record's own text, valid while the record lives;
// a field without a value is the empty text, never null.
class IDiscoveredDevice {
public:
    virtual const wchar_t* GetId() const = 0;
    virtual const wchar_t* GetHardwareAddress() const = 0;
    virtual const wchar_t* GetHostName() const = 0;
    virtual const wchar_t* GetIPAddress() const = 0;
    virtual const wchar_t* GetMFG() const = 0;
    virtual const wchar_t* GetMDL() const = 0;
    virtual const wchar_t* GetSerialNumber() const = 0;
    virtual int GetServices() const = 0;     // DeviceServices bits
    virtual int GetAdapterType() const = 0;  // 0 unknown, 1 Ethernet, 2 Wi-Fi
    virtual ~IDiscoveredDevice() = default;
};

// Services a printer announces (pwg:Services tokens).
enum DeviceServices : int {
    DeviceServicePrint9100 = 0x01,
    DeviceServiceRestScan = 0x02,
    DeviceServiceCIFS = 0x04,
    DeviceServiceEWS = 0x08,
    DeviceServiceDSD = 0x10,
    DeviceServiceFax = 0x20,
};

}  // namespace ZRDiscovery
