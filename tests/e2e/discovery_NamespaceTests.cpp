// WS-Discovery searches between two network namespaces that the test makes,
// joined by a veth pair: the simulated fleet in one, the search tool in the
// other. Nothing is sent on the machine's own interfaces.

#include "FixtureUnavailable.h"
#include "discovery_NamespaceFleet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using ZRTest::CNamespaceFleet;

namespace {

struct SearchOutput {
    std::multiset<std::string> added;  // "<id> <serial> <ip>"
    std::set<std::string> removed;
    std::string result;
    double seconds = 0;
};

class DiscoveryNamespaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_fleet = new CNamespaceFleet(
            {{"NS-A1", "QM Sim 8600", ""}, {"NS-A2", "QM Sim 8600", ""}, {"NS-B1", "QM Sim 4100", ""}});
    }
    static void TearDownTestSuite()
    {
        delete s_fleet;
        s_fleet = nullptr;
    }
    void SetUp() override
    {
        if (!s_fleet->SkipReason().empty()) ZR_FIXTURE_UNAVAILABLE() << s_fleet->SkipReason();
    }

    // Runs the search tool in the client namespace; `whileSearching` runs
    // once the search has started.
    static SearchOutput Search(const std::vector<std::string>& arguments, void (*whileSearching)() = nullptr)
    {
        std::vector<std::string> argv = {ZR_DISCOVERY_SEARCH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        SearchOutput out;
        const auto start = std::chrono::steady_clock::now();
        ZRTest::CChildProcess search(s_fleet->InClient(argv));
        for (std::string line; !(line = search.ReadLine()).empty();) {
            if (line == "SEARCHING" && whileSearching)
                whileSearching();
            else if (line.rfind("ADD ", 0) == 0)
                out.added.insert(line.substr(4));
            else if (line.rfind("REMOVE ", 0) == 0)
                out.removed.insert(line.substr(7));
            else if (line.rfind("RESULT ", 0) == 0)
                out.result = line.substr(7);
        }
        search.Wait();
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return out;
    }

    static std::set<std::string> Serials(const SearchOutput& out)
    {
        std::set<std::string> serials;
        for (const auto& added : out.added) {
            std::istringstream fields(added);
            std::string id, serial;
            fields >> id >> serial;
            serials.insert(serial);
        }
        return serials;
    }

    static CNamespaceFleet* s_fleet;
};

CNamespaceFleet* DiscoveryNamespaceTest::s_fleet = nullptr;

}  // namespace

TEST_F(DiscoveryNamespaceTest, SearchByTypeFindsEveryPrinterAndByeReachesTheClientsAsRemove)
{
    const SearchOutput out = Search({"type"}, [] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        s_fleet->InFleet("curl -sf -X POST http://" + s_fleet->Control() + "/printers/1/bye");
    });
    EXPECT_EQ(out.result, "0");
    EXPECT_EQ(Serials(out), (std::set<std::string>{"NS-A1", "NS-A2", "NS-B1"}));
    // Each printer answers on both of the client's addresses, with its own
    // IPv4 or IPv6 address.
    bool overIPv6 = false;
    for (const std::string& added : out.added) {
        std::istringstream fields(added);
        std::string id, serial, ip;
        fields >> id >> serial >> ip;
        const size_t i = serial == "NS-A1" ? 0 : serial == "NS-A2" ? 1 : 2;
        EXPECT_EQ(id, CNamespaceFleet::EndpointId(i));
        EXPECT_TRUE(ip == CNamespaceFleet::PrinterAddress(i) || ip == CNamespaceFleet::PrinterAddress6(i)) << added;
        overIPv6 = overIPv6 || ip.find(':') != std::string::npos;
    }
    EXPECT_TRUE(overIPv6) << "no answer to the probe sent to FF02::C";
    EXPECT_EQ(out.removed, std::set<std::string>{CNamespaceFleet::EndpointId(1)});
    EXPECT_GE(out.seconds, 11.0);  // a search by type listens for its whole time
}

TEST_F(DiscoveryNamespaceTest, SearchByIdFindsThatPrinterAlone)
{
    const std::string id = CNamespaceFleet::EndpointId(2);
    const SearchOutput out = Search({"id", id});
    EXPECT_EQ(out.result, "0");
    // The first address to find the printer ends the search on the others,
    // but an answer that came on the other family at the same moment is
    // already reported: once or twice, and never another printer.
    ASSERT_GE(out.added.size(), 1u);
    EXPECT_LE(out.added.size(), 2u);
    for (const std::string& added : out.added) EXPECT_EQ(added.substr(0, id.size() + 7), id + " NS-B1 ");
    EXPECT_LT(out.seconds, 10.0);
}

TEST_F(DiscoveryNamespaceTest, UnknownIdIsNotFound)
{
    const SearchOutput out = Search({"id", "urn:uuid:5e1d0000-0000-4000-8000-0000000000ff"});
    EXPECT_EQ(out.result, "11");
    EXPECT_TRUE(out.added.empty());
}

TEST_F(DiscoveryNamespaceTest, DirectedProbeAcrossTheLink)
{
    const SearchOutput out = Search({"address", CNamespaceFleet::PrinterAddress(1)});
    EXPECT_EQ(out.result, "0");
    EXPECT_EQ(Serials(out), std::set<std::string>{"NS-A2"});
}

// Printer 0 answers naming another host's addresses (198.18.0.200,
// fd5e:5e1d:0:2::200): a multicast search drops its answers over both
// families, and a printer asked by address keeps the address it was asked at.
TEST_F(DiscoveryNamespaceTest, AnswersNamingAnotherHostAreDroppedAndAskedAddressesKept)
{
    const std::string knobs = "curl -sf -X POST http://" + s_fleet->Control() + "/printers/0/knobs -d ";
    ASSERT_TRUE(
        s_fleet->InFleet(knobs + "'{\"reportIPv4\": \"198.18.0.200\", \"reportIPv6\": [\"fd5e:5e1d:0:2::200\"]}'"));

    const SearchOutput type = Search({"type"});
    EXPECT_EQ(type.result, "0");
    const std::set<std::string> serials = Serials(type);
    EXPECT_EQ(serials.count("NS-A1"), 0u) << "an answer naming another host was taken";
    EXPECT_EQ(serials.count("NS-B1"), 1u);
    for (const std::string& added : type.added) EXPECT_EQ(added.find("::200"), std::string::npos) << added;

    for (const std::string& asked : {CNamespaceFleet::PrinterAddress(0), CNamespaceFleet::PrinterAddress6(0)}) {
        const SearchOutput directed = Search({"address", asked});
        EXPECT_EQ(directed.result, "0") << asked;
        ASSERT_EQ(directed.added.size(), 1u) << asked;
        EXPECT_EQ(*directed.added.begin(), CNamespaceFleet::EndpointId(0) + " NS-A1 " + asked);
    }
    s_fleet->InFleet(knobs + "'{\"reportIPv4\": null, \"reportIPv6\": null}'");
}
