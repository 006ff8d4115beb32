// Runs one discovery search and prints what the clients receive, one line
// per notification: "ADD <id> <serial> <ip>", "REMOVE <id>", "SEARCHING"
// (first progress report), "RESULT <code>". For end-to-end tests that run
// it inside a network namespace.
//
//   zr_discovery_search type [TYPE] | id ID | address ADDRESS

#include "discovery/DiscoveryLib.h"

#include "platform/utils/StringUtils.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace ZRDiscovery;

namespace {

// Maps a null string to empty, so printf never receives a null pointer for %s.
std::string Narrow(const wchar_t* text)
{
    return ZRUtils::WideToUtf8(text ? text : L"");
}

class CPrintingClient : public IDiscoveryClient {
public:
    void Add(IDiscoveredDevice* d, const wchar_t*) override
    {
        std::printf("ADD %s %s %s\n", Narrow(d->GetId()).c_str(), Narrow(d->GetSerialNumber()).c_str(),
                    Narrow(d->GetIPAddress()).c_str());
        // Flushes after every line, since stdout is fully buffered on a pipe and the reading test
        // must see each notification as it happens.
        std::fflush(stdout);
    }
    void Remove(IDiscoveredDevice* d, const wchar_t*) override
    {
        std::printf("REMOVE %s\n", Narrow(d->GetId()).c_str());
        std::fflush(stdout);
    }
    void SearchComplete(const wchar_t*) override {}
    void SearchFailed(DiscoveryResult, const wchar_t*) override {}
    // Prints SEARCHING only on the first progress report, however many follow, and always returns
    // true.
    bool SearchProgress(unsigned char, const wchar_t*) override
    {
        if (!m_searching) {
            m_searching = true;
            std::printf("SEARCHING\n");
            std::fflush(stdout);
        }
        return true;
    }

private:
    bool m_searching = false;
};

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 marks a usage error. Exit code 1 marks a setup failure, in which case no RESULT
    // line is printed.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s type [TYPE] | id ID | address ADDRESS\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const std::wstring text = argc > 2 ? ZRUtils::Utf8ToWide(argv[2]) : std::wstring();
    IDiscoveryServer* server = nullptr;
    CPrintingClient client;
    if (InitDiscoveryLib() != DiscoveryOk || CreateDiscoveryServer(&server) != DiscoveryOk ||
        server->RegisterClient(&client) != DiscoveryOk)
        return 1;
    // An unknown kind leaves this value, which is still printed as the result.
    DiscoveryResult result = DiscoveryInvalidArgument;
    // An empty type becomes nullptr so the server uses its default type. The id and address
    // searches pass an empty string when the argument is missing.
    if (kind == "type")
        result = server->SearchByType(text.empty() ? nullptr : text.c_str(), nullptr);
    else if (kind == "id")
        result = server->SearchById(text.c_str(), nullptr);
    else if (kind == "address")
        result = server->SearchByAddress(text.c_str(), nullptr);
    // Prints the numeric code. The exit code stays 0 whatever the search returned.
    std::printf("RESULT %u\n", static_cast<unsigned>(result));
    std::fflush(stdout);
    server->UnregisterClient(&client);
    DestroyDiscoveryServer(server);
    TermDiscoveryLib();
    return 0;
}
