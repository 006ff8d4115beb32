// The USB connection through the I/O-handle layer: a pseudo-terminal stands
// in for the usblp node, a fake behind the WinUSB facade, and a forked process for the
// other holder of the machine-wide channel lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <thread>

#include "CIOUSB.h"
#include "UsbChannel.h"
#include "devicemanager/testing/FakeDevices.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

using namespace ZRIOStack;
using ZRDeviceManager::testing::CFakeUSBDevice;

namespace {

const std::wstring PrinterClassLower = L"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
const std::wstring PrinterClass = L"#{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";
const std::wstring WinUsbClassUpper = L"#{AFB4B8B5-6712-4AF4-9C8E-127A201138D7}";

// ---- fake vendor interface behind the WinUSB facade ----

struct FakeUsbState {
    // Each Read consumes at most one queued chunk, so two chunks pushed back to back need two
    // reads.
    std::deque<std::string> inData;  // what the bulk-in pipe delivers, one transfer each
    std::string outData;             // what was written to the bulk-out pipe
    // Start appends the pipe address before checking failNextTransfer, so failed transfers are
    // listed too, in call order.
    std::vector<BYTE> usedPipes;
    // Counts OpenInterface calls; a reopen after a broken channel shows up as a second open.
    int opens = 0;
    // Counts WinUsb_AbortPipe calls. The fake does not end any read there; the read ends in
    // WinUsb_GetOverlappedResult.
    int cancels = 0;
    // A one-shot flag: the next transfer of either direction fails with
    // ERROR_DEVICE_NOT_CONNECTED, and the flag clears itself.
    bool failNextTransfer = false;
};

// One bulk-in, one bulk-out and one interrupt pipe. Writes complete at once;
// a read stays pending until a wait finds data in `inData`.
class CFakeWinUsbApi : public ZRWinApi::CWinUsbApiWrapper {
public:
    FakeUsbState state;
    // Holds the folder passed to OpenInterface, converted to UTF-8, so a test can check which
    // sysfs path the connection built.
    std::string lastDir;

    // The handle handed out is the address of `state`. The other overrides ignore the handle, so
    // every interface opened on one fake shares one state.
    BOOL OpenInterface(LPCWSTR folder, WINUSB_INTERFACE_HANDLE* usb) override
    {
        ++state.opens;
        lastDir = ZRUtils::WideToUtf8(folder);
        *usb = &state;
        return TRUE;
    }
    BOOL WinUsb_Free(WINUSB_INTERFACE_HANDLE) override { return TRUE; }
    // Reporting three endpoints makes the connection query pipe indexes 0, 1 and 2 below.
    BOOL WinUsb_QueryInterfaceSettings(WINUSB_INTERFACE_HANDLE, UCHAR, USB_INTERFACE_DESCRIPTOR* setting) override
    {
        *setting = {};
        setting->bNumEndpoints = 3;
        return TRUE;
    }
    BOOL WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE, UCHAR, UCHAR index, WINUSB_PIPE_INFORMATION* pipe) override
    {
        // Index 0 is bulk-in 0x81 and index 1 is bulk-out 0x02, since a set high bit in a USB
        // endpoint address means IN. Index 2 is an interrupt pipe that no transfer here should
        // touch.
        static const WINUSB_PIPE_INFORMATION pipes[] = {
            {UsbdPipeTypeBulk, 0x81, 512, 0}, {UsbdPipeTypeBulk, 0x02, 512, 0}, {UsbdPipeTypeInterrupt, 0x83, 8, 1}};
        *pipe = pipes[index];
        return TRUE;
    }
    BOOL WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE, UCHAR pipe, UCHAR* buffer, ULONG size, ULONG* moved,
                          LPOVERLAPPED) override
    {
        // A failing Start leaves the last-error value set, so the connection sees the same error a
        // real failing write gives.
        if (!Start(pipe)) return FALSE;
        state.outData.append(reinterpret_cast<char*>(buffer), size);
        *moved = size;
        return TRUE;
    }
    BOOL WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE, UCHAR pipe, UCHAR* buffer, ULONG size, ULONG*,
                         LPOVERLAPPED overlapped) override
    {
        if (!Start(pipe)) return FALSE;
        // The pending read is keyed by its OVERLAPPED address, and WaitForOverlapped and
        // WinUsb_GetOverlappedResult find it the same way. A second read on the same OVERLAPPED
        // replaces the first.
        m_reads[overlapped] = {buffer, size};
        // FALSE with ERROR_IO_PENDING is the overlapped-I/O way of saying the transfer started but
        // has not finished.
        ZRWinApi::SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    DWORD WaitForOverlapped(WINUSB_INTERFACE_HANDLE, LPOVERLAPPED overlapped, DWORD ms) override
    {
        // at() throws for an OVERLAPPED that never started a read.
        Read& read = m_reads.at(overlapped);
        // A read completes only here, taking the front chunk. A chunk longer than the read's
        // buffer is cut to fit, and the rest is dropped: a 17-byte chunk into a 512-byte buffer
        // moves 17 bytes.
        if (!read.ended && !state.inData.empty()) {
            std::string data = state.inData.front();
            state.inData.pop_front();
            read.moved = static_cast<ULONG>(std::min<size_t>(data.size(), read.size));
            std::copy_n(data.data(), read.moved, read.buffer);
            read.ended = true;
        }
        // The fake sleeps at most 5 ms per wait, so a connection polling every 10 ms against a 30
        // ms deadline loops a few times without slowing the suite.
        if (!read.ended) std::this_thread::sleep_for(std::chrono::milliseconds(std::min<DWORD>(ms, 5)));
        return read.ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    BOOL WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE, UCHAR) override
    {
        ++state.cancels;
        return TRUE;
    }
    BOOL WinUsb_GetOverlappedResult(WINUSB_INTERFACE_HANDLE, LPOVERLAPPED overlapped, LPDWORD moved, BOOL) override
    {
        // The record is copied before it is erased, so each OVERLAPPED gives its result once.
        Read read = m_reads.at(overlapped);
        m_reads.erase(overlapped);
        *moved = read.moved;
        // A read that never got data reports ERROR_OPERATION_ABORTED, which is what a cancelled
        // transfer looks like after the abort.
        if (!read.ended) ZRWinApi::SetLastError(ERROR_OPERATION_ABORTED);
        return read.ended;
    }

private:
    struct Read {
        UCHAR* buffer = nullptr;
        ULONG size = 0;
        ULONG moved = 0;
        bool ended = false;
    };
    bool Start(UCHAR pipe)
    {
        state.usedPipes.push_back(pipe);
        if (!state.failNextTransfer) return true;
        state.failNextTransfer = false;
        ZRWinApi::SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    std::map<LPOVERLAPPED, Read> m_reads;
};

// Swaps the USB folders for one test.
struct ScopedUsbEnvironment {
    // The whole environment is copied at construction and written back in the destructor, so later
    // tests see the original folders again.
    UsbEnvironment saved = GetUsbEnvironment();
    explicit ScopedUsbEnvironment(const std::string& lpDir)
    {
        GetUsbEnvironment().usblpDir = lpDir;
        // A fixed sysfs root makes the vendor path predictable: interface "1-4:1.1" opens
        // "/fake/sys/1-4:1.1".
        GetUsbEnvironment().sysfsDevicesDir = "/fake/sys";
    }
    ~ScopedUsbEnvironment() { GetUsbEnvironment() = saved; }
};

// A raw pseudo-terminal: the test holds the master, the connection opens the slave.
struct Pty {
    int master = -1;
    std::string slaveName;  // the number under /dev/pts
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        // ptsname gives a full path such as "/dev/pts/3". Only the "3" is kept, and with usblpDir
        // set to "/dev/pts" the connection rebuilds the same node.
        std::string slave = ::ptsname(master);
        slaveName = slave.substr(slave.rfind('/') + 1);
        // Settings made through this short-lived descriptor stay on the terminal after it closes.
        // Raw mode turns off echo and line translation, so bytes pass through unchanged in both
        // directions.
        int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        termios mode{};
        ::tcgetattr(fd, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(fd, TCSANOW, &mode);
        ::close(fd);
    }
    ~Pty() { ::close(master); }
};

// Wraps one CIOUSB per scope: the constructor takes a reference, the destructor calls Dispose, and
// operator-> forwards calls.
struct Usb {
    CIOUSB* io = new CIOUSB();
    Usb() { io->AddRef(); }
    ~Usb() { io->Dispose(); }
    CIOUSB* operator->() { return io; }
};

// Makes a fresh directory holding one empty node file of the given name. The caller removes the
// directory afterwards with rm -rf.
std::string TempDirWithNode(const char* node)
{
    // mkdtemp rewrites the XXXXXX suffix in place, which is why the template is a writable array
    // and not a literal pointer.
    char folder[] = "/tmp/zr-io-usb-XXXXXX";
    std::string dir = ::mkdtemp(folder);
    std::string file = dir + "/" + node;
    ::close(::open(file.c_str(), O_CREAT | O_RDWR, 0600));
    return dir;
}

}  // namespace

TEST(USBConnection, PrinterClassReadsAheadThroughTheShadowBuffer)
{
    Pty pty;
    ScopedUsbEnvironment environment("/dev/pts");
    Usb usb;
    ASSERT_EQ(
        S_OK,
        usb->Initialize(
            (L"usblp:" + std::wstring(pty.slaveName.begin(), pty.slaveName.end()) + PrinterClassLower).c_str()));
    // The class suffix is passed in lower case here, and the printer-class behaviour still
    // applies.
    EXPECT_TRUE(usb->IsShadowBufferActive());
    EXPECT_FALSE(usb->IsWinUsb());
    ASSERT_EQ(S_OK, usb->Open(nullptr));
    usb->SetReadTimeout(300);

    // The repeating alphabet makes any misplaced or repeated chunk change the substrings compared
    // below.
    std::string data(3000, 'a');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(static_cast<ssize_t>(data.size()), ::write(pty.master, data.data(), data.size()));
    // The pause lets all 3000 bytes reach the slave side before the first read, so the read-ahead
    // finds a full 2048 bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    BYTE buffer[4096];
    ULONG read = 0;
    ASSERT_EQ(S_OK, usb->Read(buffer, 100, &read, nullptr));  // fills up to 2048 from the device
    EXPECT_EQ(100u, read);
    EXPECT_EQ(data.substr(0, 100), std::string(reinterpret_cast<char*>(buffer), read));
    ASSERT_EQ(S_OK, usb->Read(buffer, 100, &read, nullptr));  // from the buffer
    EXPECT_EQ(data.substr(100, 100), std::string(reinterpret_cast<char*>(buffer), read));
    ASSERT_EQ(S_OK, usb->Read(buffer, 4096, &read, nullptr));  // the rest of the buffer only
    // The shadow buffer held 2048 bytes and two reads took 100 each, so 1848 come back although
    // 4096 were asked for.
    EXPECT_EQ(2048u - 200u, read);
    ASSERT_EQ(S_OK, usb->Read(buffer, 4096, &read, nullptr));  // straight from the device
    // 3000 - 2048 = 952 bytes were still waiting on the device after the shadow buffer was filled.
    EXPECT_EQ(3000u - 2048u, read);
    EXPECT_EQ(data.substr(2048), std::string(reinterpret_cast<char*>(buffer), read));
    // Everything is drained, so this read waits the 300 ms read timeout and reports
    // IOError_Timeout.
    EXPECT_EQ(IOError_Timeout, usb->Read(buffer, 100, &read, nullptr));

    ULONG written = 0;
    ASSERT_EQ(S_OK, usb->Write(reinterpret_cast<const BYTE*>("QMJ"), 3, &written, nullptr));
    char echo[8] = {};
    // Because the terminal is raw, exactly the three written bytes arrive at the master.
    EXPECT_EQ(3, ::read(pty.master, echo, sizeof echo));
    EXPECT_STREQ("QMJ", echo);
    EXPECT_EQ(S_OK, usb->Close());
    EXPECT_FALSE(usb->IsOpen());
}

TEST(USBConnection, VendorChannelUsesBulkPipesAndCancelsAtTheDeadline)
{
    CFakeWinUsbApi api;
    ZRWinApi::CScopedApi<ZRWinApi::IWinUsbApi> swap(ZRWinApi::g_pWinUsbApi, &api);
    ScopedUsbEnvironment environment("/dev/usb");
    Usb usb;
    // The "usbif:" path with this class suffix selects the vendor channel behind the WinUSB facade
    // instead of the usblp node.
    ASSERT_EQ(S_OK, usb->Initialize((L"usbif:1-4:1.1" + WinUsbClassUpper).c_str()));
    EXPECT_TRUE(usb->IsWinUsb());
    EXPECT_FALSE(usb->IsShadowBufferActive());
    ASSERT_EQ(S_OK, usb->Open(nullptr));
    EXPECT_EQ("/fake/sys/1-4:1.1", api.lastDir);

    ULONG moved = 0;
    ASSERT_EQ(S_OK, usb->Write(reinterpret_cast<const BYTE*>("GET / HTTP/1.1\r\n\r\n"), 18, &moved, nullptr));
    EXPECT_EQ("GET / HTTP/1.1\r\n\r\n", api.state.outData);
    api.state.inData.push_back("HTTP/1.1 200 OK\r\n");
    BYTE buffer[512];
    ASSERT_EQ(S_OK, usb->Read(buffer, sizeof buffer, &moved, nullptr));
    EXPECT_EQ(17u, moved);
    // The write went to bulk-out 0x02 and the read to bulk-in 0x81; the interrupt pipe was never
    // used.
    EXPECT_EQ((std::vector<BYTE>{0x02, 0x81}), api.state.usedPipes);

    usb->SetReadTimeout(30);
    usb->SetReadWaitInterval(10);
    // No chunk is queued, so the read stays pending. After the 30 ms deadline, polled in 10 ms
    // steps, the connection aborts the pipe and returns IOError_Timeout.
    EXPECT_EQ(IOError_Timeout, usb->Read(buffer, sizeof buffer, &moved, nullptr));
    EXPECT_GE(api.state.cancels, 1) << "the pending transfer was cancelled";

    // A hard failure marks the channel broken once; the next Open reopens it.
    api.state.failNextTransfer = true;
    EXPECT_EQ(IOError_Fail, usb->Write(buffer, 1, &moved, nullptr));
    ASSERT_EQ(S_OK, usb->Open(nullptr));
    // The failed write broke the channel, so this Open really reopened the interface, which makes
    // two OpenInterface calls.
    EXPECT_EQ(2, api.state.opens);
    api.state.failNextTransfer = true;
    EXPECT_EQ(IOError_Fail, usb->Write(buffer, 1, &moved, nullptr));
    // Only the first IsOpen after the failure reports false; the next call reports true again.
    EXPECT_FALSE(usb->IsOpen());
    EXPECT_TRUE(usb->IsOpen()) << "the test consumes the failure signal";
    // Cleanup runs before the connection is initialized again with a different kind of path.
    usb->Cleanup();

    // A later printer-class path drops the vendor channel again.
    ASSERT_EQ(S_OK, usb->Init((L"usblp:lp0" + PrinterClass).c_str()));
    EXPECT_FALSE(usb->IsWinUsb());
    EXPECT_TRUE(usb->IsShadowBufferActive());
}

TEST(USBConnection, DeviceFunctionsAndMissingInstallation)
{
    std::string dir = TempDirWithNode("lp0");
    ScopedUsbEnvironment environment(dir);
    CFakeUSBDevice device;
    device.AddFunction(5, L"usblp:lp0" + PrinterClass);
    Usb none;
    // Only function type 5 exists, and types {1, 2} do not include it, so Initialize fails.
    EXPECT_EQ(IOError_Fail, none->Initialize(&device, {1, 2}));

    Usb usb;
    // From the accepted types {1, 5}, the one the device offers is chosen, as
    // GetSelectedFunctionType shows.
    ASSERT_EQ(S_OK, usb->Initialize(&device, {1, 5}));
    ASSERT_EQ(S_OK, usb->Open(nullptr));
    EXPECT_EQ(5, usb->GetSelectedFunctionType());
    EXPECT_STREQ((L"usblp:lp0" + PrinterClass).c_str(), usb->GetServiceAddress());
    usb->Close();

    CFakeUSBDevice bare;
    bare.AddFunction(5, L"usblp:lp0" + PrinterClass);
    Usb gone;
    ASSERT_EQ(S_OK, gone->Initialize(&bare, {5}));
    // The function is removed after Initialize. Open looks it up again and maps DMError_NotPresent
    // to Error_DeviceNotInstalled.
    bare.functions.clear();
    bare.missingFunctionResult = ZRDeviceManager::DMError_NotPresent;
    EXPECT_EQ(Error_DeviceNotInstalled, gone->Open(nullptr));
    EXPECT_FALSE(gone->IsOpen());

    // When the device refresh itself fails with DMError_NotFound, Open reports
    // IOError_DeviceNotAvailable instead.
    bare.refreshResult = ZRDeviceManager::DMError_NotFound;
    EXPECT_EQ(IOError_DeviceNotAvailable, gone->Open(nullptr));
    std::system(("rm -rf " + dir).c_str());
}

TEST(USBConnection, ReadAfterTheEndOfTheChannelWaitsOnTheKernelClock)
{
    std::string dir = TempDirWithNode("lp0");  // an empty node: its stream ends at once
    ScopedUsbEnvironment environment(dir);
    // The fake clock replaces the kernel API, so the 30 s deadline passes through recorded sleeps
    // and not real time.
    ZRWinApi::CFakeClockKernelApi clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
    Usb usb;
    ASSERT_EQ(S_OK, usb->Initialize((L"usblp:lp0" + PrinterClass).c_str()));
    ASSERT_EQ(S_OK, usb->Open(nullptr));
    usb->SetReadTimeout(30000);
    BYTE buffer[16];
    ULONG read = 0;
    // Nothing more will come: the read waits out its deadline, on the clock
    // a test can move.
    EXPECT_EQ(IOError_Timeout, usb->Read(buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(0u, read);
    // The fake tick count reached at least the full 30000 ms timeout before the read gave up.
    EXPECT_GE(clock.GetTickCount(), 30000u);
    EXPECT_GT(clock.SleepCalls(), 0u);
    usb->Close();
    std::system(("rm -rf " + dir).c_str());
}

TEST(USBConnection, ChannelLockExcludesAnotherProcess)
{
    std::string dir = TempDirWithNode("lp7");
    ScopedUsbEnvironment environment(dir);
    // A path unique to this run, so a crashed earlier run cannot hold it.
    std::wstring path = L"usblp:lp7#{" + std::to_wstring(::getpid()) + L"}";
    CFakeUSBDevice device;
    device.AddFunction(5, path);

    // Two connections of one process exclude each other too.
    {
        // Two connections on the same path in one process: the second gets IOError_Busy until the
        // first closes.
        Usb first, second;
        ASSERT_EQ(S_OK, first->Initialize(&device, {5}));
        ASSERT_EQ(S_OK, second->Initialize(&device, {5}));
        ASSERT_EQ(S_OK, first->Open(nullptr));
        EXPECT_EQ(IOError_Busy, second->Open(nullptr));
        first->Close();
        EXPECT_EQ(S_OK, second->Open(nullptr));
        second->Close();
    }

    // `ready` carries bytes from child to parent ("y"/"n", then "c" after closing), and `release`
    // carries the parent's go-ahead to the child.
    int ready[2], release[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(release));
    // The child works on its own copies of `device` and the environment after fork. Only the
    // channel lock and the two pipes link the processes.
    pid_t child = ::fork();
    if (child == 0) {
        Usb holder;
        // The reply is 'n' if either Initialize or Open fails, so the parent stops at once instead
        // of testing against a child that holds nothing.
        char byte = holder->Initialize(&device, {5}) == S_OK && holder->Open(nullptr) == S_OK ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        holder->Close();
        (void)!::write(ready[1], "c", 1);
        ::_exit(0);
    }
    char byte = 0;
    // This blocks until the child reports, so the Open below runs while the child holds the
    // channel.
    ASSERT_EQ(1, ::read(ready[0], &byte, 1));
    ASSERT_EQ('y', byte);
    Usb other;
    ASSERT_EQ(S_OK, other->Initialize(&device, {5}));
    EXPECT_EQ(IOError_Busy, other->Open(nullptr));
    (void)!::write(release[1], "x", 1);
    // The "c" arrives only after the child's Close, so the lock must be free when Open runs next.
    ASSERT_EQ(1, ::read(ready[0], &byte, 1));
    EXPECT_EQ(S_OK, other->Open(nullptr)) << "free after the other process closed";
    other->Close();
    int status = 0;
    ::waitpid(child, &status, 0);
    // _exit(0) in the child skips the parent's test teardown and reports success through the exit
    // status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    std::system(("rm -rf " + dir).c_str());
}

TEST(USBConnection, PathBoundConnectionNeedsNoLock)
{
    std::string dir = TempDirWithNode("lp3");
    ScopedUsbEnvironment environment(dir);
    Usb a, b;
    // A path with no class suffix: both connections open the same node at once, with no
    // IOError_Busy.
    ASSERT_EQ(S_OK, a->Initialize(L"usblp:lp3"));
    ASSERT_EQ(S_OK, b->Initialize(L"usblp:lp3"));
    EXPECT_EQ(S_OK, a->Open(nullptr));
    EXPECT_EQ(S_OK, b->Open(nullptr));
    EXPECT_EQ(IOError_Fail, [&] {
        Usb bad;
        // A ".." node name makes Open fail.
        bad->Initialize(L"usblp:..");
        return bad->Open(nullptr);
    }());
    std::system(("rm -rf " + dir).c_str());
}

// The printer channel's end as the printer sees it: closed after a whole
// transfer, nothing more; a transfer cut short (the write time-out towards
// a printer that stopped taking data) is aborted with the printer class's
// soft reset, so the printer drops what it holds instead of taking it for
// a whole file.
TEST(USBConnection, ACutTransferEndsWithThePrinterSoftReset)
{
    // Records the soft resets; a pseudo-terminal refuses them as any
    // channel that is not a printer's does.
    class CResetRecorder : public ZRWinApi::CKernelApiWrapper {
    public:
        std::vector<int> resets;
        // Each reset is recorded and then passed on to the real call, which the pseudo-terminal
        // refuses; the count is what the cases check.
        BOOL ResetPrinterChannel(int fd) override
        {
            resets.push_back(fd);
            return CKernelApiWrapper::ResetPrinterChannel(fd);
        }
    };
    struct Case {
        const char* name;
        size_t total;
        bool fitsTheChannel;
        bool abort;
    } cases[] = {
        {"whole, closed", 3000, true, false},
        {"cut by the write time-out, aborted", 8u << 20, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ScopedUsbEnvironment environment("/dev/pts");
        CResetRecorder kernel;
        ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &kernel);
        Usb usb;
        ASSERT_EQ(S_OK,
                  usb->Initialize(
                      (L"usblp:" + std::wstring(pty.slaveName.begin(), pty.slaveName.end()) + PrinterClass).c_str()));
        ASSERT_EQ(S_OK, usb->Open(nullptr));
        usb->SetWriteTimeout(200);
        usb->SetWriteWaitInterval(20);
        const std::vector<BYTE> file(c.total, 'f');
        ULONG written = 0;
        const HRESULT hr = usb->Write(file.data(), static_cast<ULONG>(file.size()), &written, nullptr);
        EXPECT_EQ(c.fitsTheChannel ? S_OK : IOError_Timeout, hr);
        // Abort after the cut transfer issues the soft reset; Close after a whole transfer issues
        // none. Both leave the connection closed.
        EXPECT_EQ(S_OK, c.abort ? usb->Abort() : usb->Close());
        EXPECT_FALSE(usb->IsOpen());
        EXPECT_EQ(c.abort ? 1u : 0u, kernel.resets.size());
    }
}

// A write on the non-blocking printer channel returns once its last block is
// handed to the device, and closing kills a block still under way: a
// write-only channel closes once the channel is writable again (the block
// is done); a printer that does not take it within the write time-out gets
// the soft reset and Close answers the failure.
TEST(USBConnection, AWriteOnlyChannelClosesOnlyOnceThePrinterTookTheLastBlock)
{
    class CPrinterChannel : public ZRWinApi::CKernelApiWrapper {
    public:
        bool takesTheLastBlock = true;
        std::vector<DWORD> waits;  // of the writable channel
        std::vector<int> resets;
        // Every writable wait records its timeout. When the printer does not take the last block,
        // the fake reports "not ready" without polling the real descriptor, so the wait fails as
        // if the full time-out had passed.
        int PollDescriptor(int fd, short events, DWORD milliseconds, short* returnedEvents) override
        {
            if (events & POLLOUT) waits.push_back(milliseconds);
            if ((events & POLLOUT) && !takesTheLastBlock) {
                *returnedEvents = 0;
                return 0;
            }
            return CKernelApiWrapper::PollDescriptor(fd, events, milliseconds, returnedEvents);
        }
        BOOL ResetPrinterChannel(int fd) override
        {
            resets.push_back(fd);
            return CKernelApiWrapper::ResetPrinterChannel(fd);
        }
    };
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "takes the last block" : "does not take the last block");
        Pty pty;
        ScopedUsbEnvironment environment("/dev/pts");
        CPrinterChannel kernel;
        kernel.takesTheLastBlock = takes;
        ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &kernel);
        Usb usb;
        ASSERT_EQ(S_OK,
                  usb->Initialize(
                      (L"usblp:" + std::wstring(pty.slaveName.begin(), pty.slaveName.end()) + PrinterClass).c_str()));
        ASSERT_EQ(S_OK, usb->Open(nullptr));
        // Set after Open and before the write, so Close waits for the writable channel before it
        // finishes.
        usb->SetWriteOnly();
        usb->SetWriteTimeout(300);
        const std::vector<BYTE> file(3000, 'f');
        ULONG written = 0;
        ASSERT_EQ(S_OK, usb->Write(file.data(), static_cast<ULONG>(file.size()), &written, nullptr));
        EXPECT_EQ(takes ? S_OK : IOError_Fail, usb->Close());
        EXPECT_FALSE(usb->IsOpen());
        // The write issued no writable wait of its own. The single 300 ms wait belongs to Close
        // and equals the write time-out.
        EXPECT_EQ(std::vector<DWORD>{300}, kernel.waits)
            << "the close waits for the channel, up to the write time-out";
        // A printer that never took the block gets exactly one soft reset, and Close reports
        // IOError_Fail.
        EXPECT_EQ(takes ? 0u : 1u, kernel.resets.size());
    }
}
