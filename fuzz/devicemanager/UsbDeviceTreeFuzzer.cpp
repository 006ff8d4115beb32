// A USB printer's own texts (IEEE-1284 device ID, product, maker, serial)
// and interface codes, written into a private sysfs-like tree, through the
// device tree's scan and its rule expansion. Fields are separated by NUL
// bytes; the first byte picks the interface class, subclass and protocol,
// and whether a second scan refreshes what the first one found.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pnp/DeviceTree.h"
#include "pnp/Ieee1284Id.h"
#include "pnp/UsbRules.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Rewrites a file of the tree only when the input changes it: most inputs
// change one or two of the seven.
void UpdateText(const fs::path& path, const std::string& text)
{
    static std::map<std::string, std::string> written;
    auto [it, added] = written.emplace(path.string(), text);
    if (!added && it->second == text) return;
    it->second = text;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!whole) std::abort();
}

// In memory where there is such a folder.
fs::path Base()
{
    return ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
}

const fs::path& Root()
{
    static const fs::path root = [] {
        fs::path path = Base() / ("zr-fuzz-usb-" + std::to_string(::getpid()));
        fs::create_directories(path / "1-2");
        fs::create_directories(path / "1-2:1.0");
        WriteText(path / "1-2/idVendor", "1234");
        WriteText(path / "1-2/idProduct", "6001");
        WriteText(path / "1-2/bcdDevice", "0100");
        WriteText(path / "1-2/busnum", "1");
        WriteText(path / "1-2/devnum", "3");
        WriteText(path / "1-2/bDeviceClass", "00");
        WriteText(path / "1-2:1.0/bInterfaceNumber", "00");
        // Root nodes the tree reads live in the registry store: a private one.
        ::setenv("TESSFOLD_REGISTRY_DIR", (path / ".registry").c_str(), 1);
        std::atexit([] { fs::remove_all(Base() / ("zr-fuzz-usb-" + std::to_string(::getpid()))); });
        return path;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZRDeviceManager;
    if (size < 1) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = rest.find('\0', start);
        fields.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos || fields.size() == 4) break;
        start = end + 1;
    }
    fields.resize(4);
    (void)ParseIeee1284Id(fields[0]);

    static const char* const classes[] = {"07", "ff", "06", "03"};
    static const char* const protocols[] = {"01", "02", "04", "00"};
    const fs::path& root = Root();
    UpdateText(root / "1-2:1.0/bInterfaceClass", classes[data[0] & 3]);
    UpdateText(root / "1-2:1.0/bInterfaceSubClass", (data[0] & 4) ? "01" : "00");
    UpdateText(root / "1-2:1.0/bInterfaceProtocol", protocols[(data[0] >> 3) & 3]);
    UpdateText(root / "1-2:1.0/ieee1284_id", fields[0]);
    UpdateText(root / "1-2/product", fields[1]);
    UpdateText(root / "1-2/manufacturer", fields[2]);
    UpdateText(root / "1-2/serial", fields[3]);

    // One tree for every input, emptied first: it keeps every device it ever
    // saw, so without that each new serial grew the tree and every later
    // input walked all of them (and found "new" coverage in doing so).
    static CDeviceTree& tree = *new CDeviceTree(root.string(), CUsbRuleTable::LoadDefault());
    tree.Reset(root.string());
    tree.Rescan();
    if (data[0] & 0x20) tree.Rescan();  // refreshes the device it now knows
    for (const DWORD handle : tree.GetHandles()) {
        const auto node = tree.GetNode(handle);
        if (node) (void)tree.IsPresent(handle);
    }
    return 0;
}
