// What reaches the trace when printers answer with hostile bytes: each case
// runs in a process of its own whose trace (every category, to the debug
// output, which is stderr) the test reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "CHTTPClient.h"
#include "CIONetwork.h"
#include "LoopbackServer.h"
#include "ScriptedConnection.h"
#include "io/CHTTPNavigateParams.h"
#include "platform/logging/testing/TraceToStderr.h"

using namespace ZRIOStack;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ZRIOStack::testing::CLoopbackServer;
using ZRIOStack::testing::CScriptedConnection;
using ZRLogging::testing::TraceEverythingToStderr;

namespace {

void ReadOversizedHeader()
{
    TraceEverythingToStderr();
    CScriptedConnection connection({{{"HTTP/1.1 200 OK\r\nX-Big: " + std::string(5000, 'a') + "\r\n\r\n"}}});
    IHTTPClient* client = CHTTPClientFactory::CreateHTTPClient(&connection);
    const HRESULT hr = client->Navigate(L"/doc.xml", HTTP_GET, nullptr);
    client->Dispose();
    std::exit(hr == HTTPError_IO_Read_Fail ? 0 : 1);
}

// A real connection, so the bytes pass the connections' dump.
void ExchangeWithHostilePrinter()
{
    TraceEverythingToStderr();
    CLoopbackServer printer([](const std::string&) {
        return std::string("HTTP/1.1 200 OK\r\nX-Evil: a\x1b[31mb\r\n(##) forged\r\nContent-Length: 2\r\n\r\nhi");
    });
    auto* connection = new CIONetwork();
    connection->AddRef();
    connection->Initialize(printer.Address().c_str());
    IHTTPClient* client = CHTTPClientFactory::CreateHTTPClient(connection);
    CHTTPNavigateParams params;
    params.SetURI(L"/doc.xml");
    params.AddExtraHeader(L"Proxy-Authorization", L"Basic cHJveHk6c2VjcmV0");
    const HRESULT hr = client->Navigate(&params, nullptr);
    client->Dispose();
    connection->Dispose();
    std::exit(hr == S_OK ? 0 : 1);
}

}  // namespace

TEST(HTTPTraceDeathTest, HeaderOverTheBufferIsLoggedAsSuch)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReadOversizedHeader(), ::testing::ExitedWithCode(0),
                AllOf(HasSubstr("header does not end within 4096 bytes"), Not(HasSubstr("zero bytes read"))));
}

TEST(HTTPTraceDeathTest, ByteDumpEscapesControlCharactersAndMasksProxyCredentials)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExchangeWithHostilePrinter(), ::testing::ExitedWithCode(0),
                AllOf(HasSubstr("X-Evil: a\\x1B[31mb\\r\\n(##) forged\\r\\n"), Not(HasSubstr("\x1b")),
                      HasSubstr("Proxy-Authorization: ********"), Not(HasSubstr("cHJveHk6c2VjcmV0"))));
}
