// A simulated network printer as a device: not installed, so its connection
// goes to its address; offers the print function.
#pragma once

#include <string>

#include "devicemanager/testing/FakeDevices.h"
#include "platform/utils/StringUtils.h"

namespace ZRDeviceModel::testing {

class CSimulatedPrinter : public ZRDeviceManager::testing::CFakeNetworkDevice {
public:
    CSimulatedPrinter(const std::string& address, std::wstring serialNumber) : serial(std::move(serialNumber))
    {
        installed = false;
        ipAddress = ZRUtils::Utf8ToWide(address);
        AddFunction(5, ipAddress);
    }
    const std::wstring& GetModelName() const override { return model; }
    const std::wstring& GetSerialNumber() const override { return serial; }

    std::wstring model = L"QM Sim 8600";
    std::wstring serial;
};

// Holds one reference and releases it at scope end.
template <class T>
struct Ref {
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref()
    {
        if (p != nullptr) p->Release();
    }
    T* p = nullptr;
};

}  // namespace ZRDeviceModel::testing
