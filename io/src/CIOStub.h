// The test-stub connection (see io/CIOStub.h for the options interface).
#pragma once

#include "CIOCommon.h"
#include "io/CIOStub.h"

namespace ZRTest {

// One object serves as both the device connection used by the code under test and the IStubOptions
// control used by tests, and both sides share m_options and m_state.
class CIOStub : public IDisposableImpl, public ZRIOStack::CIOCommon, public IStubOptions {
public:
    CIOStub();
    ~CIOStub() override;

    // ---- IDeviceConnection ----
    ZRIOStack::IDeviceConnection* Clone(bool secure) override;
    HRESULT Initialize(const wchar_t* text, ZRUtils::IProgress* progress) override;
    HRESULT Initialize(ZRDeviceManager::IDevice* device, const std::vector<DWORD>& functionTypes) override;
    HRESULT Initialize(const wchar_t* address) override;
    bool SupportsNavigate() override;
    HRESULT Navigate(ZRIOStack::IHTTPNavigateParams* params, ZRIOStack::IHTTPClient* client,
                     ZRUtils::IProgress* progress) override;
    HRESULT Open(ZRUtils::IProgress* progress) override;
    bool IsOpen() override;
    HRESULT Close() override;
    HRESULT Read(BYTE* buffer, ULONG bufferSize, ULONG* bytesRead, ZRUtils::IProgress* progress) override;
    HRESULT Write(const BYTE* buffer, ULONG count, ULONG* bytesWritten, ZRUtils::IProgress* progress) override;
    ZRIOStack::DeviceConnectionType GetConnectionType() override;
    const wchar_t* GetAddress() override;
    const wchar_t* GetPort() override;
    void SetPort(const wchar_t* port) override;
    const wchar_t* GetServiceAddress() override;
    // The open and write timeouts are only stored; only SetReadTimeout also records its values.
    ULONG GetOpenTimeout() override { return m_stubOpenTimeout; }
    void SetOpenTimeout(ULONG ms) override { m_stubOpenTimeout = ms; }
    ULONG GetReadTimeout() override { return m_stubReadTimeout; }
    void SetReadTimeout(ULONG ms) override;
    ULONG GetWriteTimeout() override { return m_stubWriteTimeout; }
    void SetWriteTimeout(ULONG ms) override { m_stubWriteTimeout = ms; }

    // ---- IStubOptions ----
    StubOptions* GetOptions() override { return &m_options; }
    void SetAddress(const wchar_t* address) override;
    void ForceOpenFail(bool fail) override { m_options.forceOpenFail = fail; }
    void ForceCloseFail(bool fail) override { m_options.forceCloseFail = fail; }
    void ForceReadFail(bool fail) override { m_options.forceReadFail = fail; }
    void ForceWriteFail(bool fail) override;
    void SetIsOpenResult(bool result) override;
    // Queued segment sizes are used only while ForceRandomSegmentedResponse is on, one per Read.
    void AddSegmentSize(ULONG size) override { m_options.segmentSizes.push_back(size); }
    void ForceRandomSegmentedResponse(bool random) override { m_options.randomSegments = random; }
    void SetFileIncludesHeader(bool includesHeader) override { m_options.fileIncludesHeader = includesHeader; }
    void ResetTestVars() override;
    const BYTE* GetRequest() override;
    const BYTE* GetContent() override;
    // This points into m_response, which the next Read that loads a request clears and refills.
    const BYTE* GetResponse() override { return m_response.data(); }
    ULONG GetResponseLen() override { return static_cast<ULONG>(m_response.size()); }
    // The value is one of the state_ constants that Write and Read move between.
    int GetState() override { return m_state; }
    bool SetResponseFilePath(const wchar_t* folder) override;
    const wchar_t* GetResponseFilePath() override { return m_options.responseFolder.c_str(); }
    void SetUriToFileMapEntry(int method, const wchar_t* uri, const wchar_t* file) override;

    // ---- added after the operations of CIOCommon ----
    virtual void ForceWriteError(HRESULT code);
    virtual void ForceInitializeFail(bool fail) { m_options.forceInitializeFail = fail; }
    // Queued answers are used before isOpenResult, one per IsOpen call.
    virtual void QueueIsOpenResult(bool result) { m_options.isOpenQueue.push_back(result); }
    virtual void SetSupportsNavigate(bool result);
    virtual void QueueSupportsNavigate(bool result) { m_options.supportsNavigateQueue.push_back(result); }
    virtual void ForceNavigateFail(bool fail) { m_options.forceNavigateFail = fail; }
    virtual void QueueUriToFileMapEntry(int method, const wchar_t* uri, const wchar_t* file);
    virtual void ClearUriToFileMapEntries(int method);
    // This returns the live list, so later SetReadTimeout calls show up in a reference kept by a
    // test.
    virtual const std::list<ULONG>& GetTimeoutList() { return m_timeoutList; }
    virtual void ClearTimeoutList() { m_timeoutList.clear(); }
    virtual void SetCallCallbacksOnNavigate(bool call) { m_callCallbacksOnNavigate = call; }

    // The stub's own set-up of the default URI maps.
    void Initialize();

private:
    bool IsHeaderComplete();
    // Returns 0 when the header has no Content-Length field.
    static ULONG ParseContentLengthFromHeader(const BYTE* header, ULONG length);
    bool ParseRequestMethodFromRequest();
    bool ParseURIFromRequest();
    bool LoadResponseFromFile();
    bool SplitAddress(const wchar_t* address);

    // Index 0 to 3 into m_uriMaps, in the order GET, PUT, POST, DELETE set by
    // ParseRequestMethodFromRequest.
    int m_requestMethod = 0;
    std::wstring m_requestURI;
    // One URI-to-file-queue map per request method, also reached through m_options.uriMaps.
    UriToFileMap m_uriMaps[4];
    ULONG m_stubOpenTimeout = 0;
    ULONG m_stubReadTimeout = 0;
    ULONG m_stubWriteTimeout = 0;
    std::list<ULONG> m_timeoutList;
    std::wstring m_host;
    std::wstring m_port;
    std::wstring m_addressCopy;
    // This flag lets GetServiceAddress return null when no address was set, rather than an empty
    // string.
    bool m_hasAddressCopy = false;
    std::vector<BYTE> m_request;  // capacity 2048 + terminator
    // Request bytes held so far; in the body state this includes the header bytes.
    ULONG m_requestLength = 0;
    // Set by IsHeaderComplete to the offset just past the blank line.
    ULONG m_headerLength = 0;
    ULONG m_contentLength = 0;
    // Kept as a member; it holds the last header generated for a file without one.
    std::string m_generatedHeader;
    std::vector<BYTE> m_response;
    // Offset of the next response byte to hand out; when it reaches the response size the state
    // becomes waiting_close.
    ULONG m_responseSent = 0;
    StubOptions m_options;
    int m_state = state_closed;
    bool m_callCallbacksOnNavigate = false;
};

}  // namespace ZRTest
