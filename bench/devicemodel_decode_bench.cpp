// A status document with 100 alerts, as a simulated printer serves it,
// decoded the way a status query decodes it (the document factory parses the
// text, the status helper, built for the call as the service builds it,
// fills the status list and the alert table, the document is freed) against
// a bare libxml2 parse and free of the same bytes with the same options.
// Rounds alternate who goes first; the goal line compares the medians of
// the time per document.
#include <libxml/parser.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "BenchSupport.h"
#include "FleetFixture.h"
#include "devicemodel/common/KovrXmlDocumentFactories.h"
#include "devicemodel/common/ProductStatusDynDataAdaptorHelper.h"
#include "devicemodel/common/ResourceTypeRegistry.h"

using namespace ZRDeviceModel;

namespace {

// The fleet file lists this many alerts, and the goal line's validity flag holds only when the
// last decode returned exactly this many.
constexpr int kAlerts = 100;
constexpr int kRounds = 15;
// Each turn's time is divided by this count to give seconds per document, so each side gets one
// sample per round, 15 in all.
constexpr int kDocumentsPerRound = 200;
using Clock = std::chrono::steady_clock;

// A document cache that hands out the one text, parsed by the shipped factory at each request.
class CTextCache : public IDisposableImpl, public IXmlDocumentCache {
public:
    // The factory is created once here, so the timed calls below only parse and never pay for
    // factory creation.
    explicit CTextCache(std::string text) : m_text(std::move(text))
    {
        m_factory.Assign(NewKovrXsdFactory(ResourceTypes::ProductStatusDyn.Name()));
    }
    // Registration and empty documents are refused with E_NOTIMPL, while sessions and purges
    // report success without doing anything.
    HRESULT RegisterResource(const std::wstring&, const std::wstring&, LONG, const std::wstring&) override
    {
        return E_NOTIMPL;
    }
    HRESULT OpenSession(ZRUtils::IProgress*, ULONG) override { return S_OK; }
    HRESULT CloseSession() override { return S_OK; }
    // Every GetDocument overload ignores the requested resource and parses the stored text anew,
    // so each request costs a full parse.
    HRESULT GetDocument(const std::wstring&, const std::wstring&, std::wstring&, IXmlDocument** out,
                        ZRUtils::IProgress*) override
    {
        return m_factory->DeserializeFromText(m_text, out);
    }
    HRESULT GetDocument(const std::wstring&, const std::wstring&, IXmlDocument** out, ZRUtils::IProgress*) override
    {
        return m_factory->DeserializeFromText(m_text, out);
    }
    HRESULT GetDocument(const std::wstring&, std::wstring&, IXmlDocument** out, ZRUtils::IProgress*) override
    {
        return m_factory->DeserializeFromText(m_text, out);
    }
    HRESULT GetDocument(const std::wstring&, IXmlDocument** out, ZRUtils::IProgress*) override
    {
        return m_factory->DeserializeFromText(m_text, out);
    }
    HRESULT CreateEmptyDocument(const std::wstring&, IXmlDocument**) override { return E_NOTIMPL; }
    HRESULT PurgeDocument(const std::wstring&, bool) override { return S_OK; }
    CResourceUriTable& ResourceUris() override { return m_uris; }

private:
    std::string m_text;
    ZRUtils::CRef<IXsdFactory> m_factory;
    CResourceUriTable m_uris;
};

// The fleet file of one printer with kAlerts alerts, each with details.
std::string FleetWithAlerts(const std::string& address)
{
    // Alert IDs cycle through the schema's enumeration values; with, say, 40 values, alert 45 gets
    // ids[5].
    const auto& ids = ZRKovrXml::ad::CProductStatusAlertIDType::GetEnumerationValues();
    const char* colors[] = {"Cyan", "Magenta", "Yellow", "Black"};
    std::string alerts;
    for (int i = 0; i < kAlerts; ++i) {
        // A comma goes before every alert but the first, so the JSON array stays well formed.
        if (i) alerts += ",";
        // Sequence runs 1..100, priority cycles 0..9 and the marker colour cycles the four
        // colours; for example, i = 13 gives sequence 14, priority 3 and "Magenta".
        alerts += R"({"id": ")" + ZRUtils::WideToUtf8(ids[static_cast<size_t>(i) % ids.size()]) +
                  R"(", "severity": "Warning", "sequence": )" + std::to_string(i + 1) + R"(, "priority": )" +
                  std::to_string(i % 10) + R"(, "details": {"markerColor": [")" + colors[i % 4] +
                  R"("], "userAction": ["acknowledgeConsumableState"]}})";
    }
    return R"({"firstAddress": ")" + address + R"(", "printers": [{"alerts": [)" + alerts + "]}]}";
}

// Runs curl through a pipe against the printer's HTTP port and collects its output in 4096-byte
// chunks; with -f an HTTP error produces no body, so a failure, like a failed popen, yields an
// empty string.
std::string FetchDocument(const ZRTest::FleetPrinter& printer)
{
    const std::string command = "curl -s -f http://" + printer.address + ":" + std::to_string(printer.Port("http")) +
                                "/DevMgmt/ProductStatusDyn.xml";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

}  // namespace

int main()
{
    std::string text;
    {
        std::string folder = ZRBench::TemporaryPattern("zr-bench-decode");
        // mkdtemp rewrites the pattern in place, so folder holds the real directory name
        // afterwards.
        if (::mkdtemp(folder.data()) == nullptr) return 1;
        const std::string file = folder + "/fleet.json";
        std::ofstream(file) << FleetWithAlerts(ZRBench::FirstAddress(ZRTest::CFleetFixture::UniqueFirstAddress));
        ZRTest::CFleetFixture fleet({"--fleet", file});
        try {
            fleet.Start();
            text = FetchDocument(fleet.Printers()[0]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "simulated printer: %s\n", e.what());
        }
        // The folder is removed whether or not Start or the fetch threw, since the exception is
        // caught above.
        std::filesystem::remove_all(folder);
    }
    // An empty text covers both a printer that failed to start and a fetch that failed.
    if (text.empty()) {
        std::fprintf(stderr, "no status document\n");
        return 1;
    }

    // The benchmark holds its own reference from here until the Release after the rounds, so the
    // cache outlives every helper built in the loop.
    auto* cache = new CTextCache(text);
    cache->AddRef();
    size_t decodedAlerts = 0;
    auto product = [&] {
        for (int i = 0; i < kDocumentsPerRound; ++i) {
            // A fresh helper is built for each document, so its construction is timed too; a
            // failure returns early and leaves decodedAlerts short of kAlerts.
            CProductStatusDynDataAdaptorHelper helper(cache);
            std::vector<DeviceStatus> statuses;
            AlertTable alerts;
            if (FAILED(helper.GetStatusAndAlerts(statuses, alerts, nullptr))) return;
            // Only the last document's count is kept, and it is checked against kAlerts in the
            // goal line.
            decodedAlerts = alerts.Alerts.size();
        }
    };
    // The reference parse refuses network access and suppresses error and warning output.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    auto reference = [&] {
        for (int i = 0; i < kDocumentsPerRound; ++i) {
            xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
            xmlFreeDoc(doc);
        }
    };
    std::vector<double> productTimes, referenceTimes;
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            // Round 0 runs the product first and round 1 the reference first, so neither side
            // always runs first.
            const bool productTurn = (round + k) % 2 == 0;
            const auto start = Clock::now();
            productTurn ? product() : reference();
            // For example, 0.04 s for 200 documents gives 0.0002 s, or 200 us, per document.
            const double perDocument =
                std::chrono::duration<double>(Clock::now() - start).count() / kDocumentsPerRound;
            (productTurn ? productTimes : referenceTimes).push_back(perDocument);
        }
    }
    cache->Release();
    const double decode = ZRBench::Median(productTimes), parse = ZRBench::Median(referenceTimes);
    char detail[200];
    std::snprintf(detail, sizeof detail, "decode %.1f us, libxml2 parse %.1f us (medians per document, %zu bytes)",
                  decode * 1e6, parse * 1e6, text.size());
    // Passes the decode median, the libxml2 median and factor 1.5, plus whether every alert was
    // decoded.
    ZRBench::GoalLineAtMost("decode_status_vs_libxml2", decode, parse, 1.5,
                            decodedAlerts == static_cast<size_t>(kAlerts), detail);
    return 0;
}
