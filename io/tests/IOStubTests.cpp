// The test-stub connection: requests in, response files out, segments,
// forced failures; and the HTTP client on top of it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "CIOStub.h"
#include "io/CHTTPNavigateParams.h"
#include "io/IHTTPClient.h"

using namespace ZRIOStack;
using ZRTest::CIOStub;

namespace {

// Each test gets a new temporary folder of response files and a stub pointed at it. SetUp takes a
// reference on the stub made by m_stub's initialiser, TearDown releases it and then deletes the
// folder.
class IOStubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place, so the template has to be a writable array, not a
        // literal.
        char folder[] = "/tmp/zr-io-stub-XXXXXX";
        m_dir = ::mkdtemp(folder);
        ::mkdir((m_dir + "/DevMgmt").c_str(), 0755);
        ::mkdir((m_dir + "/a").c_str(), 0755);
        Write("DevMgmt/DiscoveryTree.xml", "<tree/>");
        Write("a/b.xml", "<b/>");
        // one.txt and two.txt are whole HTTP responses with their own header, for the queued-file
        // case.
        Write("one.txt", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none");
        Write("two.txt", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntwo");
        // 100 bytes, so that segments of 10 and 20 leave 70 for the reads that follow.
        Write("big.txt", std::string(100, 'x'));
        m_stub->AddRef();
        // Widens char by char, which holds for the ASCII path mkdtemp made.
        m_stub->SetResponseFilePath(std::wstring(m_dir.begin(), m_dir.end()).c_str());
    }
    void TearDown() override
    {
        m_stub->Dispose();
        std::system(("rm -rf " + m_dir).c_str());
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(m_dir + "/" + name) << text; }

    // One request through Write and the whole response through Read.
    std::string Exchange(const std::string& request, HRESULT* firstRead = nullptr)
    {
        // Write's count is ignored; the stub takes the whole request. Read is then called until it
        // answers anything but S_OK.
        ULONG n = 0;
        m_stub->Write(reinterpret_cast<const BYTE*>(request.data()), static_cast<ULONG>(request.size()), &n, nullptr);
        std::string response;
        BYTE buffer[4096];
        for (;;) {
            HRESULT hr = m_stub->Read(buffer, sizeof buffer, &n, nullptr);
            // Updated on every read until data has arrived, so for an empty response it holds the
            // code that ended the loop.
            if (firstRead && response.empty()) *firstRead = hr;
            if (hr != S_OK) break;
            response.append(reinterpret_cast<char*>(buffer), n);
        }
        return response;
    }

    std::string m_dir;
    CIOStub* m_stub = new CIOStub();
};

}  // namespace

TEST_F(IOStubTest, AnswersFromFiles)
{
    ASSERT_EQ(S_OK, m_stub->Open(nullptr));
    // A full answer leaves the stub waiting for the close, not for another request.
    EXPECT_EQ("<tree/>", Exchange("GET /DevMgmt/DiscoveryTree.xml HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(ZRTest::state_waiting_close, m_stub->GetState());
    // No map entry: the URI path, without its query, is read as a file under the folder.
    EXPECT_EQ("<b/>", Exchange("GET /a/b.xml?q=1 HTTP/1.1\r\n\r\n")) << "unmapped URI, query dropped";
    HRESULT first = S_OK;
    // A missing file yields no bytes, and the very first Read fails.
    EXPECT_EQ("", Exchange("GET /a/none.xml HTTP/1.1\r\n\r\n", &first));
    EXPECT_EQ(IOError_Fail, first);
    EXPECT_EQ(ZRTest::state_waiting_close, m_stub->GetState());

    // With files that hold only a body, the stub writes the status line and headers itself.
    // Content-Length 7 is the length of "<tree/>".
    m_stub->SetFileIncludesHeader(false);
    std::string generated = Exchange("GET /DevMgmt/DiscoveryTree.xml HTTP/1.1\r\n\r\n");
    EXPECT_EQ(0u, generated.find("HTTP/1.1 200 OK\r\nCache-Control: must-revalidate, max-age=0\r\n"));
    EXPECT_NE(std::string::npos, generated.find("Content-Length: 7\r\n\r\n<tree/>"));
}

TEST_F(IOStubTest, QueuedFilesSegmentsAndBodies)
{
    // Two entries queued for one URI are used in turn, and the last one keeps answering.
    m_stub->QueueUriToFileMapEntry(HTTP_GET, L"/q", L"/one.txt");
    m_stub->QueueUriToFileMapEntry(HTTP_GET, L"/q", L"/two.txt");
    m_stub->Open(nullptr);
    EXPECT_NE(std::string::npos, Exchange("GET /q HTTP/1.1\r\n\r\n").find("one"));
    EXPECT_NE(std::string::npos, Exchange("GET /q HTTP/1.1\r\n\r\n").find("two"));
    EXPECT_NE(std::string::npos, Exchange("GET /q HTTP/1.1\r\n\r\n").find("two")) << "the last file stays";

    // A set entry, not a queued one, and a file name without a leading slash.
    m_stub->SetUriToFileMapEntry(HTTP_POST, L"/p", L"big.txt");
    // Segments are taken in the order added: 10 bytes, then 20, then the remaining 70 in further
    // reads.
    m_stub->ForceRandomSegmentedResponse(true);
    m_stub->AddSegmentSize(10);
    m_stub->AddSegmentSize(20);
    std::string post = "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
    ULONG n = 0;
    // The stub reads the request body by its Content-Length of 5 and keeps it for GetContent.
    m_stub->Write(reinterpret_cast<const BYTE*>(post.data()), static_cast<ULONG>(post.size()), &n, nullptr);
    EXPECT_EQ(ZRTest::state_request_complete, m_stub->GetState());
    EXPECT_EQ("hello", std::string(reinterpret_cast<const char*>(m_stub->GetContent()), 5));
    BYTE buffer[4096];
    ASSERT_EQ(S_OK, m_stub->Read(buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(10u, n);
    ASSERT_EQ(S_OK, m_stub->Read(buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(20u, n);
    ULONG rest = 0;
    while (m_stub->Read(buffer, sizeof buffer, &n, nullptr) == S_OK) rest += n;
    EXPECT_EQ(70u, rest);
}

TEST_F(IOStubTest, ForcedFailuresAndQueuedAnswers)
{
    // A forced write error is returned as given, and the stub moves to waiting for the close.
    m_stub->ForceWriteError(IOError_Busy);
    ULONG n = 0;
    EXPECT_EQ(IOError_Busy, m_stub->Write(reinterpret_cast<const BYTE*>("x"), 1, &n, nullptr));
    EXPECT_EQ(ZRTest::state_waiting_close, m_stub->GetState());
    // Clears the forced results, so IsOpen is false again.
    m_stub->ResetTestVars();
    EXPECT_FALSE(m_stub->IsOpen());
    // A queued IsOpen answer is given once; the next call falls back to false.
    m_stub->QueueIsOpenResult(true);
    EXPECT_TRUE(m_stub->IsOpen());
    EXPECT_FALSE(m_stub->IsOpen());
    m_stub->ForceOpenFail(true);
    EXPECT_EQ(IOError_Fail, m_stub->Open(nullptr));
    m_stub->ForceInitializeFail(true);
    EXPECT_EQ(IOError_Fail, m_stub->Initialize(L"10.0.0.5"));
    m_stub->ForceInitializeFail(false);
    EXPECT_EQ(S_OK, m_stub->Initialize(L"10.0.0.5"));
    // An address without a port gets 8080, and the stub calls itself a USB connection.
    EXPECT_STREQ(L"8080", m_stub->GetPort());
    EXPECT_EQ(DeviceConnectionType_USB, m_stub->GetConnectionType());
    // Clone hands back the stub itself, not a new object.
    IDeviceConnection* clone = m_stub->Clone(true);
    EXPECT_EQ(static_cast<IDeviceConnection*>(m_stub), clone);
    clone->Dispose();
}

TEST_F(IOStubTest, HttpClientOverTheStub)
{
    m_stub->Initialize(L"10.0.0.5:8080");
    IHTTPClient* client = CHTTPClientFactory::CreateHTTPClient(m_stub);
    m_stub->SetFileIncludesHeader(false);
    ASSERT_EQ(S_OK, client->Navigate(L"/DevMgmt/DiscoveryTree.xml", HTTP_GET, nullptr));
    EXPECT_EQ(200, client->GetStatusCode());
    EXPECT_EQ(7, client->GetContentLength());
    EXPECT_EQ("<tree/>", std::string(reinterpret_cast<const char*>(client->GetContent()), 7));
    // Matched exactly: the request line plus a HOST header built from the address given to
    // Initialize, and no other header.
    EXPECT_STREQ("GET /DevMgmt/DiscoveryTree.xml HTTP/1.1\r\nHOST: 10.0.0.5:8080\r\n\r\n",
                 reinterpret_cast<const char*>(m_stub->GetRequest()));
    EXPECT_EQ((std::list<ULONG>{100, 0}), m_stub->GetTimeoutList()) << "the drain sets and restores the time-out";
    client->Dispose();
}
