// The file-backed test connection: accepts one HTTP request through Write,
// picks a response file under a test-data folder by method and URI, and
// returns the file's bytes through Read, whole or in chosen or random
// segments. IStubOptions forces failures, queues answers, maps URIs to files
// and shows the last request and response. For single-threaded tests.
#pragma once

#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "io/IDeviceConnection.h"
#include "platform/utils/Disposable.h"

namespace ZRIOStack {
class CIOCommon;
}

namespace ZRTest {

enum StubState : int {
    state_ready = 0,
    state_receiving_header = 1,
    state_receiving_body = 2,
    state_request_complete = 3,
    state_sending_response = 4,
    state_waiting_close = 5,
    state_closed = 6,
};

// URI -> queue of response files (the last one stays).
using UriToFileMap = std::map<std::wstring, std::list<std::wstring>>;

struct StubOptions {
    bool forceOpenFail = false;
    bool forceReadFail = false;
    bool forceWriteFail = false;
    bool forceCloseFail = false;
    bool isOpenResult = false;
    bool forceInitializeFail = false;
    bool supportsNavigateResult = false;
    bool forceNavigateFail = false;
    HRESULT writeFailCode = 0;
    bool fileIncludesHeader = true;
    bool randomSegments = false;
    std::deque<ULONG> segmentSizes;
    std::deque<bool> isOpenQueue;
    std::deque<bool> supportsNavigateQueue;
    std::wstring responseFolder;
    UriToFileMap* uriMaps[4] = {};  // GET, PUT, POST, DELETE

    void SetFileIncludesHeader(bool includesHeader) { fileIncludesHeader = includesHeader; }
};

class IStubOptions : public virtual IDisposable {
public:
    virtual ~IStubOptions() = default;
    virtual StubOptions* GetOptions() = 0;
    virtual void SetAddress(const wchar_t* address) = 0;
    virtual void ForceOpenFail(bool fail) = 0;
    virtual void ForceCloseFail(bool fail) = 0;
    virtual void ForceReadFail(bool fail) = 0;
    virtual void ForceWriteFail(bool fail) = 0;
    virtual void SetIsOpenResult(bool result) = 0;
    virtual void AddSegmentSize(ULONG size) = 0;
    virtual void ForceRandomSegmentedResponse(bool random) = 0;
    virtual void SetFileIncludesHeader(bool includesHeader) = 0;
    virtual void ResetTestVars() = 0;
    // The request as written, followed by a zero byte.
    virtual const BYTE* GetRequest() = 0;
    // The body of the request (from the header length on).
    virtual const BYTE* GetContent() = 0;
    virtual const BYTE* GetResponse() = 0;
    virtual ULONG GetResponseLen() = 0;
    virtual int GetState() = 0;
    // Null is refused with false.
    virtual bool SetResponseFilePath(const wchar_t* folder) = 0;
    virtual const wchar_t* GetResponseFilePath() = 0;
    // Method 0..3 (GET, PUT, POST, DELETE); the URI's queue becomes the single file.
    virtual void SetUriToFileMapEntry(int method, const wchar_t* uri, const wchar_t* file) = 0;
};

// Creates a stub with one reference for the caller.
IStubOptions* CreateIOStub();

}  // namespace ZRTest
