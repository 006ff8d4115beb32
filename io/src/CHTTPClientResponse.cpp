// Response side of the HTTP client: status line and headers, "100"
// responses, bodies of known length, chunked bodies with trailers, bodies
// ended by a time-out, and the content buffers.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwchar>
#include <new>

#include "CHTTPClient.h"
#include "ChunkLine.h"
#include "IOLog.h"
#include "TraceMask.h"
#include "io/IDeviceConnection.h"
#include "platform/utils/StringHelpers.h"
#include "platform/utils/StringUtils.h"

ZR_LOG_SOURCE_FILE(ZRIOStack::HTTPClientLogModule)

using ZRLogging::LOG_DEBUG;
using ZRLogging::LOG_ERROR;

namespace ZRIOStack {

namespace {
// Step size passed to the progress aggregators' Update and Step calls throughout the response
// reader.
constexpr DWORD StepRead = 11;

// Offset of the first CR LF CR LF in bytes[0, count), or npos.
// The end of the header (after its blank line) in bytes[0, count), looking
// from `from` on; npos when it has not come yet.
size_t FindHeaderEnd(const BYTE* bytes, size_t count, size_t from)
{
    // Returns the offset just past the blank line: for "HTTP/1.1 200 OK\r\n\r\n" (19 bytes) the
    // match sits at 15 and 19 is returned.
    for (size_t i = from; i + 4 <= count; ++i)
        if (std::memcmp(bytes + i, "\r\n\r\n", 4) == 0) return i + 4;
    return std::string::npos;
}

long ParseDecimal(const std::wstring& text)
{
    // wcstol skips leading white space and stops at the first non-digit, so "12abc" gives 12 and
    // text with no digits gives 0.
    return std::wcstol(text.c_str(), nullptr, 10);
}

// A "Content-Length" value: digits only, blanks around them allowed. False
// for anything else ("12abc", "-5", "1, 2") and for values above `limit`.
bool ParseContentLength(const std::wstring& text, size_t limit, size_t& length)
{
    // Blanks and tabs are trimmed at both ends; an empty or all-blank value fails.
    const size_t first = text.find_first_not_of(L" \t");
    const size_t last = text.find_last_not_of(L" \t");
    if (first == std::wstring::npos) return false;
    length = 0;
    for (size_t i = first; i <= last; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        length = length * 10 + static_cast<size_t>(text[i] - L'0');
        // The limit is checked after every digit, so the value stops growing once it passes
        // `limit` and cannot overflow; leading zeros are accepted, "00012" giving 12.
        if (length > limit) return false;
    }
    return true;
}

// Holds the connection's dumps of one answer's reads until its body is
// known (CAnswerDumps), within what is left of the request's time.
class CHeldAnswerDumps {
public:
    // Holds the connection's answer dumps for `timeLeftMs` when the connection has any; the
    // destructor releases them with `facts`, so whatever ReadResponse has filled in by any return
    // reaches Release.
    CHeldAnswerDumps(IDeviceConnection* connection, DWORD timeLeftMs) : m_dumps(connection->AnswerDumps())
    {
        if (m_dumps) m_dumps->Hold(timeLeftMs);
    }
    ~CHeldAnswerDumps()
    {
        if (m_dumps) m_dumps->Release(facts);
    }
    // Copying is disabled so Hold and Release each happen once per object.
    CHeldAnswerDumps(const CHeldAnswerDumps&) = delete;
    CHeldAnswerDumps& operator=(const CHeldAnswerDumps&) = delete;

    // Filled by ReadResponse while it reads; its contents at scope exit are what Release receives.
    AnswerFacts facts;

private:
    // Null when the connection has no answer dumps; then neither Hold nor Release is called.
    CAnswerDumps* m_dumps;
};
}  // namespace

// The framing ReadResponse gives a body after a header with these entries
// (null when absent) for `method`; `withHeader` bytes came with the header.
AnswerFraming CHTTPClient::AnswerFramingOf(const wchar_t* encoding, const wchar_t* length, int method,
                                           size_t withHeader)
{
    AnswerFraming framing;
    size_t parsed = 0;
    // A chunked Transfer-Encoding takes precedence over any Content-Length, the same order
    // ReadResponse uses when choosing how to read.
    if (encoding && ZRUtils::EqualsNoCase(encoding, L"Chunked")) {
        framing.kind = AnswerFraming::Kind::Chunked;
        framing.limit = MaxContentLength;
        if (const wchar_t* trailer = GetHeaderEntry(L"Trailer"))
            framing.trailerLines = 1 + static_cast<size_t>(std::count(trailer, trailer + std::wcslen(trailer), L','));
    } else if (length) {
        // A length frames the body only when the values did not conflict, the value parses within
        // MaxContentLength and the method is not HEAD; otherwise the framing stays as
        // default-constructed.
        if (!m_conflictingContentLength && ParseContentLength(length, MaxContentLength, parsed) &&
            method != HTTP_HEAD) {
            framing.kind = AnswerFraming::Kind::Length;
            framing.length = parsed;
            framing.withHeader = withHeader;
        }
    } else if (method != HTTP_PUT) {
        // With neither entry, the body runs until the connection stops delivering, except for PUT,
        // where ReadResponse reads no body.
        framing.kind = AnswerFraming::Kind::UntilClose;
    }
    return framing;
}

// ---- accessors ------------------------------------------------------------

int CHTTPClient::GetStatusCode()
{
    return m_statusCode;
}
const char* CHTTPClient::GetHeader()
{
    return m_rawHeader.c_str();
}
ULONG CHTTPClient::GetHeaderLength()
{
    return static_cast<ULONG>(m_rawHeader.size());
}
const BYTE* CHTTPClient::GetContent()
{
    // Null whenever nothing is stored internally, including when the body went into a
    // caller-supplied content buffer.
    return m_contentUsed > 0 ? m_content.data() : nullptr;
}

long CHTTPClient::GetContentLength()
{
    auto it = m_responseHeaders.find(L"Content-Length");
    // -1 when the entry is absent; a present but non-numeric value gives 0 through ParseDecimal.
    return it == m_responseHeaders.end() ? -1 : ParseDecimal(it->second);
}

const wchar_t* CHTTPClient::GetContentType()
{
    return GetHeaderEntry(L"Content-Type");
}

const wchar_t* CHTTPClient::GetHeaderEntry(const wchar_t* name)
{
    if (!name) return nullptr;
    auto it = m_responseHeaders.find(name);
    // The pointer aims into the stored entry and stays valid until the headers are cleared or that
    // entry is reassigned, for example by the next ReadResponse or SetHeaders.
    return it == m_responseHeaders.end() ? nullptr : it->second.c_str();
}

void CHTTPClient::GetHeaders(ResponseHeaderMap& headers)
{
    // The self-check skips assigning the map to itself when the caller passes m_responseHeaders.
    if (&headers != &m_responseHeaders) headers = m_responseHeaders;
}

void CHTTPClient::SetStatusCode(int status)
{
    m_statusCode = status;
}

// Replaces the response header with `rawHeader` as though it had been received: clears entries and
// raw text, parses status and entries, then sets up authentication from them. A parse failure
// keeps the raw text and any entries parsed before the failing line.
void CHTTPClient::SetHeaders(const char* rawHeader)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::SetHeaders");
    m_responseHeaders.clear();
    m_rawHeader.clear();
    if (!rawHeader) return;
    m_rawHeader = rawHeader;
    if (FAILED(ParseResponseHeader(static_cast<ULONG>(m_rawHeader.size()), m_rawHeader.c_str()))) {
        ZR_LOG(LOG_ERROR, L"Failure parsing response headers");
        return;
    }
    SetupAuthentication();
}

void CHTTPClient::SetContent(const BYTE* bytes, ULONG count)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::SetContent");
    // With a read-content callback set, the bytes go through the same copy path as a received
    // body, reaching the caller's buffer or callback; the Content-Length entry is not touched on
    // that path.
    if (m_currentParams && m_currentParams->GetReadContentCallback()) {
        if (FAILED(CreateContentBufferIfNeeded(count)) || FAILED(CopyDataToContentBuffer(count, bytes)))
            ZR_LOG(LOG_ERROR, L"CHTTPClient::SetContent - CopyDataToContentBuffer failed!");
        return;
    }
    FreeContentBuffer();
    if (!bytes) return;
    try {
        m_content.assign(bytes, bytes + count);
        m_hasContentBuffer = true;
        m_contentUsed = count;
        // The Content-Length entry is made to match what is stored: SetContent(bytes, 42) sets it
        // to "42".
        m_responseHeaders[L"Content-Length"] = std::to_wstring(count);
    } catch (const std::bad_alloc&) {
        // On allocation failure the content is left empty and the Content-Length entry is not
        // changed.
        FreeContentBuffer();
    }
}

bool CHTTPClient::GetRedirectLocations(std::list<std::wstring>& locations)
{
    // Returns false and leaves `locations` untouched when no redirect has been followed.
    if (m_redirectLocations.empty()) return false;
    locations = m_redirectLocations;
    return true;
}

// ---- reading ----------------------------------------------------------------

HRESULT CHTTPClient::ReadResponse(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::ReadResponse");
    enum class State {
        Reset,
        ReadingHeader,
        ParsingHeader,
        ReadingKnownSize,
        ReadingUntilTimeout,
        ReadingChunked,
        Done
    };
    ZRUtils::CProgressAggregator aggregator(progress, 4);
    // Starts at FirstHeaderBuffer bytes; ReadHeader may grow it up to HeaderBufferSize, and bytes
    // that arrived after the header stay in it as the start of the body.
    std::vector<BYTE> buffer(FirstHeaderBuffer);
    ULONG filled = 0;
    ULONG headerLength = 0;
    long knownLength = 0;
    HRESULT hr = S_OK;
    State state = State::Reset;
    bool framed = false;  // the answer's own framing said where it ends
    m_answerReadToEnd = false;
    m_answerBytesRead = 0;
    // The dumps are held with the deadline's remaining time only when m_navigateDepth is above
    // zero, otherwise without a time limit.
    CHeldAnswerDumps dumps(m_connection, m_navigateDepth > 0 ? m_deadline.GetTimeLeft() : INFINITE);

    while (state != State::Done) {
        switch (state) {
        case State::Reset:
            m_responseHeaders.clear();
            m_rawHeader.clear();
            FreeContentBuffer();
            // Bytes after a "100" response that arrived in the same read
            // belong to the next response: keep them.
            if (headerLength > 0) {
                // Example: a read brought "HTTP/1.1 100 Continue\r\n\r\n" (25 bytes) followed by
                // the next response; those 25 bytes are dropped and the rest moved to the front,
                // so ReadHeader finds the next header in bytes already read.
                std::memmove(buffer.data(), buffer.data() + headerLength, filled - headerLength);
                filled -= headerLength;
                headerLength = 0;
            }
            // Each header read is preceded by a cancellation check; cancelling here ends with
            // Error_Cancelled.
            state = aggregator.Update(StepRead) ? State::ReadingHeader : State::Done;
            if (state == State::Done) hr = Error_Cancelled;
            break;

        case State::ReadingHeader:
            hr = ReadHeader(buffer, filled, &aggregator);
            // A time-out while waiting for the header is reported as a read failure, so callers
            // never see HTTPError_Timeout for a missing header.
            if (hr == HTTPError_Timeout) {
                ZR_LOG(LOG_ERROR, L"CHTTPClient::ReadResponse ReadHeader failed (Error_Timeout=>Error_IO_Read_Fail)");
                hr = HTTPError_IO_Read_Fail;
            }
            if (FAILED(hr)) {
                state = State::Done;
            } else if (!aggregator.Step(StepRead)) {
                hr = Error_Cancelled;
                state = State::Done;
            } else {
                // headerLength includes the blank line, so `filled - headerLength` is the number
                // of body bytes already in the buffer.
                headerLength = static_cast<ULONG>(m_rawHeader.size());
                state = State::ParsingHeader;
            }
            break;

        case State::ParsingHeader: {
            if (FAILED(ParseResponseHeader(headerLength, m_rawHeader.c_str()))) {
                ZR_LOG(LOG_ERROR, L"CHTTPClient::ReadResponse ParseResponseHeader failed (Error_IO_Read_Fail)");
                hr = HTTPError_IO_Read_Fail;
                state = State::Done;
                break;
            }
            // A "100" header is discarded and the Reset state reads the response that follows it.
            if (m_statusCode == 100) {
                state = State::Reset;
                break;
            }
            // Without params the answer is framed as for a GET.
            int method = m_currentParams ? m_currentParams->GetHTTPRequestMethod() : HTTP_GET;
            const wchar_t* encoding = GetHeaderEntry(L"Transfer-Encoding");
            const wchar_t* length = GetHeaderEntry(L"Content-Length");
            // How the header frames the body, for the masking of the dumps,
            // also where the body is left unread.
            dumps.facts.bodyStart = m_answerBytesRead - (filled - headerLength);
            dumps.facts.framing = AnswerFramingOf(encoding, length, method, filled - headerLength);
            if (const wchar_t* type = GetHeaderEntry(L"Content-Type")) dumps.facts.contentType = type;
            // Status codes above 200, except 401, end here with the body unread; the framing is
            // still recorded, and `framed` stays false so m_answerReadToEnd ends false.
            if (m_statusCode > 200 && m_statusCode != 401) {
                state = State::Done;
                break;
            }
            // The body counts as read whenever the header gave it a framing, even if reading it
            // fails below.
            dumps.facts.bodyRead = dumps.facts.framing.kind != AnswerFraming::Kind::None;
            if (encoding && ZRUtils::EqualsNoCase(encoding, L"Chunked")) {
                state = State::ReadingChunked;
            } else if (length) {
                size_t parsed = 0;
                // A conflicting or unusable Content-Length fails the whole read, matching
                // AnswerFramingOf, which gives such a header no framing.
                if (m_conflictingContentLength) {
                    ZR_LOG(LOG_ERROR, L"Content-Length headers with different values");
                    hr = HTTPError_Fail;
                    state = State::Done;
                } else if (!ParseContentLength(length, MaxContentLength, parsed)) {
                    ZR_LOG(LOG_ERROR, L"Content-Length %s is not a number within the body limit",
                           MaskTraceSecrets(length).c_str());
                    hr = HTTPError_Fail;
                    state = State::Done;
                } else {
                    knownLength = static_cast<long>(parsed);
                    // A HEAD answer announces a length but carries no body, so it counts as framed
                    // and ends without reading.
                    framed = method == HTTP_HEAD;
                    state = method == HTTP_HEAD ? State::Done : State::ReadingKnownSize;
                }
            } else {
                // PUT answers without framing end with no body; others are read until the
                // connection stops delivering.
                state = method == HTTP_PUT ? State::Done : State::ReadingUntilTimeout;
            }
            break;
        }

        case State::ReadingKnownSize: {
            ULONG extra = filled - headerLength;
            // Example: Content-Length 1000 with 200 body bytes in the header buffer copies those
            // 200 and then reads the remaining 800.
            hr = CreateContentBufferIfNeeded(static_cast<ULONG>(knownLength));
            if (SUCCEEDED(hr) && extra > 0) hr = CopyDataToContentBuffer(extra, buffer.data() + headerLength);
            if (SUCCEEDED(hr) && extra < static_cast<ULONG>(knownLength)) {
                ULONG read = 0;
                hr = ReadContentNumBytes(&read, static_cast<ULONG>(knownLength) - extra, &aggregator);
            }
            // Set even when a read failed; m_answerReadToEnd still requires a successful result.
            framed = true;
            if (hr == HTTPError_Timeout) {
                ZR_LOG(LOG_ERROR,
                       L"CHTTPClient::ReadResponse rs_readContentKnownSize CopyDataToContentBuffer timed "
                       L"out (Error_IO_Read_Fail)");
                hr = HTTPError_IO_Read_Fail;
            }
            state = State::Done;
            break;
        }

        case State::ReadingUntilTimeout: {
            ULONG extra = filled - headerLength;
            hr = CreateContentBufferIfNeeded(HeaderBufferSize);
            if (SUCCEEDED(hr) && extra > 0) hr = CopyDataToContentBuffer(extra, buffer.data() + headerLength);
            if (FAILED(hr)) {
                state = State::Done;
                break;
            }
            // The read time-out is shortened to 500 ms for the loop and restored afterwards;
            // ReadData reports both a connection time-out and a successful zero-byte read as
            // HTTPError_Timeout, so either ends the body with S_OK.
            ULONG saved = m_connection->GetReadTimeout();
            m_connection->SetReadTimeout(500);
            do {
                ULONG read = 0;
                hr = ReadContentNumBytes(&read, HeaderBufferSize, &aggregator);
            } while (SUCCEEDED(hr));
            m_connection->SetReadTimeout(saved);
            // The body ends when nothing more arrives; a read failure inside
            // it means the body may be cut short, so it stays a failure.
            if (hr == HTTPError_Timeout) hr = S_OK;
            state = State::Done;
            break;
        }

        case State::ReadingChunked:
            // The header length is passed as the start position, so body bytes already in the
            // buffer are taken as the start of the first chunk line.
            hr = ReadContentChunked(buffer, filled, headerLength, &aggregator);
            framed = true;
            state = State::Done;
            break;

        case State::Done: break;
        }
    }

    // When the body had no announced length and was stored internally, a Content-Length entry is
    // added with the stored size: 1234 bytes read until time-out gives "1234".
    if (knownLength == 0 && m_contentUsed > 0 && !(m_currentParams && m_currentParams->GetContentBuffer()))
        m_responseHeaders[L"Content-Length"] = std::to_wstring(m_contentUsed);
    // The last cancellation check only turns a success into Error_Cancelled; an earlier failure is
    // kept.
    if (!aggregator.Step(StepRead) && SUCCEEDED(hr)) hr = Error_Cancelled;
    // Authentication parameters are taken from a 401 answer here because ReadResponse parses the
    // header itself rather than through SetHeaders.
    if (m_statusCode == 401) SetupAuthentication();
    m_answerReadToEnd = framed && SUCCEEDED(hr);
    // The body views are taken after all reads, since growing m_content can move its bytes; the
    // dumps' destructor uses them when this method returns.
    if (const ContentBuffer* caller = m_currentParams ? m_currentParams->GetContentBuffer() : nullptr) {
        if (caller->pBuffer) dumps.facts.body = {reinterpret_cast<const char*>(caller->pBuffer), caller->used};
    } else {
        dumps.facts.body = {reinterpret_cast<const char*>(m_content.data()), m_contentUsed};
    }
    return zrLog.SetResult(hr);
}

HRESULT CHTTPClient::ReadHeader(std::vector<BYTE>& buffer, ULONG& filled, ZRUtils::IProgress* progress)
{
    ZRUtils::CProgressAggregator aggregator(progress, 1);
    // Each read only adds bytes: the search goes on where the last one
    // stopped (less the three bytes a blank line may straddle), so a header
    // that comes in small pieces is not scanned again from its start.
    size_t searched = 0;
    for (;;) {
        size_t end = FindHeaderEnd(buffer.data(), filled, searched);
        if (end != std::string::npos) {
            // The header is copied up to and including its blank line; the bytes after it stay in
            // `buffer` and `filled` is not reduced.
            m_rawHeader.assign(reinterpret_cast<const char*>(buffer.data()), end);
            return S_OK;
        }
        searched = filled > 3 ? filled - 3 : 0;
        // A full buffer doubles, capped at HeaderBufferSize; once it is full at that size the
        // header is rejected below.
        if (filled == buffer.size() && buffer.size() < HeaderBufferSize)
            buffer.resize(std::min<size_t>(2 * buffer.size(), HeaderBufferSize));
        ULONG room = static_cast<ULONG>(buffer.size()) - filled;
        if (room == 0) {
            ZR_LOG_NOSCOPE(LOG_ERROR,
                           L"CHTTPClient::ReadHeader header does not end within %u bytes (Error_IO_Read_Fail)",
                           HeaderBufferSize);
            return HTTPError_IO_Read_Fail;
        }
        ULONG read = 0;
        HRESULT hr = ReadData(buffer.data() + filled, room, &read, &aggregator);
        if (FAILED(hr)) return hr;
        // ReadData already turns a successful empty read with S_OK into HTTPError_Timeout, so this
        // catches an empty read under any other non-failing result.
        if (read == 0) {
            ZR_LOG_NOSCOPE(LOG_ERROR, L"CHTTPClient::ReadHeader zero bytes read (Error_IO_Read_Fail)");
            return HTTPError_IO_Read_Fail;
        }
        filled += read;
        if (!aggregator.Update(StepRead)) return Error_Cancelled;
    }
}

// Gives the length of the first line including its CR LF, for example 11 for "Server: x\r\n...";
// empty input gives 0 with S_OK, and input with no CR LF fails.
HRESULT CHTTPClient::FindNextHeaderLen(const char* bytes, size_t count, size_t* lineLength)
{
    *lineLength = 0;
    if (count == 0) return S_OK;
    if (!bytes) {
        ZR_LOG_NOSCOPE(LOG_ERROR, L"%s Error_Fail pBuffer is null", L"ZRIOStack::CHTTPClient::FindNextHeaderLen");
        return HTTPError_Fail;
    }
    // Stopping at `count - 1` means a CR that is the last byte is never taken as a line end.
    for (size_t i = 0; i + 1 < count; ++i) {
        if (bytes[i] == '\r' && bytes[i + 1] == '\n') {
            *lineLength = i + 2;
            return S_OK;
        }
    }
    return HTTPError_Fail;
}

// The status code and reason phrase of the status line; `statusLine`
// receives the line's length with its CR LF.
HRESULT CHTTPClient::ParseStatusFromHeader(ULONG length, const char* raw, size_t* statusLine)
{
    size_t blank = std::string::npos;
    // Finds the first blank followed by a non-blank; for "HTTP/1.1 200 OK\r\n" that is offset 8,
    // the digits sit at 9 to 11 and the reason phrase would start at 13.
    for (size_t i = 0; i + 1 < length && length - i > 4; ++i) {
        if (raw[i] == ' ' && raw[i + 1] != ' ') {
            blank = i;
            break;
        }
    }
    // More than four bytes must follow the reason phrase's start position: a 19-byte "HTTP/1.1 200
    // OK\r\n\r\n" leaves 6 and passes.
    if (blank == std::string::npos || length - (blank + 5) <= 4 || blank + 5 >= length) {
        ZR_LOG_NOSCOPE(LOG_ERROR, L"%s Error_Fail invalid header ulStatusLen=%d ulHeaderLen=%d",
                       L"ZRIOStack::CHTTPClient::ParseStatusFromHeader",
                       static_cast<int>(blank == std::string::npos ? 0 : blank), static_cast<int>(length));
        return HTTPError_Fail;
    }
    char digits[4] = {raw[blank + 1], raw[blank + 2], raw[blank + 3], 0};
    if (!std::isdigit(static_cast<unsigned char>(digits[0])) ||
        !std::isdigit(static_cast<unsigned char>(digits[1])) || !std::isdigit(static_cast<unsigned char>(digits[2])))
        return HTTPError_Fail;  // not a status code
    long status = std::strtol(digits, nullptr, 10);
    // Three digits above 505 are rejected, so "HTTP/1.1 599 ..." fails; the code is stored before
    // the line's end is checked.
    if (status > 505) return HTTPError_Fail;
    m_statusCode = static_cast<int>(status);

    if (FAILED(FindNextHeaderLen(raw, length, statusLine)) || *statusLine < blank + 5) return HTTPError_Fail;
    // "HTTP/1.1 200\r\n" has no reason phrase.
    size_t reasonStart = blank + 5;
    // For "HTTP/1.1 200 OK\r\n" the status line is 17 bytes, the reason ends at 15 and starts at
    // 13, giving "OK", decoded from Windows-1252.
    size_t reasonEnd = *statusLine - 2;
    m_reasonPhrase = reasonEnd > reasonStart
                         ? ZRUtils::Cp1252ToWide(std::string_view(raw + reasonStart, reasonEnd - reasonStart))
                         : std::wstring();
    return S_OK;
}

// Parses the status line, then each CR LF-terminated line after it as a header entry; the
// conflicting-length flag is reset first so it reflects only this header. Lines without ": " are
// ignored, and a line without CR LF fails, though entries already parsed stay.
HRESULT CHTTPClient::ParseResponseHeader(ULONG length, const char* raw)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::ParseResponseHeader");
    m_conflictingContentLength = false;
    size_t statusLine = 0;
    HRESULT hr = ParseStatusFromHeader(length, raw, &statusLine);
    if (FAILED(hr)) return zrLog.SetResult(hr);

    size_t position = statusLine;
    while (position < length) {
        size_t line = 0;
        if (FAILED(FindNextHeaderLen(raw + position, length - position, &line)) || line == 0)
            return zrLog.SetResult(HTTPError_Fail);
        // The two-byte blank line that ends the header is skipped rather than parsed.
        if (line > 2) ParseHeader(raw + position, line);
        position += line;
    }
    return S_OK;
}

bool CHTTPClient::ParseHeader(const char* line, size_t length)
{
    std::string_view text(line, length);
    // The name ends at the first colon followed by a blank, so "Name:value" with no blank is not
    // stored.
    size_t separator = text.find(": ");
    if (separator == std::string_view::npos) return false;
    size_t end = text.find("\r\n", separator + 2);
    if (end == std::string_view::npos) end = text.size();
    std::string_view name = text.substr(0, separator);
    std::string_view value = text.substr(separator + 2, end - separator - 2);
    // Names or values longer than 1023 bytes are rejected without storing anything.
    if (name.size() > 1023 || value.size() > 1023) return false;
    const std::wstring wideName = ZRUtils::Cp1252ToWide(name);
    // A first occurrence creates an empty entry, so it never counts as a conflict; a repeated name
    // keeps its last value, and "Content-Length: 10" followed by "Content-Length: 12" sets the
    // flag while a repeat of the same value does not.
    std::wstring& entry = m_responseHeaders[wideName];
    const std::wstring wideValue = ZRUtils::Cp1252ToWide(value);
    // A second length that differs leaves the body's end unknown.
    if (ZRUtils::EqualsNoCase(wideName, L"Content-Length") && !entry.empty() && entry != wideValue)
        m_conflictingContentLength = true;
    entry = wideValue;
    return true;
}

HRESULT CHTTPClient::ReadData(BYTE* bytes, ULONG count, ULONG* read, ZRUtils::IProgress* progress)
{
    ZRUtils::CProgressAggregator aggregator(progress, 1);
    *read = 0;
    HRESULT result = ReadBeforeDeadline(bytes, count, read, &aggregator);
    // Bytes are counted before the result is checked, so bytes delivered alongside an error still
    // move the body-start offset.
    m_answerBytesRead += *read;
    if (result != S_OK)
        ZR_LOG_NOSCOPE(LOG_ERROR, L"%s m_pIDeviceConnection->Read returned 0x%08X",
                       L"ZRIOStack::CHTTPClient::ReadData", result);
    if (m_currentParams) {
        // The status callback sees every read attempt, including zero-byte and failed ones.
        if (auto callback = m_currentParams->GetReadStatusCallback())
            callback(bytes, *read, m_currentParams->GetReadStatusParam());
    }
    HRESULT hr = S_OK;
    if (!aggregator.Update(StepRead)) hr = Error_Cancelled;
    // Connection errors override a cancellation from the aggregator; non-failing results other
    // than S_OK with bytes read map to S_OK.
    if (result == IOError_Fail) {
        ZR_LOG_NOSCOPE(LOG_ERROR,
                       L"CHTTPClient::ReadData m_pIDeviceConnection->Read (IOError_Fail) Error_IO_Read_Fail");
        hr = HTTPError_IO_Read_Fail;
    } else if (result == IOError_Timeout) {
        ZR_LOG_NOSCOPE(LOG_ERROR, L"CHTTPClient::ReadData m_pIDeviceConnection->Read Error_Timeout 0x%08X",
                       HTTPError_Timeout);
        hr = HTTPError_Timeout;
    } else if (result == S_OK && *read == 0) {
        ZR_LOG_NOSCOPE(LOG_ERROR,
                       L"CHTTPClient::ReadData  m_pIDeviceConnection->Read ulBytesRead = 0 Error_Timeout 0x%08X",
                       HTTPError_Timeout);
        hr = HTTPError_Timeout;
    } else if (result == IOError_Cancelled) {
        hr = Error_Cancelled;
    } else if (FAILED(result)) {
        hr = HTTPError_IO_Read_Fail;
    }
    return hr;
}

// ---- content buffers ---------------------------------------------------------

void CHTTPClient::FreeContentBuffer()
{
    // Swapping with an empty vector releases the memory, which clear alone would keep.
    std::vector<BYTE>().swap(m_content);
    m_hasContentBuffer = false;
    m_contentUsed = 0;
}

HRESULT CHTTPClient::CreateContentBufferIfNeeded(ULONG size)
{
    // With a caller-supplied content buffer no internal storage is made.
    if (m_currentParams && m_currentParams->GetContentBuffer()) return S_OK;
    try {
        // A length announced by the device is not trusted with memory: the
        // buffer starts small and grows with the bytes that really arrive.
        m_content.assign(std::min<ULONG>(size, InitialContentBuffer), 0);
        // Any content already stored is discarded and m_contentUsed is reset to zero.
        m_hasContentBuffer = true;
        m_contentUsed = 0;
    } catch (const std::bad_alloc&) {
        FreeContentBuffer();
        return HTTPError_OutOfMemory;
    }
    return S_OK;
}

// Makes room for `needed` more bytes: at least doubles the capacity, never
// past the body limit.
HRESULT CHTTPClient::GrowContentBuffer(size_t needed)
{
    if (!m_hasContentBuffer) {
        ZR_LOG_NOSCOPE(LOG_ERROR, L"%s Error_Fail ContentBuffer is null",
                       L"ZRIOStack::CHTTPClient::GrowContentBuffer");
        return HTTPError_Fail;
    }
    size_t room = m_content.size() - m_contentUsed;
    if (room >= needed) return S_OK;
    // needed is compared with the limit first, so `MaxContentLength - needed` cannot wrap;
    // together the checks require used plus needed to stay within the limit.
    if (needed > MaxContentLength || m_contentUsed > MaxContentLength - needed) {
        ZR_LOG_NOSCOPE(LOG_ERROR, L"Response body exceeds the limit of %u bytes",
                       static_cast<unsigned>(MaxContentLength));
        return HTTPError_Fail;
    }
    size_t required = m_contentUsed + needed;
    // Example: 4096 bytes with 4000 used and 500 needed gives required 4500 and capacity 8192, or
    // MaxContentLength if that is smaller but still at least 4500.
    size_t capacity = std::max(required, std::min(m_content.size() * 2, MaxContentLength));
    try {
        m_content.resize(capacity);
    } catch (const std::bad_alloc&) {
        // A failed resize drops everything stored so far, not only the new space.
        FreeContentBuffer();
        return HTTPError_OutOfMemory;
    }
    return S_OK;
}

// Delivers `count` received bytes to the caller's content buffer when there is one, otherwise
// appends them to the internal buffer; a read-content callback then sees each piece and can cancel
// by returning false.
HRESULT CHTTPClient::CopyDataToContentBuffer(ULONG count, const BYTE* bytes)
{
    ContentBuffer* caller = m_currentParams ? m_currentParams->GetContentBuffer() : nullptr;
    ReadContentCallback callback = m_currentParams ? m_currentParams->GetReadContentCallback() : nullptr;
    ULONG_PTR param = m_currentParams ? m_currentParams->GetReadContentParam() : 0;
    if (caller) {
        ULONG remaining = count;
        const BYTE* source = bytes;
        while (remaining > 0) {
            // Bytes go in pieces that fit the caller's buffer; after each piece the callback may
            // make room, and the loop fails with ContentBufferFull when none is left.
            if (!caller->pBuffer || caller->used >= caller->size) return HTTPError_ContentBufferFull;
            ULONG take = std::min(caller->size - caller->used, remaining);
            std::memcpy(caller->pBuffer + caller->used, source, take);
            caller->used += take;
            source += take;
            remaining -= take;
            if (callback && !callback(caller, param)) return Error_Cancelled;
            // Without a callback the buffer is filled to its end and the rest refused: size 100,
            // used 90, count 30 copies 10, then fails with 20 left.
            if (!callback && caller->used >= caller->size && remaining > 0) return HTTPError_ContentBufferFull;
        }
        return S_OK;
    }
    if (!m_hasContentBuffer) {
        ZR_LOG_NOSCOPE(LOG_ERROR, L"%s Error_Fail m_pContentBuffer is null",
                       L"ZRIOStack::CHTTPClient::CopyDataToContentBuffer");
        return HTTPError_Fail;
    }
    HRESULT hr = GrowContentBuffer(count);
    if (FAILED(hr)) return hr;
    BYTE* destination = m_content.data() + m_contentUsed;
    if (count > 0) std::memcpy(destination, bytes, count);
    m_contentUsed += count;
    if (callback) {
        // The callback gets a view of just the bytes appended now, with size and used both equal
        // to `count`.
        ContentBuffer piece{destination, count, count};
        if (!callback(&piece, param)) return Error_Cancelled;
    }
    return S_OK;
}

// Reads `wanted` bytes in rounds into free space of the caller's buffer or the internal one, since
// each ReadData may return fewer bytes than asked; *read keeps the total even when a later round
// fails.
HRESULT CHTTPClient::ReadContentNumBytes(ULONG* read, ULONG wanted, ZRUtils::IProgress* progress)
{
    *read = 0;
    ContentBuffer* caller = m_currentParams ? m_currentParams->GetContentBuffer() : nullptr;
    ReadContentCallback callback = m_currentParams ? m_currentParams->GetReadContentCallback() : nullptr;
    ULONG_PTR param = m_currentParams ? m_currentParams->GetReadContentParam() : 0;
    while (*read < wanted) {
        BYTE* destination;
        ULONG ask;
        if (caller) {
            // A caller buffer with no room left ends the read with ContentBufferFull; space made
            // by the callback in an earlier round is what allows further rounds.
            if (caller->size == 0 || caller->used >= caller->size) return HTTPError_ContentBufferFull;
            if (!caller->pBuffer) {
                ZR_LOG_NOSCOPE(LOG_ERROR, L"%s Error_Fail ContentBuffer->pBuffer is null",
                               L"ZRIOStack::CHTTPClient::ReadContentNumBytes");
                return HTTPError_Fail;
            }
            ask = std::min(caller->size - caller->used, wanted - *read);
            destination = caller->pBuffer + caller->used;
        } else {
            // Growth is requested for at most InitialContentBuffer bytes per round, so a large
            // announced length allocates only as bytes arrive, the capacity doubling as needed.
            HRESULT hr = GrowContentBuffer(std::min<ULONG>(wanted - *read, InitialContentBuffer));
            if (FAILED(hr)) return hr;
            ask = static_cast<ULONG>(std::min<size_t>(m_content.size() - m_contentUsed, wanted - *read));
            destination = m_content.data() + m_contentUsed;
        }
        ULONG got = 0;
        HRESULT hr = ReadData(destination, ask, &got, progress);
        if (FAILED(hr)) return hr;
        *read += got;
        if (caller) {
            caller->used += got;
            if (callback && !callback(caller, param)) return Error_Cancelled;
        } else {
            m_contentUsed += got;
            if (callback) {
                ContentBuffer piece{destination, got, got};
                if (!callback(&piece, param)) return Error_Cancelled;
            }
        }
        // Update(0) is used only as a per-round cancellation check.
        if (progress && !progress->Update(0)) return Error_Cancelled;
    }
    return S_OK;
}

// ---- chunked bodies ------------------------------------------------------------

// Makes sure a complete CR LF-terminated line starts at `position`, reading
// more bytes as needed; `lineEnd` receives the offset of its CR.
HRESULT CHTTPClient::FillLine(std::vector<BYTE>& buffer, ULONG& filled, ULONG& position, ULONG* lineEnd,
                              ZRUtils::IProgress* progress)
{
    static_assert(kLongestChunkLine == HeaderBufferSize, "the masker frames chunks with the reader's line buffer");
    // Loops until a full line starting at `position` is in the buffer, or the line cannot fit.
    for (;;) {
        bool tooLong = false;
        const size_t end =
            FindChunkLineEnd({reinterpret_cast<const char*>(buffer.data()), filled}, position, tooLong);
        if (end != std::string_view::npos) {
            *lineEnd = static_cast<ULONG>(end);
            return S_OK;
        }
        // Moving unread bytes to the front frees room at the end for the next read and resets
        // `position` to 0.
        if (position > 0) {  // move the unread bytes to the front
            std::memmove(buffer.data(), buffer.data() + position, filled - position);
            filled -= position;
            position = 0;
        }
        // A line that cannot end within HeaderBufferSize bytes from the front of the buffer fails.
        if (tooLong || filled >= HeaderBufferSize) {
            ZR_LOG_NOSCOPE(LOG_ERROR, L"%s Error_Fail no more space in buffer used=%d len=%d",
                           L"ZRIOStack::CHTTPClient::ReadContentChunked", static_cast<int>(filled),
                           static_cast<int>(HeaderBufferSize));
            return HTTPError_Fail;
        }
        ULONG read = 0;
        // The buffer must hold HeaderBufferSize bytes, which ReadContentChunked ensures before
        // calling; an empty successful read comes back from ReadData as a time-out, so the loop
        // ends when nothing arrives.
        HRESULT hr = ReadData(buffer.data() + filled, HeaderBufferSize - filled, &read, progress);
        if (FAILED(hr)) return hr;
        filled += read;
    }
}

// Reads a chunked body: for each chunk a size line, then its data (first from bytes already
// buffered, the rest read straight into the content), then the CR LF that must follow; a zero size
// ends the chunks, and trailers are read when the header announced a Trailer entry.
HRESULT CHTTPClient::ReadContentChunked(std::vector<BYTE>& buffer, ULONG& filled, ULONG position,
                                        ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::ReadContentChunked");
    ZRUtils::CProgressAggregator aggregator(progress, 1);
    if (buffer.size() < HeaderBufferSize) buffer.resize(HeaderBufferSize);  // chunk lines and trailers
    HRESULT hr = CreateContentBufferIfNeeded(HeaderBufferSize);
    if (FAILED(hr)) return zrLog.SetResult(hr);

    for (;;) {
        ULONG lineEnd = 0;
        hr = FillLine(buffer, filled, position, &lineEnd, &aggregator);
        if (FAILED(hr)) return zrLog.SetResult(hr);
        size_t size = 0;
        if (!ParseChunkSize({reinterpret_cast<const char*>(buffer.data()) + position, lineEnd - position},
                            MaxContentLength, size)) {
            ZR_LOG(LOG_ERROR, L"Chunk size above the body limit");
            return zrLog.SetResult(HTTPError_Fail);
        }
        // Moves past the size line's CR LF to the chunk data.
        position = lineEnd + 2;
        ZR_LOG(LOG_DEBUG, L"ReadContentChunked: next chunksize is %ld bytes", static_cast<long>(size));
        if (size == 0) break;

        ULONG chunk = static_cast<ULONG>(size);
        // Example: a 1024-byte chunk with 300 bytes already buffered copies those 300 and reads
        // the other 724 directly into the content.
        ULONG buffered = std::min(chunk, filled - position);
        if (buffered > 0) {
            hr = CopyDataToContentBuffer(buffered, buffer.data() + position);
            if (FAILED(hr)) return zrLog.SetResult(hr);
            position += buffered;
        }
        // The direct read bypasses `buffer`, so afterwards `position` equals `filled` and the CR
        // LF must be read into the buffer below.
        if (buffered < chunk) {
            ULONG read = 0;
            hr = ReadContentNumBytes(&read, chunk - buffered, &aggregator);
            ZR_LOG(LOG_DEBUG, L"ReadContentChunked: ReadContentNumBytes requested %ld bytes, read %ld bytes",
                   static_cast<long>(chunk - buffered), static_cast<long>(read));
            if (FAILED(hr)) return zrLog.SetResult(hr);
        }

        // The chunk data must be followed by CR LF.
        while (filled - position < 2) {
            // Unread bytes move to the front before each read, keeping room for the CR LF.
            if (position > 0) {
                std::memmove(buffer.data(), buffer.data() + position, filled - position);
                filled -= position;
                position = 0;
            }
            ULONG read = 0;
            hr = ReadData(buffer.data() + filled, HeaderBufferSize - filled, &read, &aggregator);
            if (FAILED(hr)) return zrLog.SetResult(hr);
            filled += read;
        }
        if (buffer[position] != '\r' || buffer[position + 1] != '\n') {
            ZR_LOG(LOG_ERROR, L"%s Error_Fail chunk data not followed by CR LF",
                   L"ZRIOStack::CHTTPClient::ReadContentChunked");
            return zrLog.SetResult(HTTPError_Fail);
        }
        position += 2;
    }

    if (GetHeaderEntry(L"Trailer")) {
        hr = ReadTrailers(buffer, filled, position, &aggregator);
        if (FAILED(hr)) return zrLog.SetResult(hr);
    }
    if (!aggregator.Step(StepRead)) return zrLog.SetResult(Error_Cancelled);
    return S_OK;
}

// Splits the Trailer value at commas and reads at most one line per name, stopping at the empty
// line; each line is parsed as a header entry and must leave every announced name with an entry.
HRESULT CHTTPClient::ReadTrailers(std::vector<BYTE>& buffer, ULONG& filled, ULONG& position,
                                  ZRUtils::IProgress* progress)
{
    std::wstring list = GetHeaderEntry(L"Trailer");
    std::vector<std::wstring> names;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(L',', start);
        names.push_back(list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        ULONG lineEnd = 0;
        HRESULT hr = FillLine(buffer, filled, position, &lineEnd, progress);
        if (FAILED(hr)) return hr;
        // The length includes the line's CR LF, so an empty line has length 2.
        ULONG lineLength = lineEnd + 2 - position;
        if (lineLength <= 2) break;  // the empty line ends the trailers
        const char* line = reinterpret_cast<const char*>(buffer.data() + position);
        // Parsed trailer lines are inserted just before the raw header's final CR LF, so
        // "...\r\n\r\n" becomes "...\r\nX-Sum: 5\r\n\r\n" and GetHeader shows them with the
        // header.
        if (ParseHeader(line, lineLength)) m_rawHeader.insert(m_rawHeader.size() - 2, line, lineLength);
        // The position advances past a line even when ParseHeader rejects it.
        position += lineLength;
    }
    for (const auto& name : names) {
        // An announced name may be satisfied by an entry from the header itself as well as by a
        // trailer.
        if (!GetHeaderEntry(name.c_str())) {
            ZR_LOG_NOSCOPE(LOG_ERROR, L"%s Error_Fail header entry is null",
                           L"ZRIOStack::CHTTPClient::ReadContentChunked");
            return HTTPError_Fail;
        }
    }
    return S_OK;
}

}  // namespace ZRIOStack
