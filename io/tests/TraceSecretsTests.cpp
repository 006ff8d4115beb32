// Secrets through every framing a hostile printer may choose, at the most
// verbose trace level: chunk and read boundaries at every offset of the
// secret elements, CDATA, comments, an escaped echo of what the program
// wrote, and a secret outside any element. A child process traces every
// record to a file and to the debug output; no form of any secret may show
// in either.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include "CHTTPClient.h"
#include "CIONetwork.h"
#include "LoopbackServer.h"
#include "io/CHTTPNavigateParams.h"
#include "io/TraceSecrets.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/testing/TestSockets.h"

using namespace ZRIOStack;
using ZRIOStack::testing::CLoopbackServer;

namespace {

const std::string kProxyPassword = "Pr0xy-Stored-Pw";
const std::string kPassPhrase = "Wi&Fi<Phr4se\"q";  // escaped in documents, hex as a binary value
const std::string kWepKey = "5EC12E7B0A";
const std::string kPrinterId = "C1oud-Pr1nter-Id";
const std::string kWarrantyKey = "7340032009";

std::string Hex(const std::string& text, const char* digits)
{
    std::string hex;
    for (const char c : text) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

std::string Escaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '"')
            escaped += "&quot;";
        else
            escaped += c;
    }
    return escaped;
}

std::string NumericEscaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) escaped += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
    return escaped;
}

// Every secret element, each value in the form a printer and the program
// write it.
std::string Document(const std::string& padding = "")
{
    return "<?xml version=\"1.0\"?>" + padding +
           "<nadyn:NetAppsDyn><nadyn:ProxyConfig><dd:UserName>proxyuser</dd:UserName><dd:Password>" +
           Escaped(kProxyPassword) + "</dd:Password></nadyn:ProxyConfig><io:Wifi><wifi:PassPhrase>" +
           Hex(kPassPhrase, "0123456789ABCDEF") + "</wifi:PassPhrase><io:WepKey><wifi:WepKey>" +
           Hex(kWepKey, "0123456789ABCDEF") + "</wifi:WepKey></io:WepKey></io:Wifi><qn:PrinterID>" + kPrinterId +
           "</qn:PrinterID><dd:IK>" + kWarrantyKey + "</dd:IK></nadyn:NetAppsDyn>";
}

// `body` in chunks that end at each of `cuts` and then every `size` bytes.
std::string Chunked(const std::string& body, std::vector<size_t> cuts, size_t size = 0)
{
    for (size_t at = size; size > 0 && at < body.size(); at += size) cuts.push_back(at);
    cuts.push_back(body.size());
    std::sort(cuts.begin(), cuts.end());
    std::ostringstream out;
    size_t from = 0;
    for (const size_t to : cuts) {
        if (to <= from) continue;
        out << std::hex << (to - from) << (to % 3 == 0 ? ";ext=1" : "") << "\r\n"
            << body.substr(from, to - from) << "\r\n";
        from = to;
    }
    out << "0\r\n\r\n";
    return out.str();
}

std::string Answer(int status, const std::string& chunkedBody)
{
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedBody;
}

// A connection whose reads take at most `cap` bytes each.
class CCutReads : public CIONetwork {
public:
    ULONG cap = 4096;
    bool ReadImpl(BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped) override
    {
        return CIONetwork::ReadImpl(buffer, std::min(size, cap), transferred, overlapped);
    }
};

struct ScriptedExchange {
    std::string answer;  // the printer's answer; empty: an echo of the request body
    ULONG readCap;
    std::string put;  // a body the program writes (PUT), empty for a GET
};

std::vector<ScriptedExchange> Exchanges()
{
    std::vector<ScriptedExchange> all;
    const std::string document = Document();
    // A chunk boundary at every offset of the document, tags and values.
    for (size_t cut = 1; cut < document.size(); ++cut)
        all.push_back({Answer(200, Chunked(document, {cut})), 4096, ""});
    // 7-byte chunks and reads of 1 and 7 bytes, shifted over every offset.
    for (size_t shift = 0; shift < 7; ++shift) {
        const std::string shifted = Document(std::string(shift, ' '));
        all.push_back({Answer(200, Chunked(shifted, {}, 7)), 7, ""});
        all.push_back({Answer(200, Chunked(shifted, {shift + 1}, 7)), 1, ""});
    }
    // CDATA and comments inside the secret elements.
    const std::string tricky = "<x><dd:Password><![CDATA[" + kProxyPassword + "]]></dd:Password><dd:Password>" +
                               kProxyPassword.substr(0, 6) + "<!-- note -->" + kProxyPassword.substr(6) +
                               "</dd:Password><dd:IK><!--a--><![CDATA[" + kWarrantyKey + "]]><!--b--></dd:IK></x>";
    for (const ULONG cap : {1u, 7u, 4096u}) all.push_back({Answer(200, Chunked(tricky, {}, 5)), cap, ""});
    // The program writes the secrets; the printer's error page echoes them escaped.
    for (const ULONG cap : {1u, 7u, 4096u}) all.push_back({"", cap, Document()});
    // A secret the program knows, outside any element, plain and escaped.
    const std::string page = "<html><p>Printer " + kPrinterId + " is registered as " + NumericEscaped(kPrinterId) +
                             " (" + Hex(kPrinterId, "0123456789abcdef") + ")</p></html>";
    for (const ULONG cap : {1u, 7u, 4096u}) all.push_back({Answer(200, Chunked(page, {}, 3)), cap, ""});
    return all;
}

std::string Unchunked(const std::string& request)
{
    const size_t start = request.find("\r\n\r\n");
    return start == std::string::npos ? "" : request.substr(start + 4);
}

// In the child: every record to `file` and to the debug output, in a
// registry store of its own (`folder`, a mkdtemp pattern).
void TraceEverything(const std::string& file, char* folder, DWORD level = 15)
{
    ::setenv("TESSFOLD_REGISTRY_DIR", ::mkdtemp(folder), 1);
    HKEY key = nullptr;
    auto* registry = ZRWinApi::g_pRegistryApi;
    registry->RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\QM\\ZR\\Logging", 0, KEY_ALL_ACCESS, &key, nullptr);
    auto setDword = [&](const wchar_t* name, DWORD value) {
        registry->SetValue(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    };
    setDword(L"LogCategories", 0xFFFFFFFF);
    setDword(L"LogInfoDetailLevel", level);
    setDword(L"LogOptions", 0x80000);  // the debug output as well
    const std::wstring path(file.begin(), file.end());
    registry->SetValue(key, L"LogFileName", REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    registry->RegCloseKey(key);
}

// One request to a printer that answers `answer` (empty: an escaped echo of
// the request in an error page), read `readCap` bytes at a time; `put` is a
// body the program writes. The status code, 0 when the request failed.
int Exchange(const std::string& answer, ULONG readCap, const std::string& put)
{
    CLoopbackServer printer([&](const std::string& request) {
        if (!answer.empty()) return answer;
        return Answer(
            400,
            Chunked("<html><body>Bad request: <pre>" + Escaped(Unchunked(request)) + "</pre></body></html>", {}, 7));
    });
    auto* connection = new CCutReads();
    connection->AddRef();
    connection->cap = readCap;
    connection->Initialize(printer.Address().c_str());
    IHTTPClient* client = CHTTPClientFactory::CreateHTTPClient(connection);
    CHTTPNavigateParams params;
    params.SetURI(L"/DevMgmt/NetAppsDyn.xml");
    if (!put.empty()) {
        params.SetHTTPRequestMethod(HTTP_PUT);
        params.SetData(reinterpret_cast<const BYTE*>(put.data()));
        params.SetDataLength(static_cast<ULONG>(put.size()), false);
        params.SetDataType(L"text/xml");
    }
    const HRESULT hr = client->Navigate(&params, nullptr);
    const int status = hr == S_OK ? client->GetStatusCode() : 0;
    client->Dispose();
    connection->Dispose();
    return status;
}

// In the child: every exchange, traced to `file`.
void TraceExchanges(const std::string& file)
{
    static char folder[] = "/tmp/zr-secrets-XXXXXX";
    TraceEverything(file, folder);
    // What the program registers when it reads the cloud identifier.
    RegisterTraceSecret(std::wstring(kPrinterId.begin(), kPrinterId.end()));
    int failures = 0;
    for (const ScriptedExchange& exchange : Exchanges()) {
        const int expected = exchange.answer.empty() ? 400 : 200;
        if (Exchange(exchange.answer, exchange.readCap, exchange.put) != expected) ++failures;
    }
    std::filesystem::remove_all(folder);
    std::exit(failures == 0 ? 0 : 1);
}

// The folder of a death test's trace file, made from `pattern` (mkdtemp).
// The child runs the test's body again: it finds the folder the parent made
// through the environment `variable`.
std::filesystem::path TraceFolder(const char* variable, char* pattern)
{
    if (!::getenv(variable)) ::setenv(variable, ::mkdtemp(pattern), 1);
    return ::getenv(variable);
}

// The trace file (UTF-16LE) as bytes, every character above 0xFF as '?'.
std::string ReadTrace(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] == 0 ? bytes[i] : '?';
    return text;
}

// The byte dumps of a trace joined in their order, as the bytes went (with
// "********" where masked).
std::string JoinedDumps(const std::string& trace)
{
    const std::string marker = "(I7) \\r\\n";
    std::string stream;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string payload = line.substr(at + marker.size());
        for (size_t i = 0; i < payload.size(); ++i) {
            if (payload[i] == '\\' && i + 1 < payload.size() && (payload[i + 1] == 'r' || payload[i + 1] == 'n')) {
                stream += payload[++i] == 'r' ? '\r' : '\n';
            } else {
                stream += payload[i];
            }
        }
    }
    return stream;
}

// The joined dumps without anything that looks like chunk framing: a secret
// cut by reads, dumps and framing shows whole here.
std::string DumpedStream(const std::string& trace)
{
    // Chunk-size lines as the HTTP reader takes them: hex digits, then anything.
    return std::regex_replace(JoinedDumps(trace), std::regex("\r\n[ \t]*[0-9a-fA-F][^\r\n]*\r\n"), "");
}

// Each secret in every form it may take, and its longer pieces.
std::vector<std::string> Forms()
{
    std::vector<std::string> forms;
    for (const std::string& secret : {kProxyPassword, kPassPhrase, kWepKey, kPrinterId, kWarrantyKey}) {
        forms.push_back(secret);
        forms.push_back(Escaped(secret));
        forms.push_back(Escaped(Escaped(secret)));
        forms.push_back(NumericEscaped(secret));
        forms.push_back(Hex(secret, "0123456789ABCDEF"));
        forms.push_back(Hex(secret, "0123456789abcdef"));
        if (secret == kWarrantyKey) continue;  // its digits may well show elsewhere
        for (size_t at = 0; at + 6 <= secret.size(); ++at) forms.push_back(Escaped(secret.substr(at, 6)));
    }
    return forms;
}

}  // namespace

TEST(TraceSecretsDeathTest, NoFormOfASecretReachesTheTrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static char made[] = "/tmp/zr-secrets-trace-XXXXXX";
    const std::filesystem::path folder = TraceFolder("ZR_SECRETS_TRACE_DIR", made);
    const std::string file = (folder / "trace.log").string();
    std::string debugOutput;
    EXPECT_EXIT(TraceExchanges(file), ::testing::ExitedWithCode(0), ::testing::Truly([&](const std::string& text) {
                    debugOutput = text;
                    return true;
                }));
    const std::string trace = ReadTrace(file);
    std::filesystem::remove_all(folder);

    // The dumps are there: requests, answers, masks and the framing.
    ASSERT_NE(std::string::npos, trace.find("PUT /DevMgmt/NetAppsDyn.xml HTTP/1.1")) << trace.size();
    ASSERT_NE(std::string::npos, trace.find("<dd:UserName>proxyuser</dd:UserName>"));
    ASSERT_NE(std::string::npos, trace.find("<html><"));
    ASSERT_NE(std::string::npos, trace.find("********"));
    ASSERT_NE(std::string::npos, debugOutput.find("<dd:UserName>proxyuser</dd:UserName>"));
    const std::string dumped = DumpedStream(trace);
    ASSERT_NE(std::string::npos, dumped.find("<html><p>Printer ")) << "reads of one byte joined";
    const std::string dumpedToDebug = DumpedStream(debugOutput);
    for (const std::string& form : Forms()) {
        EXPECT_EQ(std::string::npos, trace.find(form)) << form;
        EXPECT_EQ(std::string::npos, dumped.find(form)) << form;
        EXPECT_EQ(std::string::npos, debugOutput.find(form)) << form;
        EXPECT_EQ(std::string::npos, dumpedToDebug.find(form)) << form;
    }
}

namespace {

// Shapes in which a secret once slipped past the masking: each row's secret
// must show nowhere in the trace, and the row's masked line must be there.
struct LeakCase {
    const char* name;
    std::string answer;      // the printer's whole answer
    ULONG readCap;           // bytes per read
    std::string secret;      // what must not show
    std::string registered;  // what the program registered (it wrote or read it), if anything
    std::string shown;       // what the trace shows instead
};

std::string Base64Of(const std::string& text)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t at = 0; at < text.size(); at += 3) {
        unsigned long block = 0;
        for (size_t i = 0; i < 3; ++i)
            block = block << 8 | (at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u);
        for (size_t i = 0; i < 4 && i <= text.size() - at; ++i) out += kDigits[(block >> (18 - 6 * i)) & 63];
    }
    return out;
}

std::string Plain(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// `pieces` as chunks whose size lines carry `extension` after the size.
std::string ChunkedWith(const std::vector<std::string>& pieces, const std::string& extension)
{
    std::ostringstream out;
    out << "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const std::string& piece : pieces) out << std::hex << piece.size() << extension << "\r\n" << piece << "\r\n";
    out << "0\r\n\r\n";
    return out.str();
}

std::vector<LeakCase> LeakCases()
{
    const std::string longTag = "<x><dd:Password a=\"" + std::string(7000, 'a') + "\">";
    return {
        {"a body declared UTF-7",
         Plain("<?xml version=\"1.0\" encoding=\"UTF-7\"?><x>+ADw-dd:Password+AD4-Utf7Secret1+ADw-/dd:Password+AD4-"
               "</x>"),
         4096, "Utf7Secret1", "", "bytes of a body in utf-7, not shown)"},
        {"'/>' in a quoted attribute value", Plain("<x><dd:Password a=\"/>\">AttrSecret22</dd:Password></x>"), 4096,
         "AttrSecret22", "", "<dd:Password a=\"/>\">********</dd:Password>"},
        {"'/>' in a namespace declaration", Plain("<x><dd:Password xmlns:x='urn:x/>'>NsSecret333</dd:Password></x>"),
         4096, "NsSecret333", "", "<dd:Password xmlns:x='urn:x/>'>********</dd:Password>"},
        {"chunk sizes with an extension but no ';', a value the program wrote",
         ChunkedWith({"<p>Echo: Chunk", "Pw4444Wri", "tten</p>"}, " x"), 4096, "ChunkPw4444Written",
         "ChunkPw4444Written", "<p>Echo: ********"},
        {"chunk sizes with letters after the digits, a secret element and a copy later",
         ChunkedWith({"<x><dd:Password>Chunk", "El4444Sec", "ret</dd:Password>", "<p>ChunkEl4444Secret</p></x>"},
                     "hh4"),
         4096, "ChunkEl4444Secret", "", "<p>********</p>"},
        {"a start tag longer than the history, cut across reads, a comment before the value",
         Plain(longTag + "<!-- c -->LongTagSecret55</dd:Password></x>"), 1000, "LongTagSecret55", "",
         "</dd:Password></x>"},
        {"a processing instruction in the value and a copy later",
         Plain("<x><dd:Password>PiSec<?pi x?>ret666</dd:Password><p>PiSecret666</p></x>"), 4096, "PiSecret666", "",
         "<p>********</p>"},
        {"a copy before the element, in an earlier read",
         Plain("<x><p>Echo CopySecret777</p>" + std::string(100, ' ') +
               "<dd:Password>CopySecret777</dd:Password></x>"),
         32, "CopySecret777", "", "<p>Echo ********</p>"},
        {"a Location that echoes a password",
         "HTTP/1.1 301 Moved\r\nLocation: http://other.example:8080/?pw=RedirPw888\r\nContent-Length: 0\r\n\r\n",
         4096, "RedirPw888", "RedirPw888", "Redirection to http://other.example:8080/?pw=******** refused"},
        {"a Content-Length that echoes a password", "HTTP/1.1 200 OK\r\nContent-Length: LenPw999\r\n\r\n", 4096,
         "LenPw999", "LenPw999", "Content-Length ******** is not a number within the body limit"},
        {"a password echoed in Base64", Plain("<p>" + Base64Of("B64Secret-10") + "</p>"), 4096,
         Base64Of("B64Secret-10"), "B64Secret-10", "<p>********</p>"},
    };
}

void TraceLeakCases(const std::string& file)
{
    static char folder[] = "/tmp/zr-shapes-XXXXXX";
    TraceEverything(file, folder);
    for (const LeakCase& c : LeakCases()) {
        if (!c.registered.empty()) RegisterTraceSecret(std::wstring(c.registered.begin(), c.registered.end()));
        Exchange(c.answer, c.readCap, "");
    }
    std::filesystem::remove_all(folder);
    std::exit(0);
}

}  // namespace

TEST(TraceSecretsDeathTest, SecretsInEveryShapeStayOutOfTheTrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static char made[] = "/tmp/zr-shapes-trace-XXXXXX";
    const std::filesystem::path folder = TraceFolder("ZR_SECRET_SHAPES_TRACE_DIR", made);
    const std::string file = (folder / "trace.log").string();
    EXPECT_EXIT(TraceLeakCases(file), ::testing::ExitedWithCode(0), ::testing::_);
    const std::string trace = ReadTrace(file);
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(trace.empty());
    const std::string dumped = DumpedStream(trace);
    for (const LeakCase& c : LeakCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string::npos, trace.find(c.secret));
        EXPECT_EQ(std::string::npos, dumped.find(c.secret));
        EXPECT_NE(std::string::npos, trace.find(c.shown));
    }
}

namespace {

// One answer of the printer, after a body the program may have written.
struct ClassCase {
    std::string name;
    std::string answer;
    ULONG readCap;
    std::string put;           // a body the program writes first, or nothing
    std::string registered;    // what the program registered, if anything
    std::string secret;        // what must not show, in the form the trace would show it
    std::string shown;         // what the trace or the joined dumps show instead
    std::string framing = {};  // framing that the secret runs across, if any
};

std::string WithType(const std::string& status, const std::string& type, const std::string& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string Utf16Le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (const char c : ascii) out += std::string{c, '\0'};
    return out;
}

std::string Utf7Document(const std::string& secret)
{
    return "<x>+ADw-dd:Password+AD4-" + secret + "+ADw-/dd:Password+AD4-</x>";
}

// Each character of `text` as a character reference with `zeros` leading zeros.
std::string References(const std::string& text, size_t zeros, bool hex)
{
    std::ostringstream out;
    for (const char c : text) {
        out << "&#" << (hex ? "x" : "") << std::string(zeros, '0');
        if (hex)
            out << std::hex << static_cast<int>(static_cast<unsigned char>(c)) << std::dec;
        else
            out << static_cast<int>(static_cast<unsigned char>(c));
        out << ";";
    }
    return out.str();
}

std::vector<ClassCase> ClassCases()
{
    std::vector<ClassCase> all;
    // A secret split across two chunks at every offset, the size lines with
    // an extension: an echo of a registered secret, and a copy of a secret
    // element's value. Each follows a line's end and begins with hex
    // digits, as a size line would.
    const std::string echoed = "Cafe-SplitEcho47";
    const std::string valued = "Face-SplitValue08";
    for (size_t cut = 1; cut < echoed.size(); ++cut) {
        const std::string extension = cut % 2 ? ";ext=" + echoed.substr(0, 3) : " x";
        const std::string last = echoed.substr(cut) + "</p></x>";
        std::ostringstream framing;
        framing << "\r\n" << std::hex << last.size() << extension << "\r\n";
        all.push_back({"a registered secret split at " + std::to_string(cut),
                       ChunkedWith({"<x><p>Echo:\r\n" + echoed.substr(0, cut), last}, extension), 4096, "", echoed,
                       echoed, "<p>Echo:\r\n********", framing.str()});
    }
    for (size_t cut = 1; cut < valued.size(); ++cut) {
        const std::string head = "<x><dd:Password>" + valued + "</dd:Password><p>Copy:\r\n";
        const std::string last = valued.substr(cut) + "</p></x>";
        std::ostringstream framing;
        framing << "\r\n" << std::hex << last.size() << ";e=\"1\"\r\n";
        all.push_back({"a copy of a value split at " + std::to_string(cut),
                       ChunkedWith({head + valued.substr(0, cut), last}, ";e=\"1\""), 4096, "", "", valued,
                       "<p>Copy:\r\n********</p>", framing.str()});
    }
    // Character references with leading zeros.
    const std::string zeroed = "ZeroRef-Pw5150";
    for (const auto& [zeros, hex] : {std::pair{7u, true}, std::pair{7u, false}, std::pair{12u, true}}) {
        const std::string form = References(zeroed, zeros, hex);
        all.push_back({std::string(hex ? "hex" : "decimal") + " references with " + std::to_string(zeros) + " zeros",
                       Plain("<x><p>Echo: " + form + "</p></x>"), 4096, "", zeroed, form, "<p>Echo: ********</p>"});
    }
    // UTF-7 however it is announced: the masker cannot read it.
    all.push_back({"UTF-7 by its byte order mark", Plain("+/v8" + Utf7Document("Utf7BomSecret1")), 4096, "", "",
                   "Utf7BomSecret1", "bytes of a body in utf-7, not shown)"});
    all.push_back({"UTF-7 declared after a comment",
                   Plain("<!-- c --><?xml version=\"1.0\" encoding=\"UTF-7\"?>" + Utf7Document("Utf7AfterComment2")),
                   4096, "", "", "Utf7AfterComment2", "bytes of a body in utf-7, not shown)"});
    all.push_back(
        {"UTF-7 declared after a mark and blanks",
         Plain("\xEF\xBB\xBF \r\n<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + Utf7Document("Utf7AfterMark3")), 4096,
         "", "", "Utf7AfterMark3", "bytes of a body in utf-7, not shown)"});
    all.push_back({"UTF-7 named only in the Content-Type",
                   WithType("200 OK", "text/xml; charset=UTF-7", Utf7Document("Utf7InHeader4")), 4096, "", "",
                   "Utf7InHeader4", "bytes of a body in utf-7, not shown)"});
    // Many and long values before the copy of an earlier one, which the
    // masker once forgot by then; the program's own value after many.
    std::string many = "<x><dd:Password>EarlyPw-Evicted1</dd:Password>";
    for (int i = 0; i < 100; ++i) many += "<dd:Password>JunkValue-" + std::to_string(1000 + i) + "</dd:Password>";
    all.push_back({"many values before a copy", Plain(many + "<p>Echo EarlyPw-Evicted1</p></x>"), 64, "", "",
                   "EarlyPw-Evicted1", "<p>Echo ********</p>"});
    std::string longer = "<x><dd:Password>EarlyPw-Evicted2</dd:Password>";
    for (int i = 0; i < 70; ++i)
        longer += "<dd:Password>" + std::string(500, static_cast<char>('a' + i % 26)) + std::to_string(i) +
                  "</dd:Password>";
    all.push_back({"long values before a copy", Plain(longer + "<p>Echo EarlyPw-Evicted2</p></x>"), 512, "", "",
                   "EarlyPw-Evicted2", "<p>Echo ********</p>"});
    std::string flood;
    for (int i = 0; i < 100; ++i) flood += "<dd:Password>FloodValue-" + std::to_string(1000 + i) + "</dd:Password>";
    all.push_back({"the program's value echoed after many others", "", 4096,
                   "<x><dd:Password>WrittenPw-Kept3</dd:Password></x>", "", "WrittenPw-Kept3",
                   "<p>Echo ********</p>"});
    all.back().answer = Plain("<x>" + flood + "<p>Echo WrittenPw-Kept3</p></x>");
    // An error answer in UTF-16, read byte by byte: each dump alone shows
    // one character of it.
    all.push_back(
        {"an error answer in UTF-16",
         WithType("500 Internal Error", "text/xml", Utf16Le("<x><dd:Password>Utf16ErrorSecret5</dd:Password></x>")),
         1, "", "", "Utf16ErrorSecret5", "HTTP/1.1 500 Internal Error"});
    // A value in two CDATA sections, and its copy in two as well.
    all.push_back({"a value in two CDATA sections",
                   Plain("<x><dd:Password><![CDATA[Cdata]]><![CDATA[Halves-Pw6]]></dd:Password><p><![CDATA[Cdata]]>"
                         "<![CDATA[Halves-Pw6]]></p></x>"),
                   4096, "", "", "Cdata]]><![CDATA[Halves-Pw6", "<p><![CDATA[********]]></p>"});
    // A password longer than any the masker once remembered, and its copy.
    std::string longPassword;
    for (int i = 0; i < 600; ++i) longPassword += static_cast<char>('A' + (i * 7) % 26);
    all.push_back({"a 600-character password",
                   Plain("<x><dd:Password>" + longPassword + "</dd:Password><p>Echo " + longPassword + "</p></x>"),
                   4096, "", "", longPassword.substr(250, 100), "<p>Echo ********</p>"});
    return all;
}

void TraceClassCases(const std::string& file)
{
    static char folder[] = "/tmp/zr-classes-XXXXXX";
    TraceEverything(file, folder);
    for (const ClassCase& c : ClassCases()) {
        if (!c.registered.empty()) RegisterTraceSecret(std::wstring(c.registered.begin(), c.registered.end()));
        // A body the program writes is echoed on the same connection.
        Exchange(c.answer, c.readCap, c.put);
    }
    std::filesystem::remove_all(folder);
    std::exit(0);
}

}  // namespace

// Each shape in which the masker once read the bytes otherwise than the
// HTTP reader and the XML parser.
TEST(TraceSecretsDeathTest, ShapesTheMaskerOnceReadOtherwiseStayOutOfTheTrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static char made[] = "/tmp/zr-classes-trace-XXXXXX";
    const std::filesystem::path folder = TraceFolder("ZR_SECRET_CLASSES_TRACE_DIR", made);
    const std::string file = (folder / "trace.log").string();
    EXPECT_EXIT(TraceClassCases(file), ::testing::ExitedWithCode(0), ::testing::_);
    const std::string trace = ReadTrace(file);
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(trace.empty());
    const std::string dumped = DumpedStream(trace);
    const std::string joined = JoinedDumps(trace);
    for (const ClassCase& c : ClassCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string::npos, trace.find(c.secret));
        EXPECT_EQ(std::string::npos, dumped.find(c.secret));
        if (!c.framing.empty()) {
            // The joined dumps without the very framing the secret runs across.
            std::string unframed = joined;
            for (size_t at = unframed.find(c.framing); at != std::string::npos; at = unframed.find(c.framing))
                unframed.erase(at, c.framing.size());
            EXPECT_EQ(std::string::npos, unframed.find(c.secret));
        }
        EXPECT_TRUE(trace.find(c.shown) != std::string::npos || dumped.find(c.shown) != std::string::npos);
    }
}

namespace {

// A printer that answers the one request it gets with `head`, then with
// `blocks` times `block` (0: until the program goes away).
class CBigAnswer {
public:
    CBigAnswer(std::string head, std::string block, size_t blocks)
    {
        m_listener = ZRWinApi::ListenTcp(4, &m_port);
        m_thread = std::thread([this, head = std::move(head), block = std::move(block), blocks] {
            const ZRWinApi::SOCKET peer = ZRWinApi::AcceptWithin(m_listener, 10000);
            if (peer == ZRWinApi::INVALID_SOCKET) return;
            std::string request;
            char bytes[4096];
            while (request.find("\r\n\r\n") == std::string::npos &&
                   ZRWinApi::WaitForSocket(peer, POLLIN, 10000) != 0) {
                const int n = ZRWinApi::g_pWinSockApi->recv(peer, bytes, sizeof bytes, 0);
                if (n <= 0) break;
                request.append(bytes, static_cast<size_t>(n));
            }
            bool going = ZRWinApi::SendAll(peer, head);
            for (size_t sent = 0; going && !m_stop && (blocks == 0 || sent < blocks); ++sent)
                going = ZRWinApi::SendAll(peer, block);
            ZRWinApi::g_pWinSockApi->closesocket(peer);
        });
    }
    ~CBigAnswer()
    {
        m_stop = true;
        m_thread.join();
        ZRWinApi::g_pWinSockApi->closesocket(m_listener);
    }
    std::wstring Address() const { return L"127.0.0.1:" + std::to_wstring(m_port); }

private:
    ZRWinApi::SOCKET m_listener;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A request's deadline here: 2 s to open, 2 s to write, twice 3 s to read.
constexpr auto kDeadline = std::chrono::seconds(10);

// In the child: a 60 MiB document and an endless chunked answer at trace
// `level`; exits with the count of requests that ran past their deadline by
// more than a few seconds.
void TimeBigAnswers(const std::string& file, DWORD level)
{
    static char folder[] = "/tmp/zr-big-answers-XXXXXX";
    TraceEverything(file, folder, level);
    // As many secrets as a printer with many wireless profiles makes the program register.
    for (int i = 0; i < 100; ++i) RegisterTraceSecret(L"Profile-Key-" + std::to_wstring(1000 + i));
    constexpr size_t kMiB = 1024 * 1024;
    const std::string attribute(kMiB, 'a');
    std::string chunks;
    while (chunks.size() < kMiB) chunks += "10\r\n<p>012345678</p>\r\n";
    const struct {
        std::string head, block;
        size_t blocks;
    } answers[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(60 * kMiB + 7) +
             "\r\n\r\n<x a=\"",
         attribute, 60},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n", chunks, 0},
    };
    int late = 0;
    for (const auto& answer : answers) {
        CBigAnswer printer(answer.head, answer.block, answer.blocks);
        auto* connection = new CIONetwork();
        connection->AddRef();
        connection->Initialize(printer.Address().c_str());
        connection->SetOpenTimeout(2000);
        connection->SetWriteTimeout(2000);
        connection->SetReadTimeout(3000);
        IHTTPClient* client = CHTTPClientFactory::CreateHTTPClient(connection);
        const auto start = std::chrono::steady_clock::now();
        client->Navigate(L"/DevMgmt/ProductConfigDyn.xml", HTTP_GET, nullptr);
        const auto took = std::chrono::steady_clock::now() - start;
        client->Dispose();
        connection->Dispose();
        std::fprintf(stderr, "level %lu: %lld ms\n", static_cast<unsigned long>(level),
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        if (took > kDeadline + std::chrono::seconds(4)) ++late;
    }
    std::filesystem::remove_all(folder);
    std::exit(late);
}

}  // namespace

// However large or endless an answer, its held dumps end with the request,
// traced in full or not at all.
TEST(TraceSecretsDeathTest, BigAndEndlessAnswersEndWithinTheDeadline)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static char made[] = "/tmp/zr-big-answers-trace-XXXXXX";
    const std::filesystem::path folder = TraceFolder("ZR_BIG_ANSWERS_TRACE_DIR", made);
    const std::string file = (folder / "trace.log").string();
    for (const DWORD level : {15u, 0u}) {
        std::string times;
        EXPECT_EXIT(TimeBigAnswers(file, level), ::testing::ExitedWithCode(0),
                    ::testing::Truly([&](const std::string& text) {
                        times = text;
                        return true;
                    }))
            << "level " << level;
        std::cout << times;
        std::filesystem::remove(file);
    }
    std::filesystem::remove_all(folder);
}
