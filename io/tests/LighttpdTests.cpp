// The HTTP client against a real web server (lighttpd from Debian) started
// on 127.0.0.1 with a generated configuration: Content-Length and chunked
// bodies, PUT, Basic and Digest authentication, a 301 redirection, and HTTPS
// with a self-signed certificate.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "CHTTPClient.h"
#include "CIOSecure.h"
#include "FixtureUnavailable.h"
#include "LoopbackServer.h"
#include "Md5Hex.h"
#include "io/CHTTPNavigateParams.h"
#include "io/TlsSettings.h"

using namespace ZRIOStack;
using ZRIOStack::testing::Md5Hex;

namespace {

// Opens a loopback listener on an ephemeral port, closes it, and returns the port number to write
// into the server's configuration.
unsigned short FreePort()
{
    unsigned short port = 0;
    ZRWinApi::g_pWinSockApi->closesocket(ZRIOStack::testing::ListenLoopback(1, &port));
    return port;
}

// The temporary stream is closed at the end of its statement, so the mode is set on the finished
// file.
void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

// One connect attempt. ConnectTcp reports success through ok, and the socket is closed either way.
bool CanConnect(unsigned short port)
{
    bool ok = false;
    ZRWinApi::g_pWinSockApi->closesocket(ZRWinApi::ConnectTcp("127.0.0.1", port, 0, &ok));
    return ok;
}

const char* const Lighttpd = "/usr/sbin/lighttpd";

// One lighttpd process serves the whole suite. SetUpTestSuite builds its folder, files and
// configuration and waits for it to accept connections, TearDownTestSuite stops it, and each
// test's SetUp skips or fails according to the static state left behind.
class LighttpdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without the binary nothing is made; s_running stays false and SetUp reports the fixture
        // as unavailable.
        if (::access(Lighttpd, X_OK) != 0) return;
        char folder[] = "/tmp/zr-io-lighttpd-XXXXXX";
        // On failure s_dir stays empty, so TearDownTestSuite has no folder to remove.
        if (!::mkdtemp(folder)) return;
        s_dir = folder;
        std::string www = s_dir + "/www";
        // The empty entry comes first, so www exists before its subfolders are made.
        for (const char* sub : {"", "/basic", "/digest", "/cgi", "/new"}) ::mkdir((www + sub).c_str(), 0755);
        WriteFile(www + "/doc.xml", "<doc>plain</doc>");
        WriteFile(www + "/basic/doc.xml", "<doc>basic</doc>");
        WriteFile(www + "/digest/doc.xml", "<doc>digest</doc>");
        WriteFile(www + "/new/doc.xml", "<doc>moved</doc>");
        // Dynamic output of unknown length goes out chunked.
        WriteFile(www + "/cgi/chunked.sh",
                  "printf 'Content-Type: text/plain\\r\\n\\r\\n'; i=0; while [ $i -lt 200 ]; do "
                  "printf 'line %03d\\n' $i; i=$((i+1)); [ $i -eq 100 ] && sleep 0.3; done\n",
                  0755);
        // Answers with the request method, a colon and the request body read from standard input;
        // the PUT test expects "PUT:" followed by its body.
        WriteFile(www + "/cgi/echo.sh", "printf 'Content-Type: text/plain\\r\\n\\r\\n%s:' \"$REQUEST_METHOD\"; cat\n",
                  0755);
        // One htdigest line of user, realm and the MD5 of "user:printer:secret". Both the Basic
        // and the Digest locations check against it, since the backend is htdigest.
        WriteFile(s_dir + "/htdigest", "user:printer:" + Md5Hex("user:printer:secret") + "\n");

        std::string subject = "/CN=printer.example";
        // The key is written unencrypted (-nodes), so the server can load it without a passphrase;
        // all output is discarded.
        std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj " + subject + " -keyout " +
                              s_dir + "/key.pem -out " + s_dir + "/cert.pem >/dev/null 2>&1";
        // A failed certificate only turns TLS off; the plain tests still run.
        bool haveCert = std::system(command.c_str()) == 0;
        // TLS also needs the server's OpenSSL module; without it, the TLS port is never
        // configured.
        bool haveTls = haveCert && ::access("/usr/lib/lighttpd/mod_openssl.so", R_OK) == 0;

        s_port = FreePort();
        // 0 is the marker the HTTPS test checks for to skip.
        s_tlsPort = haveTls ? FreePort() : 0;
        // Besides the root and the modules, the configuration sets authentication for /basic/ and
        // /digest/ in realm "printer", and a 301 from /old/X to the absolute URL of /new/X on the
        // same port.
        std::string config = "server.document-root = \"" + www +
                             "\"\n"
                             "server.bind = \"127.0.0.1\"\n"
                             "server.port = " +
                             std::to_string(s_port) +
                             "\n"
                             "server.errorlog = \"" +
                             s_dir +
                             "/error.log\"\n"
                             "server.stream-response-body = 1\n"
                             "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_redirect\", \"mod_cgi\"" +
                             std::string(haveTls ? ", \"mod_openssl\"" : "") +
                             ")\n"
                             "mimetype.assign = (\".xml\" => \"text/xml\", \".txt\" => \"text/plain\")\n"
                             "cgi.assign = (\".sh\" => \"/bin/sh\")\n"
                             "auth.backend = \"htdigest\"\n"
                             "auth.backend.htdigest.userfile = \"" +
                             s_dir +
                             "/htdigest\"\n"
                             "auth.require = (\"/basic/\" => (\"method\" => \"basic\", \"realm\" => \"printer\", "
                             "\"require\" => \"valid-user\"),\n"
                             "                \"/digest/\" => (\"method\" => \"digest\", \"realm\" => \"printer\", "
                             "\"algorithm\" => \"MD5\", \"require\" => \"valid-user\"))\n"
                             "url.redirect = (\"^/old/(.*)$\" => \"http://127.0.0.1:" +
                             std::to_string(s_port) +
                             "/new/$1\")\n"
                             "url.redirect-code = 301\n";
        // A second listener on the TLS port, with the generated certificate and key.
        if (haveTls)
            config += "$SERVER[\"socket\"] == \"127.0.0.1:" + std::to_string(s_tlsPort) +
                      "\" {\n ssl.engine = \"enable\"\n ssl.pemfile = \"" + s_dir + "/cert.pem\"\n ssl.privkey = \"" +
                      s_dir + "/key.pem\"\n}\n";
        WriteFile(s_dir + "/lighttpd.conf", config);

        // -D keeps lighttpd in the foreground, so s_pid is the server process itself and can be
        // signalled and waited for. If exec fails, _exit(127) ends the child without running the
        // parent's exit handlers.
        s_pid = ::fork();
        if (s_pid == 0) {
            std::string conf = s_dir + "/lighttpd.conf";
            ::execl(Lighttpd, Lighttpd, "-D", "-f", conf.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Ready once it accepts connections; a server that exits (bad
        // configuration, port taken) ends the wait at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // s_running takes the result of each attempt, so the loop ends on the first successful
        // connect, at the deadline, or when the server has exited. At 20 ms per try, the 10 s
        // cover about 500 attempts.
        while (!(s_running = CanConnect(s_port)) && std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(s_pid, nullptr, WNOHANG) == s_pid) {
                // The child is already reaped; -1 keeps TearDownTestSuite from signalling or
                // waiting for it.
                s_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    static void TearDownTestSuite()
    {
        // SIGTERM, then a blocking wait, so no server outlives the suite or keeps the port.
        if (s_pid > 0) {
            ::kill(s_pid, SIGTERM);
            ::waitpid(s_pid, nullptr, 0);
            s_pid = -1;
        }
        if (!s_dir.empty()) std::system(("rm -rf " + s_dir).c_str());
    }

    void SetUp() override
    {
        // A missing binary is a skip; a server that is installed but did not start is a failure,
        // which points at its error log.
        if (::access(Lighttpd, X_OK) != 0) ZR_FIXTURE_UNAVAILABLE() << "lighttpd is not installed";
        ASSERT_TRUE(s_running) << "lighttpd did not start; see " << s_dir << "/error.log";
    }

    // A client on a new plain or secure connection to the server.
    struct Client {
        // A new connection and client for each instance. The connection is referenced once here,
        // and the destructor disposes of the client before the connection it was made on.
        IDeviceConnection* connection;
        IHTTPClient* client;
        Client(bool secure, unsigned short port)
        {
            // The secure kind wraps a CIONetwork in CIOSecureT.
            connection = secure ? static_cast<IDeviceConnection*>(new CIOSecureT<CIONetwork>())
                                : static_cast<IDeviceConnection*>(new CIONetwork());
            connection->AddRef();
            connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str());
            client = CHTTPClientFactory::CreateHTTPClient(connection);
        }
        ~Client()
        {
            client->Dispose();
            connection->Dispose();
        }
        std::string Content()
        {
            const BYTE* bytes = client->GetContent();
            // No content gives an empty string; otherwise GetContentLength bytes are taken.
            return bytes ? std::string(reinterpret_cast<const char*>(bytes), client->GetContentLength()) : "";
        }
    };

    static std::string s_dir;
    static unsigned short s_port;
    static unsigned short s_tlsPort;
    static pid_t s_pid;
    static bool s_running;
};

std::string LighttpdTest::s_dir;
// Zero ports, pid -1 and false mean no server was started.
unsigned short LighttpdTest::s_port = 0;
unsigned short LighttpdTest::s_tlsPort = 0;
pid_t LighttpdTest::s_pid = -1;
bool LighttpdTest::s_running = false;

}  // namespace

TEST_F(LighttpdTest, GetWithContentLength)
{
    Client c(false, s_port);
    ASSERT_EQ(S_OK, c.client->Navigate(L"/doc.xml", HTTP_GET, nullptr));
    EXPECT_EQ(200, c.client->GetStatusCode());
    EXPECT_EQ("<doc>plain</doc>", c.Content());
    EXPECT_STREQ(L"text/xml", c.client->GetContentType());

    // A 404 is still a successful Navigate: the HTTP status is reported apart from the transport's
    // result.
    ASSERT_EQ(S_OK, c.client->Navigate(L"/missing.xml", HTTP_GET, nullptr));
    EXPECT_EQ(404, c.client->GetStatusCode());
}

TEST_F(LighttpdTest, ChunkedBody)
{
    Client c(false, s_port);
    ASSERT_EQ(S_OK, c.client->Navigate(L"/cgi/chunked.sh", HTTP_GET, nullptr));
    EXPECT_EQ(200, c.client->GetStatusCode());
    // The header shows the chunked path was taken, not a Content-Length body.
    ASSERT_NE(nullptr, c.client->GetHeaderEntry(L"Transfer-Encoding"));
    std::string expected;
    char line[16];
    // Rebuilt with the script's own format, "line %03d\n" for 0 to 199.
    for (int i = 0; i < 200; ++i) {
        std::snprintf(line, sizeof line, "line %03d\n", i);
        expected += line;
    }
    EXPECT_EQ(expected, c.Content());
}

TEST_F(LighttpdTest, PutSendsTheBody)
{
    Client c(false, s_port);
    const char body[] = "<put>data</put>";
    CHTTPNavigateParams params;
    params.SetHTTPRequestMethod(HTTP_PUT);
    params.SetURI(L"/cgi/echo.sh");
    params.SetData(reinterpret_cast<const BYTE*>(body));
    // sizeof counts the terminating NUL; minus 1 gives the 15 characters of "<put>data</put>".
    params.SetDataLength(sizeof body - 1, false);
    params.SetDataType(L"text/xml");
    ASSERT_EQ(S_OK, c.client->Navigate(&params, nullptr));
    EXPECT_EQ(200, c.client->GetStatusCode());
    EXPECT_EQ(std::string("PUT:") + body, c.Content());
}

TEST_F(LighttpdTest, BasicAndDigestAuthentication)
{
    struct Case {
        const wchar_t* uri;
        const char* content;
        int scheme;
    } cases[] = {{L"/basic/doc.xml", "<doc>basic</doc>", AuthScheme_Basic},
                 {L"/digest/doc.xml", "<doc>digest</doc>", AuthScheme_DigestAuth}};
    // Each case uses a fresh client. After Navigate, params reports the scheme the server's
    // challenge led to.
    for (const auto& test : cases) {
        Client c(false, s_port);
        c.client->SetUserName(L"user");
        c.client->SetPassword(L"secret");
        CHTTPNavigateParams params;
        params.SetURI(test.uri);
        ASSERT_EQ(S_OK, c.client->Navigate(&params, nullptr));
        EXPECT_EQ(200, c.client->GetStatusCode());
        EXPECT_EQ(test.content, c.Content());
        EXPECT_EQ(test.scheme, params.GetAuthScheme());

        // A second client with a wrong password: the exchange completes, and the server's refusal
        // shows only as status 401.
        Client wrong(false, s_port);
        wrong.client->SetUserName(L"user");
        wrong.client->SetPassword(L"wrong");
        ASSERT_EQ(S_OK, wrong.client->Navigate(test.uri, HTTP_GET, nullptr));
        EXPECT_EQ(401, wrong.client->GetStatusCode());
    }
}

TEST_F(LighttpdTest, Redirect301)
{
    Client c(false, s_port);
    // The client follows the 301 itself, so the status and content are those of /new/doc.xml, and
    // the hop is recorded in the redirect list.
    ASSERT_EQ(S_OK, c.client->Navigate(L"/old/doc.xml", HTTP_GET, nullptr));
    EXPECT_EQ(200, c.client->GetStatusCode());
    EXPECT_EQ("<doc>moved</doc>", c.Content());
    std::list<std::wstring> locations;
    EXPECT_TRUE(c.client->GetRedirectLocations(locations));
}

TEST_F(LighttpdTest, HttpsWithSelfSignedCertificate)
{
    // s_tlsPort is 0 when the certificate or the TLS module was missing.
    if (s_tlsPort == 0) ZR_FIXTURE_UNAVAILABLE() << "no TLS module or openssl for the certificate";
    {
        // Under the default settings the self-signed certificate is accepted. The same client then
        // does Digest authentication over TLS after its credentials are set.
        Client c(true, s_tlsPort);
        ASSERT_EQ(S_OK, c.client->Navigate(L"/doc.xml", HTTP_GET, nullptr));
        EXPECT_EQ(200, c.client->GetStatusCode());
        EXPECT_EQ("<doc>plain</doc>", c.Content());

        c.client->SetUserName(L"user");
        c.client->SetPassword(L"secret");
        ASSERT_EQ(S_OK, c.client->Navigate(L"/digest/doc.xml", HTTP_GET, nullptr));
        EXPECT_EQ(200, c.client->GetStatusCode());
        EXPECT_EQ("<doc>digest</doc>", c.Content());
    }
    // A free function not tied to any client, so it is switched back off after the strict case,
    // for the tests that follow in this process.
    SetVerifyServerCertificates(true);
    {
        Client strict(true, s_tlsPort);
        EXPECT_EQ(HTTPError_Fail, strict.client->Navigate(L"/doc.xml", HTTP_GET, nullptr))
            << "a self-signed certificate fails the full check";
    }
    SetVerifyServerCertificates(false);
}
