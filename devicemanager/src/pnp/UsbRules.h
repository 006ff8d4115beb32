// The rule table that decides what the device tree presents for a USB
// interface (the values a driver package would set on Windows). The built-in
// table ships as data (devicemanager/data/usb-interface-rules.txt, compiled
// in); an extension file named by TESSFOLD_USB_RULES is tried first.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/WinTypes.h"

namespace ZRDeviceManager {

struct UsbInterfaceRule {
    int interfaceClass = -1;  // -1: any
    int interfaceSubClass = -1;
    int interfaceProtocol = -1;
    bool printer = false;                                // kind=printer: a print-queue node below the interface
    std::wstring setupClass;                             // USB, USBDevice, Image, Printer
    std::wstring driver;                                 // driver description template ({model})
    std::vector<std::wstring> interfaces;                // image, winusb, usbprint
    std::vector<std::pair<std::wstring, DWORD>> params;  // Device Parameters values
    std::wstring createFile;                             // CreateFileName template ({mi})

    bool Matches(int cls, int sub, int proto) const;
};

class CUsbRuleTable {
public:
    // Appends the rules of `text`. False (and the line in `error`) on a
    // malformed line; the rules before it are kept.
    bool Parse(const std::string& text, std::string* error = nullptr);
    // The first rule that matches, or null.
    const UsbInterfaceRule* Find(int cls, int sub, int proto) const;
    size_t Size() const { return m_rules.size(); }

    // The extension file (when set and readable) followed by the built-in table.
    static CUsbRuleTable LoadDefault();

private:
    std::vector<UsbInterfaceRule> m_rules;
};

// The built-in table's text (generated from the data file at build time).
extern const char* const g_builtinUsbInterfaceRules;

}  // namespace ZRDeviceManager
