// The kernel facade's descriptor operations that a device channel and the
// device tree use: waits, non-blocking transfers, links.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/UniqueFd.h"

using namespace ZRWinApi;

namespace {

// Opens a pipe with both ends non-blocking and close-on-exec. If pipe2 fails, both ends stay
// invalid, which each test checks through reader.IsValid().
struct CPipe {
    CUniqueFd reader, writer;
    CPipe()
    {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
            reader.Reset(ends[0]);
            writer.Reset(ends[1]);
        }
    }
};

}  // namespace

TEST(KernelDescriptorsTest, PollWaitsForTheEventsAsked)
{
    CPipe pipe;
    ASSERT_TRUE(pipe.reader.IsValid());
    // events starts at -1, so seeing 0 after the timeout proves the call wrote it.
    short events = -1;
    EXPECT_EQ(g_pKernelApi->PollDescriptor(pipe.reader.Get(), POLLIN, 0, &events), 0);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(g_pKernelApi->PollDescriptor(pipe.writer.Get(), POLLOUT, 0, &events), 1);
    EXPECT_TRUE(events & POLLOUT);
    DWORD moved = 0;
    ASSERT_TRUE(g_pKernelApi->WriteDescriptor(pipe.writer.Get(), "x", 1, &moved));
    // An INFINITE wait returns at once because a byte is already waiting.
    EXPECT_EQ(g_pKernelApi->PollDescriptor(pipe.reader.Get(), POLLIN, INFINITE, &events), 1);
    EXPECT_TRUE(events & POLLIN);
    // Closing the writer makes the reader report POLLHUP, even though the byte "x" is still
    // unread.
    pipe.writer.Reset();
    EXPECT_EQ(g_pKernelApi->PollDescriptor(pipe.reader.Get(), POLLIN, 0, &events), 1);
    EXPECT_TRUE(events & POLLHUP);
}

TEST(KernelDescriptorsTest, NonBlockingTransfersThatCannotMoveArePending)
{
    CPipe pipe;
    ASSERT_TRUE(pipe.reader.IsValid());
    char buffer[4096] = {};
    // moved starts at 7 to show that a pending read sets it to 0.
    DWORD moved = 7;
    // An empty non-blocking pipe does not read as zero bytes; the call fails with
    // ERROR_IO_PENDING.
    EXPECT_FALSE(g_pKernelApi->ReadDescriptor(pipe.reader.Get(), buffer, sizeof buffer, &moved));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(moved, 0u);
    // Fill the pipe: the write that no longer fits moves a part, then is pending.
    DWORD total = 0;
    // 4096-byte writes are repeated until one fails; that last call may still have moved part of
    // its data.
    for (;;) {
        if (!g_pKernelApi->WriteDescriptor(pipe.writer.Get(), buffer, sizeof buffer, &moved)) break;
        total += moved;
        // The 64 MiB bound stops the loop if the pipe never fills.
        ASSERT_LT(total, 64u * 1024 * 1024) << "the pipe never filled";
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_LT(moved, sizeof buffer);
    // A descriptor that is closed is no pending transfer.
    EXPECT_FALSE(g_pKernelApi->ReadDescriptor(-1, buffer, 1, &moved));
    // An invalid descriptor gives ERROR_INVALID_HANDLE, so a caller can tell it apart from a
    // pending transfer.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(KernelDescriptorsTest, ReadLinkAtAnswersTheLinkTextAndRefusesOthers)
{
    char pattern[] = "/tmp/tessfold-links-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // The link's target does not need to exist; ReadLinkAt returns the stored text without
    // resolving it.
    ASSERT_EQ(::symlink("../../bus/usb/drivers/usblp", (folder + "/driver").c_str()), 0);
    ASSERT_EQ(::close(::open((folder + "/plain").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
    // The folder path is widened byte by byte, which is enough for the ASCII names mkdtemp makes.
    CUniqueFd dir(g_pKernelApi->OpenFolder(std::wstring(folder.begin(), folder.end()).c_str()));
    ASSERT_TRUE(dir.IsValid());
    std::string target;
    EXPECT_TRUE(g_pKernelApi->ReadLinkAt(dir.Get(), "driver", &target));
    EXPECT_EQ(target, "../../bus/usb/drivers/usblp");
    EXPECT_FALSE(g_pKernelApi->ReadLinkAt(dir.Get(), "plain", &target));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));  // EINVAL: no link
    EXPECT_FALSE(g_pKernelApi->ReadLinkAt(dir.Get(), "missing", &target));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A name that leads out of the folder is refused with ERROR_INVALID_NAME before any lookup
    // happens.
    EXPECT_FALSE(g_pKernelApi->ReadLinkAt(dir.Get(), "../driver", &target));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    ::unlink((folder + "/driver").c_str());
    ::unlink((folder + "/plain").c_str());
    ::rmdir(folder.c_str());
}

// More names than one read of the folder returns; "." and ".." left out,
// and the caller's descriptor stays where it was.
TEST(KernelDescriptorsTest, ListFolderAnswersEveryName)
{
    char pattern[] = "/tmp/tessfold-list-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::vector<std::string> made;
    for (int i = 0; i < 300; ++i) {
        // The 40 'x' pad lengthens each entry, so the 300 names need several reads of the folder.
        made.push_back("entry-" + std::to_string(i) + std::string(40, 'x'));
        ASSERT_EQ(::close(::open((folder + "/" + made.back()).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
    }
    CUniqueFd dir(g_pKernelApi->OpenFolder(std::wstring(folder.begin(), folder.end()).c_str()));
    ASSERT_TRUE(dir.IsValid());
    std::vector<std::string> names;
    // The second pass uses the same descriptor. Getting the full list again shows that the names
    // are replaced rather than appended.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(g_pKernelApi->ListFolder(dir.Get(), &names));
        std::sort(names.begin(), names.end());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(names, made) << "pass " << pass;
    }
    // An invalid descriptor fails the listing.
    EXPECT_FALSE(g_pKernelApi->ListFolder(-1, &names));
    for (const std::string& name : made) ::unlink((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
}

// Two append-only opens of one file each add at its end, whatever the other
// wrote meanwhile; the file's status gives its size.
TEST(KernelDescriptorsTest, AnAppendOnlyOpenWritesAtTheEndAndTheStatusGivesTheSize)
{
    char pattern[] = "/tmp/tessfold-append-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    CUniqueFd dir(g_pKernelApi->OpenFolder(std::wstring(folder.begin(), folder.end()).c_str()));
    ASSERT_TRUE(dir.IsValid());
    // The OPEN_ALWAYS open creates the file. The OPEN_EXISTING open needs it to exist already, so
    // it must come second.
    CUniqueFd first(g_pKernelApi->OpenFileAt(dir.Get(), "log", FILE_APPEND_DATA, OPEN_ALWAYS));
    CUniqueFd second(g_pKernelApi->OpenFileAt(dir.Get(), "log", FILE_APPEND_DATA, OPEN_EXISTING));
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    DWORD written = 0;
    for (const auto& [fd, text] : {std::pair{first.Get(), "one\n"}, {second.Get(), "two\n"}, {first.Get(), "3\n"}})
        ASSERT_TRUE(g_pKernelApi->WriteDescriptor(fd, text, static_cast<DWORD>(std::strlen(text)), &written));
    FILE_STATUS status{};
    ASSERT_TRUE(g_pKernelApi->GetFileStatusAt(dir.Get(), "log", &status));
    EXPECT_EQ(status.kind, FileKind::Regular);
    // The three writes add 4, 4 and 2 bytes, 10 in all.
    EXPECT_EQ(status.size, 10u);
    char text[16] = {};
    CUniqueFd reader(g_pKernelApi->OpenFileAt(dir.Get(), "log", GENERIC_READ, OPEN_EXISTING));
    ASSERT_TRUE(g_pKernelApi->ReadDescriptor(reader.Get(), text, sizeof text, &written));
    // The interleaved order shows that each write landed at the end of the file, not at its
    // descriptor's own offset.
    EXPECT_EQ(std::string(text, written), "one\ntwo\n3\n");
    // Nothing but appending: a read through it fails.
    EXPECT_FALSE(g_pKernelApi->ReadDescriptor(first.Get(), text, sizeof text, &written));
    first.Reset();
    second.Reset();
    reader.Reset();
    ::unlink((folder + "/log").c_str());
    ::rmdir(folder.c_str());
}

TEST(KernelDescriptorsTest, LockDescriptorHoldsTheFileAgainstEveryOtherOpenOfIt)
{
    char pattern[] = "/tmp/tessfold-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    CUniqueFd dir(g_pKernelApi->OpenFolder(std::wstring(folder.begin(), folder.end()).c_str()));
    ASSERT_TRUE(dir.IsValid());
    CUniqueFd first(g_pKernelApi->OpenFileAt(dir.Get(), "store.lock", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    // The file already exists, so this OPEN_ALWAYS call opens it without making it again.
    CUniqueFd second(g_pKernelApi->OpenFileAt(dir.Get(), "store.lock", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    ASSERT_TRUE(first.IsValid() && second.IsValid()) << "OPEN_ALWAYS makes the file once and opens it then";
    ASSERT_TRUE(g_pKernelApi->LockDescriptor(first.Get(), INFINITE));
    // A direct non-blocking flock through the second descriptor fails, so the lock is exclusive
    // and visible to flock.
    EXPECT_EQ(::flock(second.Get(), LOCK_EX | LOCK_NB), -1);
    // Held by another: a bounded wait gives up by its time.
    const auto start = std::chrono::steady_clock::now();
    // The second descriptor is a separate open of the same file, so it must wait, and it gives up
    // after 100 ms.
    EXPECT_FALSE(g_pKernelApi->LockDescriptor(second.Get(), 100));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    first.Reset();  // the lock goes with its descriptor
    // Once the first descriptor is closed its lock is gone, and the bounded wait succeeds.
    EXPECT_TRUE(g_pKernelApi->LockDescriptor(second.Get(), 100));
    // An invalid descriptor fails both for an unbounded and for a bounded wait.
    EXPECT_FALSE(g_pKernelApi->LockDescriptor(-1, INFINITE));
    EXPECT_FALSE(g_pKernelApi->LockDescriptor(-1, 100));
    second.Reset();
    ::unlink((folder + "/store.lock").c_str());
    ::rmdir(folder.c_str());
}
