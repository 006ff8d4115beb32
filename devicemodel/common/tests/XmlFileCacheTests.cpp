// The file cache over a scripted client: what is fetched, what is kept on
// disk, and that nothing a printer says can reach outside the cache folder.
#include <gtest/gtest.h>

#include <fstream>

#include "DocumentTestSupport.h"
#include "TestDocuments.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "platform/logging/testing/TraceToStderr.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/ScopedApi.h"

using namespace ZRDeviceModel;
using namespace ZRDeviceModelTest;
namespace fs = std::filesystem;

namespace {

// The ETag defaults to empty, the file times are discarded and the last argument is always null,
// so tests only see the result code and the text.
HRESULT Fetch(CDocumentRoad& road, const std::wstring& uri, bool bypass, std::string& text, std::wstring etag = L"")
{
    XmlFileTimes times;
    return road.fileCache->GetStringForUri(uri, bypass, etag, text, times, nullptr);
}

// Only regular files are counted, at any depth, so a cache holding nothing but empty folders
// counts as 0.
std::size_t CountFiles(const fs::path& folder)
{
    std::size_t n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) n += entry.is_regular_file();
    return n;
}

// The file step of the cache that a kernel double makes fail.
enum class Failing { CreateFolder, CreateFile, Replace, OpenFile, Read };

// Only the step chosen at construction fails; every other call forwards to the real kernel
// wrapper, so the rest of the cache keeps working normally.
class CFailingFiles : public ZRWinApi::CKernelApiWrapper {
public:
    explicit CFailingFiles(Failing failing) : m_failing(failing) {}
    BOOL CreateFolderAt(int folder, LPCSTR name) override
    {
        return Fails(Failing::CreateFolder) ? FALSE : CKernelApiWrapper::CreateFolderAt(folder, name);
    }
    int OpenFileAt(int folder, LPCSTR name, DWORD access, DWORD disposition) override
    {
        // OpenFileAt serves both directions. A CREATE_NEW disposition is taken as the write
        // creating its file, and any other disposition as opening a kept file for reading.
        return Fails(disposition == CREATE_NEW ? Failing::CreateFile : Failing::OpenFile)
                   ? -1
                   : CKernelApiWrapper::OpenFileAt(folder, name, access, disposition);
    }
    BOOL ReadDescriptor(int fd, LPVOID buffer, DWORD size, LPDWORD read) override
    {
        return Fails(Failing::Read) ? FALSE : CKernelApiWrapper::ReadDescriptor(fd, buffer, size, read);
    }
    BOOL MoveFileAt(int fromFolder, LPCSTR from, int toFolder, LPCSTR to) override
    {
        return Fails(Failing::Replace) ? FALSE : CKernelApiWrapper::MoveFileAt(fromFolder, from, toFolder, to);
    }

private:
    bool Fails(Failing step)
    {
        if (step != m_failing) return false;
        // Replace sets ERROR_DISK_FULL (112) and every other step sets ERROR_ACCESS_DENIED (5).
        // The expected traces quote these two numbers.
        ZRWinApi::SetLastError(step == Failing::Replace ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
        return true;
    }
    Failing m_failing;
};

// In a death-test child: fetches a document kept on disk (the reading
// steps fail on the second fetch) with one step failing; exits 0 when the
// fetch answered `expected`.
void FetchWithFailingStep(Failing failing, HRESULT expected)
{
    // Traces go to stderr so the parent's death-test regex can match them.
    ZRLogging::testing::TraceEverythingToStderr();
    bool answered = false;
    {
        CDocumentRoad road;
        road.client.Script(L"/DevMgmt/Cap.xml", {{200, "<cap/>", {}}});
        std::string text;
        // For the two reading steps, a first fetch with the real kernel stores the document, so
        // the second fetch must read it from disk. Exit code 2 tells this setup failure apart from
        // a wrong answer.
        const bool reading = failing == Failing::OpenFile || failing == Failing::Read;
        if (reading && Fetch(road, L"/DevMgmt/Cap.xml", false, text) != S_OK) std::exit(2);
        CFailingFiles kernel(failing);
        // The kernel swap lasts only for this block. The block ends before std::exit, because
        // std::exit does not run destructors of local objects.
        ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &kernel);
        answered = Fetch(road, L"/DevMgmt/Cap.xml", false, text) == expected;
    }
    std::exit(answered ? 0 : 1);
}

}  // namespace

// Each case runs in its own death-test child, so the swapped kernel never touches the parent. A
// failed write still answers S_OK with the fetched text, while a failed read of the kept file
// surfaces as E_ACCESSDENIED.
TEST(XmlFileCache, FailedCacheStepsAreTracedByStep)
{
    struct Case {
        Failing failing;
        HRESULT result;  // a failed write keeps the fetched document
        const char* trace;
    };
    const Case cases[] = {
        {Failing::CreateFolder, S_OK, "Unable to create path hierarchy for .*/DevMgmt/Cap\\.xml\\."},
        {Failing::CreateFile, S_OK, "Failed to create/open file for .*/DevMgmt/Cap\\.xml, last error = 5\\."},
        {Failing::Replace, S_OK, "Caught exception last error 112 while copying streams"},
        {Failing::OpenFile, E_ACCESSDENIED, "Unable to create stream from cache file .*/DevMgmt/Cap\\.xml\\."},
        {Failing::Read, E_ACCESSDENIED, "Unable to read cached object from stream\\."},
    };
    // The threadsafe style starts the child by running the test binary again instead of only
    // forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_EXIT(FetchWithFailingStep(c.failing, c.result), ::testing::ExitedWithCode(0), c.trace);
    }
}

TEST(XmlFileCache, KeepsSessionDocumentsAndFetchesDynamicOnesEveryTime)
{
    CDocumentRoad road;
    ASSERT_EQ(S_OK, road.initResult);
    // Larger than one read of the kept file.
    const std::string cap = "<cap>" + std::string(10000, 'c') + "</cap>";
    road.client.Script(L"/Cap.xml", {{200, cap, {{L"ETag", L"\"1\""}}}});
    road.client.Script(L"/Dyn.xml", {{200, "<dyn/>", {}}});

    std::string text;
    // The second fetch without bypass is served from the kept file, which is why the client counts
    // a single request.
    EXPECT_EQ(S_OK, Fetch(road, L"/Cap.xml", false, text));
    EXPECT_EQ(S_OK, Fetch(road, L"/Cap.xml", false, text));
    EXPECT_EQ(cap, text);
    EXPECT_EQ(1u, road.client.CountRequests(L"/Cap.xml"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(road.fileCache->CacheRootPath()) / "Cap.xml"));

    // With bypass set, each fetch goes to the printer and the document is never written to the
    // cache folder.
    EXPECT_EQ(S_OK, Fetch(road, L"/Dyn.xml", true, text));
    EXPECT_EQ(S_OK, Fetch(road, L"/Dyn.xml", true, text));
    EXPECT_EQ(2u, road.client.CountRequests(L"/Dyn.xml"));
    EXPECT_FALSE(fs::exists(fs::path(road.fileCache->CacheRootPath()) / "Dyn.xml"));
}

// A second cache of the same printer (another service, another process)
// empties the folder at its Initialize; the first one's files still go to
// the same folder.
TEST(XmlFileCache, AnotherCacheOfTheSamePrinterEmptiesTheFolderForBoth)
{
    CDocumentRoad road;
    ASSERT_EQ(S_OK, road.initResult);
    // Two answers are scripted because the first cache has to fetch again once the other cache has
    // emptied the folder.
    road.client.Script(L"/DevMgmt/Cap.xml", {{200, "<cap>1</cap>", {}}, {200, "<cap>2</cap>", {}}});
    const fs::path kept = fs::path(road.fileCache->CacheRootPath()) / "DevMgmt" / "Cap.xml";
    std::string text;
    ASSERT_EQ(S_OK, Fetch(road, L"/DevMgmt/Cap.xml", false, text));
    ASSERT_TRUE(fs::is_regular_file(kept));

    CFakeHttpClient otherClient;
    otherClient.SetNoAutoDelete(true);
    // The second cache uses the same data folder, model and serial, so it resolves to the same
    // cache root.
    auto* other = new CTestXmlFileCache(road.data.path);
    other->AddRef();
    EXPECT_EQ(S_OK, other->Initialize(L"Model 1", L"SN0001", &road.connection, &otherClient));
    EXPECT_EQ(road.fileCache->CacheRootPath(), other->CacheRootPath());
    // The other cache's Initialize removed the DevMgmt folder together with the kept file.
    EXPECT_FALSE(fs::exists(kept.parent_path()));

    // The first cache finds its file gone, fetches the second scripted answer and writes it back
    // into the shared folder.
    EXPECT_EQ(S_OK, Fetch(road, L"/DevMgmt/Cap.xml", false, text));
    EXPECT_EQ("<cap>2</cap>", text);
    EXPECT_EQ(2u, road.client.CountRequests(L"/DevMgmt/Cap.xml"));
    std::ifstream file(kept);
    std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ("<cap>2</cap>", stored);
    // This Release balances the AddRef above, since the second cache was created by new.
    other->Release();
}

// Every non-200 status fails with its own code, and so does a 200 with an empty body. In each case
// the output text is cleared even though it started as "old", and nothing is stored.
TEST(XmlFileCache, HttpStatusesBecomeTheirCodes)
{
    struct Case {
        int status;
        std::string body;
        HRESULT result;
    };
    const Case cases[] = {
        {204, "", DM_E_HTTP_NO_CONTENT},
        {304, "", DM_E_HTTP_NOT_MODIFIED},
        {400, "", DM_E_HTTP_BAD_REQUEST},
        {401, "", E_ACCESSDENIED},
        {503, "", E_FAIL},
        {200, "", E_FAIL},
    };
    for (const Case& c : cases) {
        CDocumentRoad road;
        road.client.Script(L"/R.xml", {{c.status, c.body, {}}});
        std::string text = "old";
        EXPECT_EQ(c.result, Fetch(road, L"/R.xml", false, text)) << c.status;
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(0u, CountFiles(road.fileCache->CacheRootPath())) << c.status;
    }
}

TEST(XmlFileCache, SendsTheETagAsIfNoneMatch)
{
    CDocumentRoad road;
    road.client.Script(L"/R.xml", {{304, "", {}}});
    std::string text;
    EXPECT_EQ(DM_E_HTTP_NOT_MODIFIED, Fetch(road, L"/R.xml", true, text, L"\"abc\""));
    // The ETag is sent unchanged, quotes included, as one CRLF-terminated If-None-Match header.
    EXPECT_EQ(L"If-None-Match: \"abc\"\r\n", road.client.requests.back().extraHeaders);
}

// Purge calls made before Initialize answer DM_E_NOT_INITIALIZED, and an empty serial makes
// Initialize fail with E_INVALIDARG.
TEST(XmlFileCache, RefusesBeforeInitializeAndWithoutSerial)
{
    CTempFolder data;
    CTestXmlFileCache cache(data.path);
    cache.SetNoAutoDelete(true);
    EXPECT_EQ(DM_E_NOT_INITIALIZED, cache.PurgeCache());
    EXPECT_EQ(DM_E_NOT_INITIALIZED, cache.PurgeFile(L"/a.xml"));
    CFakeHttpClient client;
    client.SetNoAutoDelete(true);
    CNullConnection connection;
    connection.SetNoAutoDelete(true);
    EXPECT_EQ(E_INVALIDARG, cache.Initialize(L"Model", L"", &connection, &client));

    // A cache folder that is not absolute (or none) is never used relative
    // to the current folder.
    for (const char* folder : {"relative-cache", ""}) {
        SCOPED_TRACE(folder);
        CTestXmlFileCache relative{fs::path(folder)};
        relative.SetNoAutoDelete(true);
        EXPECT_EQ(E_INVALIDARG, relative.Initialize(L"Model", L"SN1", &connection, &client));
        EXPECT_TRUE(relative.CacheRootPath().empty());
        EXPECT_EQ(DM_E_NOT_INITIALIZED, relative.PurgeCache());
    }
    // Nothing was created in the current folder, neither under the relative name nor under the
    // model name.
    EXPECT_FALSE(fs::exists("relative-cache"));
    EXPECT_FALSE(fs::exists("Model"));
}

TEST(XmlFileCache, PrinterTextsCannotLeaveTheCacheFolder)
{
    CTempFolder outside;
    const fs::path victim = outside.path / "victim.txt";
    std::ofstream(victim) << "keep";

    // A serial number and a model name with separators and dots.
    CDocumentRoad road(L"../../../../" + outside.path.filename().wstring(), L"..");
    ASSERT_EQ(S_OK, road.initResult);
    const fs::path root = road.fileCache->CacheRootPath();
    // The cache root sits exactly four levels below the data folder, so the dots and separators in
    // the printer texts did not move it anywhere else.
    EXPECT_EQ(road.data.path, fs::path(root).parent_path().parent_path().parent_path().parent_path());

    // Paths that climb out are fetched but never stored or deleted.
    const std::wstring climbing = L"/../../../../../../" + (outside.path / "victim.txt").wstring().substr(1);
    road.client.Script(climbing, {{200, "<evil/>", {}}});
    std::string text;
    // The climbing path still returns its text, so callers get an answer even when nothing is
    // stored.
    EXPECT_EQ(S_OK, Fetch(road, climbing, false, text));
    // PurgeFile refuses with E_INVALIDARG any path that climbs out, including one that starts
    // inside DevMgmt.
    EXPECT_EQ(E_INVALIDARG, road.fileCache->PurgeFile(climbing));
    EXPECT_EQ(E_INVALIDARG, road.fileCache->PurgeFile(L"/DevMgmt/../../x"));

    // A symbolic link planted in the cache is neither followed nor emptied through.
    fs::create_directory_symlink(outside.path, root / "DevMgmt");
    road.client.Script(L"/DevMgmt/victim.txt", {{200, "<evil/>", {}}});
    EXPECT_EQ(S_OK, Fetch(road, L"/DevMgmt/victim.txt", false, text));
    EXPECT_EQ("<evil/>", text);
    // PurgeCache removes the link itself and does not delete files through it.
    EXPECT_EQ(S_OK, road.fileCache->PurgeCache());
    EXPECT_FALSE(fs::exists(root / "DevMgmt"));

    std::ifstream in(victim);
    std::string kept;
    in >> kept;
    EXPECT_EQ("keep", kept);
    // The outside folder still holds only the one file, so the fetch wrote nothing through the
    // link.
    EXPECT_EQ(1u, CountFiles(outside.path));
}

TEST(XmlFileCache, CacheFoldersArePrivateToTheUser)
{
    CDocumentRoad road;
    ASSERT_EQ(S_OK, road.initResult);
    const fs::path root = road.fileCache->CacheRootPath();
    // Only the owner's read, write and execute bits are set, for both the cache root and its
    // parent.
    EXPECT_EQ(fs::perms::owner_all, fs::status(root).permissions() & fs::perms::all);
    EXPECT_EQ(fs::perms::owner_all, fs::status(root.parent_path()).permissions() & fs::perms::all);

    road.client.Script(L"/DevMgmt/Cap.xml", {{200, "<cap/>", {}}});
    std::string text;
    ASSERT_EQ(S_OK, Fetch(road, L"/DevMgmt/Cap.xml", false, text));
    // Nothing but the finished file is left behind by the write.
    std::size_t entries = 0;
    // The write ends in a move (the Replace step above), and this loop checks that nothing but
    // Cap.xml remains in the folder.
    for (const auto& entry : fs::directory_iterator(root / "DevMgmt")) {
        EXPECT_EQ("Cap.xml", entry.path().filename());
        ++entries;
    }
    EXPECT_EQ(1u, entries);
}
