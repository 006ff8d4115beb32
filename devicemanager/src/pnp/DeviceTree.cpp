/*
 * Builds the synthetic Plug-and-Play node store from the sysfs USB device folders. Rescan lists
 * the root folder, and ScanDevice turns each device folder and its interface folders into a
 * scratch list: a device node, one node per interface, and a print-queue node for each
 * printer-class interface. Merge then moves each node into the store under the lock. Merge keeps
 * handles and driver-key numbers stable by upper-case instance ID, so a device seen again reuses
 * both. The lookups hand out copies taken under the same lock, and IsPresent rechecks sysfs after
 * releasing it.
 */
#include "pnp/DeviceTree.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <sstream>

#include "devicemanager/DevicePaths.h"
#include "platform/utils/Environment.h"
#include "platform/utils/FileText.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/UniqueFd.h"
#include "pnp/GuidText.h"
#include "pnp/Ieee1284Id.h"

namespace ZRDeviceManager {

namespace {

// Texts a device reports about itself are read only up to these lengths:
// usblp's buffer for the IEEE-1284 ID, and a USB string descriptor (126
// UTF-16 units, at most three UTF-8 bytes each).
constexpr size_t kMaxIeee1284IdBytes = 1024;
constexpr size_t kMaxUsbStringBytes = 378;
// Limit for the numeric attributes that ReadHexAttr reads.
constexpr size_t kMaxNumberBytes = 16;

// Returns the attribute text with trailing newlines, carriage returns and NULs stripped, or an
// empty string when the read fails, so callers cannot tell a missing attribute from an empty one.
std::string ReadAttr(const std::string& dir, const char* name, size_t maxBytes = kMaxNumberBytes)
{
    std::string text;
    if (!ZRUtils::ReadFileText(ZRUtils::Utf8ToWide(dir + "/" + name), text, maxBytes)) return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\0')) text.pop_back();
    return text;
}

// Parses the attribute as hexadecimal, e.g. "0a1f" gives 2591; returns -1 when the attribute is
// missing or has no leading hex digit, and callers treat -1 as absent.
int ReadHexAttr(const std::string& dir, const char* name)
{
    std::string text = ReadAttr(dir, name);
    if (text.empty()) return -1;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 16);
    return end == text.c_str() ? -1 : static_cast<int>(v);
}

// sysfs devices are links into the device hierarchy: the folder is opened
// by its path, links followed.
ZRWinApi::CUniqueFd OpenDir(const std::string& path)
{
    return ZRWinApi::CUniqueFd(ZRWinApi::g_pKernelApi->OpenFolder(ZRUtils::Utf8ToWide(path).c_str()));
}

bool IsDirectory(const std::string& path)
{
    return OpenDir(path).IsValid();
}

// Names come back sorted, so scans visit devices and interfaces in a fixed order; an unreadable
// folder gives an empty list.
std::vector<std::string> ListDir(const std::string& path)
{
    std::vector<std::string> names;
    const ZRWinApi::CUniqueFd dir = OpenDir(path);
    if (!dir.IsValid() || !ZRWinApi::g_pKernelApi->ListFolder(dir.Get(), &names)) return {};
    std::sort(names.begin(), names.end());
    return names;
}

// The kernel driver bound to a sysfs device (basename of the "driver" link).
std::wstring BoundDriver(const std::string& dir)
{
    const ZRWinApi::CUniqueFd folder = OpenDir(dir);
    std::string target;
    if (!folder.IsValid() || !ZRWinApi::g_pKernelApi->ReadLinkAt(folder.Get(), "driver", &target) || target.empty())
        return {};
    // Basename of the link target, e.g. ".../drivers/usblp" gives "usblp"; a target without '/' is
    // used whole, because npos + 1 wraps to 0.
    return ZRUtils::Utf8ToWide(target.substr(target.find_last_of('/') + 1));
}

// The usblp minor of a printer-class interface ("usbmisc/lpN" or "usb/lpN").
int UsblpMinor(const std::string& dir)
{
    // Looks in "usbmisc" first, then "usb", and takes the first entry named "lp" followed by more
    // characters, e.g. "lp0" gives 0; returns -1 when neither folder has one.
    for (const char* sub : {"usbmisc", "usb"})
        for (const auto& n : ListDir(dir + "/" + sub))
            if (n.size() > 2 && n.compare(0, 2, "lp") == 0) return std::atoi(n.c_str() + 2);
    return -1;
}

// Each character is upper-cased before mixing, so instance IDs that differ only in case hash
// alike; different seeds give unrelated values from one text, which ScanDevice uses to fill a
// container ID from four hashes.
std::uint32_t Fnv1a(const std::wstring& text, std::uint32_t seed = 2166136261u)
{
    std::uint32_t h = seed;
    for (wchar_t c : text) {
        h ^= static_cast<std::uint32_t>(std::towupper(static_cast<wint_t>(c)));
        h *= 16777619u;
    }
    return h;
}

// Zero-padded hex of at least width digits, e.g. Hex(0x1A, 4) is "001A", or "001a" with upper
// false.
std::wstring Hex(unsigned value, int width, bool upper = true)
{
    wchar_t buf[16];
    std::swprintf(buf, 16, upper ? L"%0*X" : L"%0*x", width, value);
    return buf;
}

DeviceTreeValue Sz(const std::wstring& text)
{
    DeviceTreeValue v;
    v.type = REG_SZ;
    v.text = text;
    return v;
}
DeviceTreeValue Dword(DWORD number)
{
    DeviceTreeValue v;
    v.type = REG_DWORD;
    v.number = number;
    return v;
}
// One pass over the rule's text: what a token is replaced by is never read
// again, so a model that contains a token cannot make it expand forever.
std::wstring Expand(const std::wstring& text, const std::wstring& model, unsigned interfaceNumber)
{
    // Example: rule text "{model} #{mi}" with model "P" and interface 3 gives "P #03"; tokens
    // match case-sensitively.
    static const std::wstring kModel = L"{model}", kInterface = L"{mi}";
    std::wstring out;
    for (size_t p = 0; p < text.size();) {
        if (text.compare(p, kModel.size(), kModel) == 0) {
            out += model;
            p += kModel.size();
        } else if (text.compare(p, kInterface.size(), kInterface) == 0) {
            out += Hex(interfaceNumber, 2);
            p += kInterface.size();
        } else {
            out += text[p++];
        }
    }
    return out;
}

// Letters and digits only, as print-queue node IDs carry them.
std::wstring Compact(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text)
        if (std::iswalnum(static_cast<wint_t>(c))) out += c;
    return out;
}

// hasClass stays false for a name not in kClasses; className is kept anyway, and SetDriver then
// gives the node no driver key.
void SetClass(DeviceTreeNode& node, const std::wstring& className)
{
    node.hasClass = SetupClassByName(className, node.classGuid);
    node.className = className;
}

void SetDriver(DeviceTreeNode& node, const std::wstring& description)
{
    // A node gets no driver key when the description is empty or its class is unknown; this is how
    // an unbound interface shows as missing its driver.
    if (description.empty() || !node.hasClass) return;
    node.driverKeyName = L"-";  // numbered when the node joins the store
    node.driverKey[L"DRIVERDESC"] = Sz(description);
    // The last hardware ID is the one without REV in the lists ScanDevice builds, so hardwareIds
    // must be filled before this call.
    node.driverKey[L"MATCHINGDEVICEID"] =
        Sz(node.hardwareIds.empty() ? std::wstring() : ToUpper(node.hardwareIds.back()));
}

// Returns the IDs most specific first, e.g. kind "Class" with 7, 1, 2 gives
// "USB\Class_07&SubClass_01&Prot_02", "USB\Class_07&SubClass_01", "USB\Class_07".
std::vector<std::wstring> ClassIds(const wchar_t* kind, int cls, int sub, int proto)
{
    std::wstring base = std::wstring(L"USB\\") + kind + L"_" + Hex(static_cast<unsigned>(cls), 2);
    std::wstring withSub = base + L"&SubClass_" + Hex(static_cast<unsigned>(sub), 2);
    return {withSub + L"&Prot_" + Hex(static_cast<unsigned>(proto), 2), withSub, base};
}

}  // namespace

namespace {
struct ClassEntry {
    const wchar_t* name;
    const GUID* guid;
};
// Both lookups below search this table; a class outside it has no GUID in the tree.
const ClassEntry kClasses[] = {{L"USB", &KnownGuids::ClassUSB},
                               {L"USBDevice", &KnownGuids::ClassUSBDevice},
                               {L"Image", &KnownGuids::ClassImage},
                               {L"Printer", &KnownGuids::ClassPrinter},
                               {L"DiskDrive", &KnownGuids::ClassDiskDrive}};
}  // namespace

// The name match ignores case; guid is written only on a match.
bool SetupClassByName(const std::wstring& name, GUID& guid)
{
    for (const auto& e : kClasses)
        if (EqualsNoCase(name, e.name)) {
            guid = *e.guid;
            return true;
        }
    return false;
}

std::wstring SetupClassName(const GUID& guid)
{
    for (const auto& e : kClasses)
        if (SameGuid(*e.guid, guid)) return e.name;
    return {};
}

CDeviceTree& CDeviceTree::Instance()
{
    // A function-local static, so the environment variable is read once, on the first call; an
    // unset or empty value falls back to the standard sysfs folder.
    static CDeviceTree tree(
        [] {
            const std::string root = ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_SYSFS_USB_ROOT").value_or("");
            return root.empty() ? std::string("/sys/bus/usb/devices") : root;
        }(),
        CUsbRuleTable::LoadDefault());
    return tree;
}

CDeviceTree::CDeviceTree(std::string root, CUsbRuleTable rules) : m_root(std::move(root)), m_rules(std::move(rules))
{
}

// Also clears the driver-key numbering, so numbers start over after a reset.
void CDeviceTree::Reset(const std::string& root)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_root = root;
    m_nodes.clear();
    m_byId.clear();
    m_driverIndex.clear();
    m_nextDriverIndex.clear();
}

void CDeviceTree::SetRules(CUsbRuleTable rules)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_rules = std::move(rules);
}

void CDeviceTree::Rescan()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<DeviceTreeNode> scanned;
    // Entries without ':' are device folders; those with ':' are interfaces, which ScanDevice
    // picks out of this same list.
    const std::vector<std::string> entries = ListDir(m_root);
    for (const auto& name : entries)
        if (name.find(':') == std::string::npos) ScanDevice(name, entries, scanned);
    // Every non-root node is marked absent first; Merge marks each scanned node present again, so
    // a device that left the bus stays as a phantom.
    for (auto& node : m_nodes)
        if (node && !node->root) node->present = false;
    // Root nodes are reloaded before the scanned nodes are merged, so their numbers are skipped
    // when Merge numbers new driver keys.
    LoadRootNodesLocked();
    for (auto& node : scanned) Merge(std::move(node));
}

// Callers must hold m_lock. A known instance ID overwrites the stored node in place and keeps its
// handle; a new ID is appended and gets its index + 1 as handle.
DWORD CDeviceTree::Merge(DeviceTreeNode node)
{
    const std::wstring key = ToUpper(node.instanceId);
    if (!node.root && !node.className.empty() && !node.driverKeyName.empty()) {
        // Driver keys are numbered per class in order of first appearance and
        // keep their number for the process; numbers of root nodes are skipped.
        auto it = m_driverIndex.find(key);
        if (it == m_driverIndex.end()) {
            DWORD& next = m_nextDriverIndex[node.className];
            while (DriverKeyUsedLocked(GuidToText(node.classGuid) + L"\\" + Hex(next, 4))) ++next;
            it = m_driverIndex.emplace(key, next++).first;
        }
        node.driverKeyName = GuidToText(node.classGuid) + L"\\" + Hex(it->second, 4);
    }
    node.present = true;
    auto found = m_byId.find(key);
    if (found != m_byId.end()) {
        node.handle = found->second;
        *m_nodes[found->second - 1] = std::move(node);
        return found->second;
    }
    node.handle = static_cast<DWORD>(m_nodes.size() + 1);
    m_byId.emplace(key, node.handle);
    m_nodes.push_back(std::make_unique<DeviceTreeNode>(std::move(node)));
    return m_nodes.back()->handle;
}

void CDeviceTree::ScanDevice(const std::string& name, const std::vector<std::string>& entries,
                             std::vector<DeviceTreeNode>& out)
{
    const std::string dir = m_root + "/" + name;
    const int vid = ReadHexAttr(dir, "idVendor");
    const int pid = ReadHexAttr(dir, "idProduct");
    // A folder without readable idVendor and idProduct is not scanned as a device; class,
    // subclass, protocol and bcdDevice default to 0 when missing.
    if (vid < 0 || pid < 0) return;
    const int devClass = std::max(ReadHexAttr(dir, "bDeviceClass"), 0);
    const int devSub = std::max(ReadHexAttr(dir, "bDeviceSubClass"), 0);
    const int devProto = std::max(ReadHexAttr(dir, "bDeviceProtocol"), 0);
    const int bcd = std::max(ReadHexAttr(dir, "bcdDevice"), 0);
    const std::wstring product = ZRUtils::Utf8ToWide(ReadAttr(dir, "product", kMaxUsbStringBytes));
    const std::wstring manufacturer = ZRUtils::Utf8ToWide(ReadAttr(dir, "manufacturer", kMaxUsbStringBytes));
    std::wstring serial = ZRUtils::Utf8ToWide(ReadAttr(dir, "serial", kMaxUsbStringBytes));
    // Example of the fallback below: folder "1-1.4" with an empty serial gives "6&", then 8 hex
    // digits hashed from the folder name and device ID, then "&0&4", the part after the last '-'
    // or '.'.
    const std::wstring deviceIdPart =
        L"USB\\VID_" + Hex(static_cast<unsigned>(vid), 4) + L"&PID_" + Hex(static_cast<unsigned>(pid), 4);
    // A device without a usable serial gets a location-based instance part,
    // as Windows does.
    if (serial.empty() || serial.find_first_of(L"\\/,") != std::wstring::npos || serial.size() > 100)
        serial = L"6&" + Hex(Fnv1a(ZRUtils::Utf8ToWide(name) + deviceIdPart), 8) + L"&0&" +
                 ZRUtils::Utf8ToWide(name.substr(name.find_last_of("-.") + 1));

    // Interfaces of the active configuration, in interface order.
    struct Interface {
        std::string dir;
        std::wstring name;
        unsigned number;
        int cls, sub, proto;
    };
    std::vector<Interface> interfaces;
    // Interface folders are named "<device>:<config>.<interface>"; matching the "name:" prefix
    // keeps "1-2" from taking "1-2.3:1.0". Afterwards they are sorted by bInterfaceNumber, with a
    // missing number counting as 0.
    for (const auto& entry : entries)
        if (entry.size() > name.size() + 1 && entry.compare(0, name.size() + 1, name + ":") == 0) {
            std::string idir = m_root + "/" + entry;
            interfaces.push_back({idir, ZRUtils::Utf8ToWide(entry),
                                  static_cast<unsigned>(std::max(ReadHexAttr(idir, "bInterfaceNumber"), 0)),
                                  ReadHexAttr(idir, "bInterfaceClass"), ReadHexAttr(idir, "bInterfaceSubClass"),
                                  ReadHexAttr(idir, "bInterfaceProtocol")});
        }
    std::sort(interfaces.begin(), interfaces.end(),
              [](const Interface& a, const Interface& b) { return a.number < b.number; });

    // The model: MDL of the first IEEE-1284 device ID, else the product text.
    Ieee1284Id id1284;
    // id1284 is overwritten on each pass, so the manufacturer used below comes from the interface
    // where the loop stopped, or from the last interface when none has a model.
    for (const auto& intf : interfaces) {
        id1284 = ParseIeee1284Id(ReadAttr(intf.dir, "ieee1284_id", kMaxIeee1284IdBytes));
        if (!id1284.model.empty()) break;
    }
    const std::wstring model = !id1284.model.empty() ? id1284.model : product;
    const std::wstring maker = !id1284.manufacturer.empty() ? id1284.manufacturer : manufacturer;

    const std::wstring instanceId = deviceIdPart + L"\\" + serial;
    // These values derive from the instance ID alone, so a device keeps its prefixes and container
    // ID across rescans; the container ID is four seeded hashes laid out as a lower-case GUID.
    const std::wstring prefix = L"7&" + Hex(Fnv1a(instanceId), 8, false) + L"&0";
    const std::uint32_t c1 = Fnv1a(instanceId, 1), c2 = Fnv1a(instanceId, 2), c3 = Fnv1a(instanceId, 3);
    const std::wstring containerId = L"{" + Hex(Fnv1a(instanceId, 4), 8, false) + L"-" + Hex(c1 >> 16, 4, false) +
                                     L"-" + Hex(c1 & 0xFFFF, 4, false) + L"-" + Hex(c2 >> 16, 4, false) + L"-" +
                                     Hex(c2 & 0xFFFF, 4, false) + Hex(c3, 8, false) + L"}";
    // Decimal "vid/pid" that CheckPresent compares against the folder later, e.g. 0x0A1F and
    // 0x0001 give "2591/1".
    const std::string presence = std::to_string(vid) + "/" + std::to_string(pid);

    DeviceTreeNode device;
    device.instanceId = instanceId;
    device.enumerator = L"USB";
    device.sysfsPath = dir;
    device.presenceKey = presence;
    device.hardwareIds = {deviceIdPart + L"&REV_" + Hex(static_cast<unsigned>(bcd), 4), deviceIdPart};
    // Class 0x09 is a hub. A device of class 0x00 or 0xEF with more than one interface is
    // composite, and any other class-0 device gets no compatible IDs.
    const bool hub = devClass == 0x09;
    const bool composite = !hub && (devClass == 0x00 || devClass == 0xEF) && interfaces.size() > 1;
    if (hub)
        device.compatibleIds = ClassIds(L"Class", devClass, devSub, devProto);
    else if (composite)
        device.compatibleIds = {L"USB\\DevClass_00&SubClass_00&Prot_00", L"USB\\DevClass_00&SubClass_00",
                                L"USB\\DevClass_00", L"USB\\COMPOSITE"};
    else if (devClass != 0x00)
        device.compatibleIds = ClassIds(L"Class", devClass, devSub, devProto);
    SetClass(device, L"USB");
    device.service = hub ? L"usbhub" : composite ? L"usbccgp" : L"usb";
    device.deviceDesc = product;
    device.mfg = maker;
    SetDriver(device, hub ? L"USB Hub" : composite ? L"USB Composite Device" : L"USB Device");
    device.hardwareKey[L"CONTAINERID"] = Sz(containerId);
    // PARENTIDPREFIX is stored in lower case here, while the interface instance IDs below carry it
    // upper-cased.
    if (!interfaces.empty()) device.hardwareKey[L"PARENTIDPREFIX"] = Sz(prefix);
    out.push_back(device);

    for (const auto& intf : interfaces) {
        const std::wstring mi = Hex(intf.number, 2);
        DeviceTreeNode node;
        // Example: interface 1 gives "USB\VID_xxxx&PID_yyyy&MI_01\7&XXXXXXXX&0&0001".
        node.instanceId = deviceIdPart + L"&MI_" + mi + L"\\" + ToUpper(prefix) + L"&" + Hex(intf.number, 4);
        node.enumerator = L"USB";
        node.sysfsPath = dir;
        node.presenceKey = presence;
        node.hardwareIds = {deviceIdPart + L"&REV_" + Hex(static_cast<unsigned>(bcd), 4) + L"&MI_" + mi,
                            deviceIdPart + L"&MI_" + mi};
        node.compatibleIds = ClassIds(L"Class", intf.cls, intf.sub, intf.proto);
        node.mfg = maker;
        node.deviceDesc = product;
        node.hardwareKey[L"CONTAINERID"] = Sz(containerId);
        // Each interface takes one of three paths: printer rule, other rule, or no rule.
        const UsbInterfaceRule* rule = m_rules.Find(intf.cls, intf.sub, intf.proto);

        if (rule && rule->printer) {
            SetClass(node, L"USB");
            node.service = L"usbprint";
            SetDriver(node, L"USB Printing Support");
            // The usblp minor decides both the interface path and the port. Minor 0 gives port
            // "USB001", since the port is minor + 1 in three hex digits. Without a minor the port
            // is empty, the instance ID ends in "USB000" and no PORTNAME is written.
            const int minor = UsblpMinor(intf.dir);
            std::wstring path;
            const std::wstring printClass = GuidToText(KnownGuids::InterfaceUsbPrint);
            path = minor >= 0 ? MakeUsblpPath(static_cast<unsigned>(minor), printClass)
                              : MakeUsbInterfacePath(intf.name, printClass);
            node.interfaces.push_back({KnownGuids::InterfaceUsbPrint, path});
            const std::wstring childPrefix = L"8&" + Hex(Fnv1a(node.instanceId), 8, false) + L"&0";
            node.hardwareKey[L"PARENTIDPREFIX"] = Sz(childPrefix);

            DeviceTreeNode printer;
            const std::wstring port = minor >= 0 ? L"USB" + Hex(static_cast<unsigned>(minor + 1), 3) : L"";
            // Compact keeps only letters and digits, e.g. maker "AB" and model "X 1" give
            // "USBPRINT\ABX1".
            const std::wstring printerId = L"USBPRINT\\" + Compact(maker + model);
            printer.instanceId = printerId + L"\\" + ToUpper(childPrefix) + L"&" + (port.empty() ? L"USB000" : port);
            printer.enumerator = L"USBPRINT";
            printer.sysfsPath = dir;
            printer.presenceKey = presence;
            printer.hardwareIds = {printerId};
            printer.mfg = maker;
            printer.deviceDesc = model;
            printer.friendlyName = model;
            printer.hardwareKey[L"CONTAINERID"] = Sz(containerId);
            SetClass(printer, L"Printer");
            SetDriver(printer, Expand(rule->driver, model, intf.number));
            if (!model.empty()) printer.driverKey[L"MODELNAME"] = Sz(model);
            if (!port.empty()) printer.deviceParameters[L"PORTNAME"] = Sz(port);
            for (const auto& [param, value] : rule->params) printer.deviceParameters[ToUpper(param)] = Dword(value);
            // The interface node is pushed before its print node, so a new pair is appended in
            // tree order.
            out.push_back(node);
            out.push_back(printer);
            continue;
        }
        if (rule) {
            // An unknown setupClass leaves hasClass false, so SetDriver writes no driver key while
            // the friendly name is still set.
            SetClass(node, rule->setupClass.empty() ? std::wstring(L"USB") : rule->setupClass);
            const std::wstring desc = Expand(rule->driver, model, intf.number);
            SetDriver(node, desc);
            node.friendlyName = desc;
            if (!desc.empty()) node.driverKey[L"FRIENDLYNAME"] = Sz(desc);
            if (!rule->createFile.empty())
                node.driverKey[L"CREATEFILENAME"] = Sz(Expand(rule->createFile, model, intf.number));
            for (const auto& [param, value] : rule->params) node.deviceParameters[ToUpper(param)] = Dword(value);
            // The kind match ignores case, and unknown kinds are skipped.
            for (const auto& kind : rule->interfaces) {
                const GUID* guid = EqualsNoCase(kind, L"image")      ? &KnownGuids::InterfaceImage
                                   : EqualsNoCase(kind, L"winusb")   ? &KnownGuids::InterfaceWinUsb1
                                   : EqualsNoCase(kind, L"usbprint") ? &KnownGuids::InterfaceUsbPrint
                                                                     : nullptr;
                if (!guid) continue;
                node.interfaces.push_back({*guid, MakeUsbInterfacePath(intf.name, GuidToText(*guid))});
            }
            node.service = EqualsNoCase(node.className, L"Image") ? L"usbscan" : L"WinUSB";
        } else {
            // No rule: what the kernel made of it. An interface without a
            // driver shows as a node whose driver is missing.
            SetClass(node, L"USB");
            // The bound kernel driver's name serves as both service and driver description, so an
            // unbound interface gets an empty service and no driver key.
            node.service = BoundDriver(intf.dir);
            SetDriver(node, node.service);
        }
        out.push_back(node);
    }
}

bool CDeviceTree::CheckPresent(const DeviceTreeNode& node) const
{
    // Root nodes always count as present. Any other node needs its folder to exist and to show the
    // same decimal vid/pid as when scanned, so another device under the same folder name does not
    // match. Unreadable IDs give "-1/-1" and fail.
    if (node.root) return true;
    if (node.sysfsPath.empty() || !IsDirectory(node.sysfsPath)) return false;
    return std::to_string(ReadHexAttr(node.sysfsPath, "idVendor")) + "/" +
               std::to_string(ReadHexAttr(node.sysfsPath, "idProduct")) ==
           node.presenceKey;
}

std::optional<DeviceTreeNode> CDeviceTree::GetNode(DWORD handle) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Handles start at 1; 0, an out-of-range value and a slot emptied by removal all give nothing.
    if (handle == 0 || handle > m_nodes.size() || !m_nodes[handle - 1]) return std::nullopt;
    return *m_nodes[handle - 1];
}

std::optional<DeviceTreeNode> CDeviceTree::FindNode(const std::wstring& instanceId) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_byId.find(ToUpper(instanceId));
    if (it == m_byId.end()) return std::nullopt;
    return *m_nodes[it->second - 1];
}

bool CDeviceTree::IsPresent(DWORD handle) const
{
    auto node = GetNode(handle);
    // Needs both the flag from the last Rescan and a live sysfs check; GetNode has released the
    // lock by then, so the folder reads run unlocked.
    return node && node->present && CheckPresent(*node);
}

bool CDeviceTree::RemoveNode(DWORD handle)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (handle == 0 || handle > m_nodes.size() || !m_nodes[handle - 1]) return false;
    ForgetLocked(handle);
    return true;
}

std::vector<DWORD> CDeviceTree::GetHandles() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<DWORD> handles;
    // Removed slots are skipped; the order is handle order, which is the order of first merge.
    for (const auto& node : m_nodes)
        if (node) handles.push_back(node->handle);
    return handles;
}

std::optional<DeviceTreeNode> CDeviceTree::FindByDriverKey(const std::wstring& driverKeyName) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& node : m_nodes)
        if (node && !node->driverKeyName.empty() && EqualsNoCase(node->driverKeyName, driverKeyName)) return *node;
    return std::nullopt;
}

}  // namespace ZRDeviceManager
