// Configuration files are opened once, not through a link, and checked and
// read on that one descriptor.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <utility>

#include "RegistryTestSupport.h"
#include "platform/utils/ConfigFileSafety.h"
#include "platform/utils/IniFile.h"
#include "platform/utils/StringUtils.h"

using ZRTestSupport::CTempFolder;
using ZRTestSupport::WriteFileText;

namespace {

std::wstring Wide(const std::string& text)
{
    return ZRUtils::Utf8ToWide(text);
}

// The value of [S] K through a configuration file's reader.
std::wstring ReadKey(const std::string& path)
{
    ZRUtils::CIniFile ini;
    ini.RequireSafeFile();
    ini.SetFilePath(Wide(path));
    std::wstring value;
    ini.GetString(L"S", L"K", value);
    return value;
}

void WriteIni(const std::string& path, const std::string& value, mode_t mode)
{
    WriteFileText(path, "[S]\nK=" + value + "\n");
    ::chmod(path.c_str(), mode);
}

// In a child (gtest death test): drops root to the unprivileged user, for
// whom a file of root's own with mode 0600 cannot be read, then reads.
void ReadAsUnprivileged(const std::string& path)
{
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
    std::_Exit(ReadKey(path).empty() ? 0 : 1);
}

}  // namespace

// Each file that is not read gives its reason, on standard error too; a
// missing file reads as empty without one.
TEST(ConfigFileSafetyTest, FilesThatCannotBeTrustedOrReadAreRefusedWithTheirReason)
{
    CTempFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    const std::string good = folder.File("good.ini");
    WriteIni(good, "good", 0644);
    EXPECT_EQ(ReadKey(good), L"good");

    std::string text;
    EXPECT_TRUE(ZRUtils::ReadSafeConfigFile(Wide(folder.File("missing.ini")), text));
    EXPECT_TRUE(text.empty());

    const std::string link = folder.File("link.ini");
    ASSERT_EQ(0, ::symlink(good.c_str(), link.c_str()));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ZRUtils::ReadSafeConfigFile(Wide(link), text));
    EXPECT_EQ(ReadKey(link), L"");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Tessfold: configuration file " + link + " ignored: a symbolic link; it is read as empty\n");

    const std::string fifo = folder.File("fifo.ini");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
    EXPECT_FALSE(ZRUtils::ReadSafeConfigFile(Wide(fifo), text)) << "a FIFO neither blocks nor is read";

    // Readable by its owner only: the running user (unprivileged) cannot
    // read it. Before, nothing said why and the run blamed the file's content.
    const std::string closed = folder.File("closed.ini");
    WriteIni(closed, "secret", ::geteuid() == 0 ? 0600 : 0000);
    EXPECT_EXIT(ReadAsUnprivileged(closed), ::testing::ExitedWithCode(0),
                ::testing::HasSubstr("Tessfold: configuration file " + closed +
                                     " ignored: cannot be read (Permission denied); it is read as empty\n"));
}

// A missing optional file (config.ini) reads as empty without a word, also
// when its folder is missing; a required one (Tessfold.ini, a device file)
// is named on standard error, as an unreadable one is.
TEST(ConfigFileSafetyTest, MissingFileIsSilentUnlessRequired)
{
    CTempFolder folder;
    WriteFileText(folder.File("file"), "not a folder");
    const std::pair<std::string, std::string> cases[] = {
        {folder.File("missing.ini"), "No such file or directory"},
        {folder.File("missing/Tessfold.ini"), "No such file or directory"},
        {folder.File("file/Tessfold.ini"), "Not a directory"},
    };
    for (const auto& [path, cause] : cases) {
        SCOPED_TRACE(path);
        std::string text = "stale";
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(ZRUtils::ReadSafeConfigFile(Wide(path), text));
        EXPECT_EQ(text, "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

        text = "stale";
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(ZRUtils::ReadSafeConfigFile(Wide(path), text, true));
        EXPECT_EQ(text, "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Tessfold: configuration file " + path +
                                                                " ignored: cannot be read (" + cause +
                                                                "); it is read as empty\n");
    }
}

// The formats hold a few lines: a larger file (sparse here) is refused
// before a byte of it is read, through the key reader too.
TEST(ConfigFileSafetyTest, FileAboveTheSizeBoundIsRefusedUnread)
{
    CTempFolder folder;
    const struct {
        const char* name;
        off_t size;
        bool read;
    } cases[] = {
        {"bound.ini", static_cast<off_t>(ZRUtils::kConfigFileMaxBytes), true},
        {"above.ini", static_cast<off_t>(ZRUtils::kConfigFileMaxBytes) + 1, false},
        {"huge.ini", off_t{1} << 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        WriteIni(path, "v", 0644);
        ASSERT_EQ(0, ::truncate(path.c_str(), c.size));
        std::string text;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(c.read, ZRUtils::ReadSafeConfigFile(Wide(path), text));
        EXPECT_EQ(ReadKey(path), c.read ? L"v" : L"");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(text.size(), c.read ? static_cast<size_t>(c.size) : 0u);
        EXPECT_EQ(err, c.read ? std::string()
                              : "Tessfold: configuration file " + path + " ignored: larger than 1 MiB (" +
                                    std::to_string(c.size) + " bytes); it is read as empty\n");
    }
}

// Each key read checks the file again but reads it only when it changed:
// numbered keys are read one by one, and a file read again for each grew
// quadratic. A file changed in the same clock tick as it was read is read
// again all the same.
TEST(ConfigFileSafetyTest, KeyReadsReadTheFileAgainOnlyWhenItChanged)
{
    CTempFolder folder;
    const std::string path = folder.File("Tessfold.ini");
    ZRUtils::CIniFile ini;
    ini.RequireSafeFile(true);
    ini.SetFilePath(Wide(path));
    const auto key = [&ini] {
        std::wstring value;
        ini.GetString(L"S", L"K", value);
        return value;
    };
    // Rewritten in place, size kept, at a modification time of our choice.
    const auto rewrite = [&path](const std::string& value, const struct timespec* when) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        const std::string text = "[S]\nK=" + value + "\n";
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
        if (when) {
            const struct timespec times[2] = {*when, *when};
            ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
        }
    };
    WriteIni(path, "one", 0644);
    const struct timespec hourAgo = {::time(nullptr) - 3600, 0};
    rewrite("one", &hourAgo);
    EXPECT_EQ(key(), L"one");
    rewrite("two", &hourAgo);
    EXPECT_EQ(key(), L"one") << "the file looks unchanged: not read again";
    rewrite("two", nullptr);
    EXPECT_EQ(key(), L"two");

    struct stat info {};
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    rewrite("six", &info.st_mtim);  // a change within the same tick
    EXPECT_EQ(key(), L"six");
}

// Another user swaps the name between a link to a file that passes the check
// and a file of its own that does not: whatever the timing, the reader never
// gets the other file's value.
TEST(ConfigFileSafetyTest, NameSwappedBetweenLinkAndForeignFileIsNeverRead)
{
    CTempFolder folder;
    const std::string config = folder.File("Tessfold.ini");
    const std::string trusted = folder.File("trusted.ini");
    const std::string foreign = folder.File("foreign.ini");
    WriteIni(trusted, "trusted", 0644);
    WriteIni(foreign, "foreign", 0666);  // writable by others: refused by its mode
    WriteIni(config, "trusted", 0644);

    constexpr int kSwaps = 400;
    std::atomic<int> swaps{0};
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string linkName = folder.File("swap.lnk");
        const std::string fileName = folder.File("swap.reg");
        while (!stop) {
            std::remove(linkName.c_str());
            if (::symlink(trusted.c_str(), linkName.c_str()) != 0 || std::rename(linkName.c_str(), config.c_str()))
                break;
            std::remove(fileName.c_str());
            if (::link(foreign.c_str(), fileName.c_str()) != 0 || std::rename(fileName.c_str(), config.c_str()))
                break;
            ++swaps;
        }
        stop = true;
    });
    int reads = 0, wins = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stop && (swaps < kSwaps || reads < kSwaps) && std::chrono::steady_clock::now() < deadline) {
        wins += ReadKey(config) == L"foreign";
        ++reads;
    }
    const bool swapperFailed = stop.exchange(true);
    swapper.join();
    ASSERT_FALSE(swapperFailed) << "the swapping thread could not rename";
    ASSERT_GE(swaps, kSwaps);
    ASSERT_GE(reads, kSwaps);
    EXPECT_EQ(wins, 0) << "of " << reads << " reads during " << swaps << " swaps";
}
