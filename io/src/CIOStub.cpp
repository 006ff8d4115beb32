/*
 * Acts as an in-memory HTTP device for tests: request bytes come in through Write, and a canned
 * response file comes back out through Read. Write and Read advance m_state through
 * receiving_header, receiving_body, request_complete, sending_response and waiting_close. The
 * first Read after a complete request parses the method and URI, picks a file through the
 * per-method URI maps, and adds a generated header when the file has none. Write only begins a
 * request from state_ready or state_waiting_close, so Open must come first. The options in
 * m_options are set through IStubOptions and read on each call.
 */
#include "CIOStub.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "IOLog.h"
#include "io/IHTTPNavigateParams.h"
#include "platform/utils/FileText.h"
#include "platform/utils/PathUtils.h"
#include "platform/utils/StringHelpers.h"
#include "platform/utils/StringUtils.h"

ZR_LOG_SOURCE_FILE(ZRIOStack::IOStubLogModule)

using ZRIOStack::IOError_Fail;
using ZRIOStack::IOError_Timeout;
using ZRLogging::LOG_DEBUG;
using ZRLogging::LOG_ERROR;

namespace ZRTest {

namespace {
// A header chunk is stored only when its Write count is below this size, and body bytes are added
// only while the total stays below it; the buffer has one byte more so GetRequest can always
// zero-terminate.
constexpr ULONG RequestCapacity = 2048;

// The response folder combined with a file name or URI path ("/" or "\\"
// separated).
std::wstring CombineResponsePath(const std::wstring& folder, const std::wstring& name)
{
    // Slashes in a URI are turned into backslashes before joining, so "/DevMgmt/MediaDyn.xml" and
    // a backslash file name reach CombinePath in the same form.
    return ZRUtils::CPathUtils::CombinePath(folder, ZRUtils::CPathUtils::ToBackslashes(name));
}
}  // namespace

// The stub is returned after one AddRef, and that reference belongs to the caller.
IStubOptions* CreateIOStub()
{
    auto* stub = new CIOStub();
    stub->AddRef();
    return stub;
}

CIOStub::CIOStub() : ZRIOStack::CIOCommon(0, 0, 0)
{
    // The request buffer is filled with zeros so that GetRequest and GetContent return terminated
    // text even before any Write.
    m_request.assign(RequestCapacity + 1, 0);
    m_options.responseFolder = L"./TestData/HTTPClient/";
    // Each options uriMaps entry points at the stub's own map, so a test that edits the maps
    // through GetOptions changes the lookup that LoadResponseFromFile uses.
    for (int i = 0; i < 4; ++i) m_options.uriMaps[i] = &m_uriMaps[i];
    ResetTestVars();
    Initialize();
}

CIOStub::~CIOStub() = default;

void CIOStub::Initialize()
{
    ZR_LOG_SCOPE(L"ZRTest::CIOStub::Initialize");
    static const wchar_t* const getFiles[] = {
        L"/DevMgmt/DiscoveryTree.xml",    L"/DevMgmt/ConsumableConfigDyn.xml", L"/DevMgmt/MediaDyn.xml",
        L"/DevMgmt/MediaHandlingDyn.xml", L"/DevMgmt/ProductConfigDyn.xml",    L"/DevMgmt/ProductStatusDyn.xml",
        L"/DevMgmt/NetAppsCap.xml",       L"/DevMgmt/NetAppsDyn.xml",          L"/Quenpost/QuenpostConfigDyn.xml",
    };
    // Each GET URI maps to a file of the same relative name under the response folder; the PUT
    // entries below map to their own files.
    for (const wchar_t* uri : getFiles) m_uriMaps[ZRIOStack::HTTP_GET][uri] = {uri};
    m_uriMaps[ZRIOStack::HTTP_PUT][L"/DevMgmt/NetAppsDyn.xml"] = {L"/DevMgmt/Put_Successful_NoContent.txt"};
    m_uriMaps[ZRIOStack::HTTP_PUT][L"/Quenpost/QuenpostConfigDyn.xml"] = {L"/Quenpost/QuenpostConfigDyn.xml"};
}

ZRIOStack::IDeviceConnection* CIOStub::Clone(bool)
{
    // Clones are the same object with one more reference, so every clone shares the request,
    // response, state and options.
    AddRef();
    return this;
}

HRESULT CIOStub::Initialize(const wchar_t*, ZRUtils::IProgress*)
{
    return S_OK;
}

HRESULT CIOStub::Initialize(ZRDeviceManager::IDevice*, const std::vector<DWORD>&)
{
    return S_OK;
}

// Host and port are written only when the split succeeds; on failure the previous values stay.
bool CIOStub::SplitAddress(const wchar_t* address)
{
    std::wstring host, port;
    if (!ZRUtils::SplitHostPort(address, host, port)) return false;
    m_host = host;
    m_port = port;
    return true;
}

HRESULT CIOStub::Initialize(const wchar_t* address)
{
    ZR_LOG_SCOPE(L"ZRTest::CIOStub::Initialize");
    // A forced failure returns before any address state is touched.
    if (m_options.forceInitializeFail) return zrLog.SetResult(IOError_Fail);
    // Only the host is cleared here, so with a null address the previous port is kept; an empty
    // port becomes 8080, as in a host given with no port.
    m_host.clear();
    if (address) {
        m_addressCopy = address;
        m_hasAddressCopy = true;
        if (!SplitAddress(address)) return zrLog.SetResult(IOError_Fail);
    } else {
        m_addressCopy.clear();
        m_hasAddressCopy = false;
    }
    if (m_port.empty()) m_port = L"8080";
    return S_OK;
}

void CIOStub::SetAddress(const wchar_t* address)
{
    ZR_LOG_SCOPE(L"ZRTest::CIOStub::SetAddress");
    // Unlike Initialize, both host and port are cleared first, and an address that fails to split
    // leaves both empty while the address copy is still stored.
    m_host.clear();
    m_port.clear();
    if (!address) return;
    m_addressCopy = address;
    m_hasAddressCopy = true;
    if (!SplitAddress(address)) {
        m_host.clear();
        m_port.clear();
        return;
    }
    if (m_port.empty()) m_port = L"8080";
}

bool CIOStub::SupportsNavigate()
{
    // Queued answers are used one per call before the fixed result: with the queue {true, false}
    // and a result of false, calls give true, false, false and so on.
    if (!m_options.supportsNavigateQueue.empty()) {
        bool answer = m_options.supportsNavigateQueue.front();
        m_options.supportsNavigateQueue.pop_front();
        return answer;
    }
    return m_options.supportsNavigateResult;
}

HRESULT CIOStub::Navigate(ZRIOStack::IHTTPNavigateParams* params, ZRIOStack::IHTTPClient*, ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRTest::CIOStub::Navigate");
    if (m_options.forceNavigateFail) return zrLog.SetResult(IOError_Fail);
    // No response is produced here; when enabled, each present callback fires once with
    // zero-length data, so tests can check that the callbacks are wired.
    if (params && m_callCallbacksOnNavigate) {
        static const BYTE empty[1] = {0};
        if (auto cb = params->GetSendStatusCallback()) cb(empty, 0, 0);
        if (auto cb = params->GetReadStatusCallback()) cb(empty, 0, 0);
        if (auto cb = params->GetReadContentCallback()) cb(nullptr, 0);
    }
    return S_OK;
}

HRESULT CIOStub::Open(ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRTest::CIOStub::Open");
    if (m_options.forceOpenFail) return zrLog.SetResult(IOError_Fail);
    // Only this state lets the next Write start a new request.
    m_state = state_ready;
    return S_OK;
}

bool CIOStub::IsOpen()
{
    if (!m_options.isOpenQueue.empty()) {
        bool answer = m_options.isOpenQueue.front();
        m_options.isOpenQueue.pop_front();
        return answer;
    }
    return m_options.isOpenResult;
}

HRESULT CIOStub::Close()
{
    ZR_LOG_SCOPE(L"ZRTest::CIOStub::Close");
    // The state becomes closed even when the close is forced to fail.
    m_state = state_closed;
    return zrLog.SetResult(m_options.forceCloseFail ? IOError_Fail : S_OK);
}

ZRIOStack::DeviceConnectionType CIOStub::GetConnectionType()
{
    return ZRIOStack::DeviceConnectionType_USB;
}

const wchar_t* CIOStub::GetAddress()
{
    return m_host.empty() ? nullptr : m_host.c_str();
}

const wchar_t* CIOStub::GetPort()
{
    return m_port.empty() ? nullptr : m_port.c_str();
}

void CIOStub::SetPort(const wchar_t*) {}

const wchar_t* CIOStub::GetServiceAddress()
{
    return m_hasAddressCopy ? m_addressCopy.c_str() : nullptr;
}

void CIOStub::SetReadTimeout(ULONG ms)
{
    // Every read timeout set is also appended to m_timeoutList, so tests can check the order of
    // timeouts through GetTimeoutList.
    m_timeoutList.push_back(ms);
    m_stubReadTimeout = ms;
}

void CIOStub::ForceWriteFail(bool fail)
{
    m_options.forceWriteFail = fail;
    // The code is reset to IOError_Fail, so a later ForceWriteFail(true) replaces a code set
    // earlier by ForceWriteError.
    m_options.writeFailCode = IOError_Fail;
}

void CIOStub::ForceWriteError(HRESULT code)
{
    m_options.forceWriteFail = true;
    m_options.writeFailCode = code;
}

void CIOStub::SetIsOpenResult(bool result)
{
    // Setting a fixed result drops any queued answers.
    m_options.isOpenResult = result;
    m_options.isOpenQueue.clear();
}

void CIOStub::SetSupportsNavigate(bool result)
{
    m_options.supportsNavigateResult = result;
    m_options.supportsNavigateQueue.clear();
}

// The URI maps, response folder, queues, fileIncludesHeader and forceInitializeFail are left as
// they are.
void CIOStub::ResetTestVars()
{
    m_options.forceOpenFail = false;
    m_options.forceReadFail = false;
    m_options.forceWriteFail = false;
    m_options.forceCloseFail = false;
    m_options.isOpenResult = false;
    m_options.supportsNavigateResult = false;
    m_options.forceNavigateFail = false;
    m_options.randomSegments = false;
    m_options.writeFailCode = IOError_Fail;
    m_options.segmentSizes.clear();
    m_state = state_closed;
    m_callCallbacksOnNavigate = false;
}

const BYTE* CIOStub::GetRequest()
{
    // m_requestLength is at most 2047 here, so the zero always falls inside the 2049-byte buffer.
    m_request[m_requestLength] = 0;
    return m_request.data();
}

const BYTE* CIOStub::GetContent()
{
    // Before a header is found m_headerLength is 0, so this returns the whole request.
    return m_request.data() + m_headerLength;
}

bool CIOStub::SetResponseFilePath(const wchar_t* folder)
{
    if (!folder) return false;
    m_options.responseFolder = folder;
    return true;
}

void CIOStub::SetUriToFileMapEntry(int method, const wchar_t* uri, const wchar_t* file)
{
    // method indexes m_uriMaps, 0 to 3; Set replaces that URI's file queue with one file, while
    // QueueUriToFileMapEntry appends.
    if (method < 0 || method > 3 || !uri || !file) return;
    m_uriMaps[method][uri] = {file};
}

void CIOStub::QueueUriToFileMapEntry(int method, const wchar_t* uri, const wchar_t* file)
{
    if (method < 0 || method > 3 || !uri || !file) return;
    m_uriMaps[method][uri].push_back(file);
}

void CIOStub::ClearUriToFileMapEntries(int method)
{
    if (method < 0 || method > 3) return;
    m_uriMaps[method].clear();
}

bool CIOStub::IsHeaderComplete()
{
    ZR_LOG_SCOPE(L"ZRTest::CIOStub::IsHeaderComplete");
    if (m_requestLength < 4) return false;
    // This finds the first blank line; the header length includes its four bytes. For "GET /
    // HTTP/1.1\r\n\r\n" the match is at 14, so m_headerLength is 18.
    for (ULONG i = 0; i + 4 <= m_requestLength; ++i) {
        if (std::memcmp(&m_request[i], "\r\n\r\n", 4) == 0) {
            m_headerLength = i + 4;
            return true;
        }
    }
    return false;
}

ULONG CIOStub::ParseContentLengthFromHeader(const BYTE* header, ULONG length)
{
    std::string text(reinterpret_cast<const char*>(header), length);
    // The match is case-sensitive and needs exactly one space after the colon, and a missing field
    // gives 0. For "Content-Length: 42\r\n", the 16 characters of the label are skipped and
    // strtoul reads 42.
    size_t at = text.find("Content-Length: ");
    if (at == std::string::npos) return 0;
    at += 16;
    size_t end = text.find("\r\n", at);
    std::string value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return static_cast<ULONG>(std::strtoul(value.c_str(), nullptr, 10));
}

HRESULT CIOStub::Write(const BYTE* buffer, ULONG count, ULONG* bytesWritten, ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRTest::CIOStub::Write");
    // A forced failure is checked before the pointer checks, so it also applies to null buffers
    // and moves the stub to waiting_close.
    if (bytesWritten) *bytesWritten = 0;
    if (m_options.forceWriteFail) {
        m_state = state_waiting_close;
        return zrLog.SetResult(m_options.writeFailCode);
    }
    if (!buffer || !bytesWritten) return zrLog.SetResult(IOError_Fail);
    if (m_state == state_ready || m_state == state_waiting_close) {
        // A new request starts here: the buffer and all three lengths are cleared.
        m_request.assign(RequestCapacity + 1, 0);
        m_requestLength = m_headerLength = m_contentLength = 0;
        m_state = state_receiving_header;
    }
    if (m_state == state_receiving_header) {
        // In this state each call copies to the start of the buffer, so the whole header and any
        // body bytes with it must arrive in one Write below 2048 bytes; a larger count stores
        // nothing and reports 0 bytes written.
        if (count < RequestCapacity) {
            std::memcpy(m_request.data(), buffer, count);
            m_requestLength = count;
            *bytesWritten = count;
            if (IsHeaderComplete()) {
                m_contentLength = ParseContentLengthFromHeader(m_request.data(), m_headerLength);
                // For example, a 100-byte header with Content-Length 50 in a 120-byte Write leaves
                // 20 body bytes, fewer than 50, so the state becomes receiving_body; a later
                // 30-byte Write brings it to 50 and completes it.
                if (m_contentLength == 0)
                    m_state = state_request_complete;
                else if (m_requestLength - m_headerLength < m_contentLength)
                    m_state = state_receiving_body;
                else
                    m_state = state_request_complete;
            }
        }
    } else if (m_state == state_receiving_body) {
        // Bytes are appended only while the body is short and the total stays below capacity;
        // otherwise nothing is stored and 0 bytes written is reported.
        if (m_requestLength - m_headerLength < m_contentLength && m_requestLength + count < RequestCapacity) {
            std::memcpy(m_request.data() + m_requestLength, buffer, count);
            m_requestLength += count;
            *bytesWritten = count;
        }
        if (m_requestLength - m_headerLength >= m_contentLength) m_state = state_request_complete;
    }
    return S_OK;
}

bool CIOStub::ParseRequestMethodFromRequest()
{
    std::string text(reinterpret_cast<const char*>(m_request.data()), m_requestLength);
    size_t space = text.find(' ');
    if (space == std::string::npos) return false;
    // The order of these names sets m_requestMethod and so picks the m_uriMaps entry. The whole
    // first word must match, so "GETX" matches none of them.
    static const char* const names[] = {"GET", "PUT", "POST", "DELETE"};
    for (int i = 0; i < 4; ++i) {
        if (text.compare(0, space, names[i]) == 0) {
            m_requestMethod = i;
            return true;
        }
    }
    return false;
}

bool CIOStub::ParseURIFromRequest()
{
    std::string text(reinterpret_cast<const char*>(m_request.data()), m_requestLength);
    size_t space = text.find(' ');
    if (space == std::string::npos) return false;
    size_t second = text.find(' ', space + 1);
    if (second == std::string::npos) return false;
    size_t query = text.find('?', space + 1);
    // Any query string is cut off: "GET /DevMgmt/MediaDyn.xml?x=1 HTTP/1.1" gives
    // "/DevMgmt/MediaDyn.xml".
    size_t end = query != std::string::npos && query < second ? query : second;
    m_requestURI = ZRUtils::Cp1252ToWide(text.substr(space + 1, end - space - 1));
    return true;
}

bool CIOStub::LoadResponseFromFile()
{
    ZR_LOG_SCOPE(L"ZRTest::CIOStub::LoadResponseFromFile");
    std::wstring fileName;
    UriToFileMap& map = m_uriMaps[m_requestMethod];
    auto it = map.find(m_requestURI);
    // Queued files are used in turn, but the last one is never removed: with {A, B}, requests get
    // A, B, B and so on. An unmapped URI is used as the file path itself.
    if (it != map.end() && !it->second.empty()) {
        fileName = CombineResponsePath(m_options.responseFolder, it->second.front());
        if (it->second.size() > 1) it->second.pop_front();
    } else {
        fileName = CombineResponsePath(m_options.responseFolder, m_requestURI);
    }
    ZR_LOG(ZRLogging::LogInfo(0), L"Attempting to open file : %s", fileName.c_str());
    std::string content;
    const bool read = ZRUtils::ReadFileText(fileName, content);
    // An empty file counts as a failure too; the logged code only tells a failed read from empty
    // content.
    if (!read || content.empty()) {
        ZR_LOG(LOG_ERROR, L"Error loading file, GetLastError() = 0x%x",
               read ? ERROR_HANDLE_EOF : ERROR_FILE_NOT_FOUND);
        return false;
    }
    const std::vector<BYTE> bytes(content.begin(), content.end());
    m_response.clear();
    // The file is sent as-is when fileIncludesHeader is set or it already starts with "HTTP/".
    // Otherwise a 200 OK header is added whose Content-Length is the file's byte count.
    bool hasHeader = bytes.size() >= 5 && std::memcmp(bytes.data(), "HTTP/", 5) == 0;
    if (!m_options.fileIncludesHeader && !hasHeader) {
        m_generatedHeader =
            "HTTP/1.1 200 OK\r\nCache-Control: must-revalidate, max-age=0\r\nPragma: no-cache\r\n"
            "Server: QM-Embedded-Web-Server/1.0 model=QM-Test-Printer serial=TS00000001 firmware=TS_FW_0000_1\r\n"
            "Content-Type: text/xml\r\nContent-Length: " +
            std::to_string(bytes.size()) + "\r\n\r\n";
        m_response.assign(m_generatedHeader.begin(), m_generatedHeader.end());
    }
    m_response.insert(m_response.end(), bytes.begin(), bytes.end());
    ZR_LOG(ZRLogging::LogInfo(0), L"m_ulResponseSize = %d", static_cast<int>(m_response.size()));
    return true;
}

HRESULT CIOStub::Read(BYTE* buffer, ULONG bufferSize, ULONG* bytesRead, ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE_PARAMS(L"ZRTest::CIOStub::Read", L"ulBufferSize = %d", bufferSize);
    if (bytesRead) *bytesRead = 0;
    if (m_options.forceReadFail) {
        m_state = state_waiting_close;
        return zrLog.SetResult(IOError_Fail);
    }
    if (!buffer || !bytesRead) return zrLog.SetResult(IOError_Fail);
    // Only the first Read after a complete request loads the response; if parsing or loading
    // fails, the stub moves to waiting_close.
    if (m_state == state_request_complete) {
        m_response.clear();
        m_responseSent = 0;
        if (ParseRequestMethodFromRequest() && ParseURIFromRequest() && LoadResponseFromFile()) {
            m_state = state_sending_response;
        } else {
            m_state = state_waiting_close;
            return zrLog.SetResult(IOError_Fail);
        }
    }
    // Once the whole response has been handed out, every further Read gives IOError_Timeout until
    // a new request begins.
    if (m_state == state_waiting_close) {
        ZR_LOG(LOG_DEBUG, L"Read entered with state_waiting_close");
        return zrLog.SetResult(IOError_Timeout);
    }
    if (m_state != state_sending_response) return zrLog.SetResult(IOError_Fail);

    ULONG remaining = static_cast<ULONG>(m_response.size()) - m_responseSent;
    ULONG amount;
    // Without random segments each Read returns as much as fits. With them, queued segment sizes
    // come first, and then random sizes are used.
    if (!m_options.randomSegments) {
        amount = std::min(remaining, bufferSize);
    } else if (!m_options.segmentSizes.empty()) {
        amount = m_options.segmentSizes.front();
        m_options.segmentSizes.pop_front();
    } else {
        static std::mt19937 generator(static_cast<unsigned>(std::time(nullptr)));
        if (remaining == 0) {
            ZR_LOG(LOG_DEBUG, L"m_ulReponseSize - m_ulResponseSent <= 0");
            amount = 0;
        } else if (remaining < 500) {
            ZR_LOG(LOG_DEBUG, L"m_ulResponseSize - m_ulResponseSet < 500");
            amount = remaining;
        } else if (bufferSize < 500) {
            ZR_LOG(LOG_DEBUG, L"ulBufferSize < 500");
            amount = bufferSize;
        } else {
            ZR_LOG(LOG_DEBUG, L"Generating random size");
            // m is at least 500 here, so the size falls in 1 to m-1: with a 4096-byte buffer and
            // 1000 bytes remaining, each Read gives between 1 and 999 bytes.
            ULONG m = std::min(bufferSize, remaining);
            amount = 1 + static_cast<ULONG>(generator() % (m - 1));
        }
    }
    // A queued segment size can exceed the buffer or the remaining bytes, so it is cut down to
    // both.
    if (amount > bufferSize) {
        ZR_LOG(LOG_DEBUG, L"sizeToSend = %d, ulBufferSize = %d", amount, bufferSize);
        amount = bufferSize;
    }
    amount = std::min(amount, remaining);
    if (amount == 0) ZR_LOG(LOG_DEBUG, L"sizeToSend == 0");
    std::memcpy(buffer, m_response.data() + m_responseSent, amount);
    *bytesRead = amount;
    m_responseSent += amount;
    ZR_LOG(LOG_DEBUG, L"ulBytesRead = %d, m_ulResponseSent = %d", amount, m_responseSent);
    // After the last byte the state becomes waiting_close, so the next Read reports
    // IOError_Timeout.
    if (m_responseSent >= m_response.size()) m_state = state_waiting_close;
    return S_OK;
}

}  // namespace ZRTest
