// A scripted printer for the firmware-update helpers: the document road with
// the firmware-update factories and resources registered, a client whose
// connection keeps its time-outs, state documents by status, a fake clock
// and a progress sink that records and can stop.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "devicemodel/configadaptors/ConfigXmlDocumentFactories.h"
#include "platform/utils/Progress.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

namespace ZRDeviceModelTest {

// A connection whose time-outs are kept.
class CTimeoutConnection : public CNullConnection {
public:
    ULONG GetReadTimeout() override { return readTimeout; }
    void SetReadTimeout(ULONG ms) override { readTimeout = ms; }
    ULONG GetWriteTimeout() override { return writeTimeout; }
    void SetWriteTimeout(ULONG ms) override { writeTimeout = ms; }
    ULONG readTimeout = 5000;
    ULONG writeTimeout = 6000;
};

class CConnectedClient : public CFakeHttpClient {
public:
    ZRIOStack::IDeviceConnection* GetConnection() override { return withConnection ? &connection : nullptr; }
    CTimeoutConnection connection;
    bool withConnection = true;
};

// Paths this printer announced for the firmware-update resources.
inline const wchar_t* const kWebState = L"/FW/Web/State.xml";
inline const wchar_t* const kWebAction = L"/FW/Web/Action.xml";
inline const wchar_t* const kWebSession = L"/FW/Web/Session";
inline const wchar_t* const kKovrState = L"/FW/State.xml";
inline const wchar_t* const kKovrAction = L"/FW/Action.xml";
inline const wchar_t* const kKovrConfig = L"/FW/Config.xml";

// One printer's road over the scripted client, with a fake clock swapped in.
struct CFirmwareRoad {
    CFirmwareRoad() : fileCache(new CTestXmlFileCache(data.path))
    {
        using namespace ZRDeviceModel;
        client.SetNoAutoDelete(true);
        client.connection.SetNoAutoDelete(true);
        fileCache->AddRef();
        fileCache->Initialize(L"Model 1", L"SN0001", &client.connection, &client);
        factories = new CXmlDocumentFactoryAggregator();
        factories->AddRef();
        IXsdFactory* all[] = {
            new CWebFirmwareUpdateStateXmlDocumentFactory(L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState"),
            new CWebFirmwareUpdateStateXmlDocumentFactory(
                L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession"),
            new CWebFWUpdateKovrStateXmlDocumentFactory(L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState"),
            new CFirmwareUpdateConfigXmlDocumentFactory(L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig")};
        for (IXsdFactory* factory : all) factories->RegisterXsdFactory(factory);
        cache = new CXmlDocumentCache(factories, fileCache);
        cache->AddRef();
        const std::pair<const wchar_t*, const wchar_t*> resources[] = {
            {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState", kWebState},
            {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateAction", kWebAction},
            {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession", kWebSession},
            {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState", kKovrState},
            {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateAction", kKovrAction},
            {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig", kKovrConfig}};
        for (const auto& [type, path] : resources) {
            cache->ResourceUris().SetResourceURI(type, path);
            cache->RegisterResource(type, path, 0, L"");
        }
        // Writes are accepted unless a test scripts otherwise.
        for (const wchar_t* path : {kWebState, kWebAction, kKovrAction, kKovrConfig})
            client.Script(path, {{204, "", {}}});
    }
    ~CFirmwareRoad()
    {
        cache->Release();
        factories->Release();
        fileCache->Release();
    }

    std::size_t Count(int method, const std::wstring& uri) const
    {
        std::size_t n = 0;
        for (const Request& r : client.requests) n += r.method == method && r.uri == uri;
        return n;
    }
    // Bodies sent to `uri`, in order.
    std::vector<std::string> Bodies(const std::wstring& uri) const
    {
        std::vector<std::string> bodies;
        for (const Request& r : client.requests)
            if (r.uri == uri && !r.body.empty()) bodies.push_back(r.body);
        return bodies;
    }

    CTempFolder data;
    CConnectedClient client;
    CTestXmlFileCache* fileCache;
    ZRDeviceModel::CXmlDocumentFactoryAggregator* factories = nullptr;
    ZRDeviceModel::CXmlDocumentCache* cache = nullptr;
    ZRWinApi::CFakeClockKernelApi clock{1000};
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap{ZRWinApi::g_pKernelApi, &clock};
};

// A web state document: status, then optional percentage, type, error and switch.
struct WebState {
    WebState(std::string status_, int percent_ = -1, std::string type_ = "", std::string error_ = "",
             std::string automatic_ = "disabled")
        : status(std::move(status_)),
          percent(percent_),
          type(std::move(type_)),
          error(std::move(error_)),
          automatic(std::move(automatic_))
    {
    }
    std::string status;
    int percent;
    std::string type, error, automatic;
};

inline Answer Web(const WebState& s)
{
    std::string body = R"(<?xml version="1.0" encoding="UTF-8"?><fwu:WebFirmwareUpdateState xmlns:fwu="{fwu}">)";
    if (!s.automatic.empty()) body += "<fwu:AutomaticUpdate>" + s.automatic + "</fwu:AutomaticUpdate>";
    if (!s.status.empty()) body += "<fwu:Status>" + s.status + "</fwu:Status>";
    if (!s.error.empty()) body += "<fwu:Error>" + s.error + "</fwu:Error>";
    if (!s.type.empty()) body += "<fwu:Type>" + s.type + "</fwu:Type>";
    if (s.percent >= 0) body += "<fwu:ProgressPercentage>" + std::to_string(s.percent) + "</fwu:ProgressPercentage>";
    return {200, Config(body + "</fwu:WebFirmwareUpdateState>"), {}};
}

inline Answer Web(const std::string& status)
{
    return Web(WebState{status});
}

inline Answer Downloading(int percent)
{
    return Web(WebState{"downloading", percent});
}

// A Kovr state document.
inline Answer KovrState(const std::string& status, const std::string& extra = "")
{
    return {200,
            Config(R"(<?xml version="1.0" encoding="UTF-8"?><fwudyn:FirmwareUpdateState xmlns:fwudyn="{fwudyn}">)"
                   "<fwudyn:Status>" +
                   status + "</fwudyn:Status>" + extra + "</fwudyn:FirmwareUpdateState>"),
            {}};
}

// A Kovr configuration document with the given children.
inline Answer KovrConfig(const std::string& children)
{
    return {200,
            Config(R"(<?xml version="1.0" encoding="UTF-8"?><fwudyn:FirmwareUpdateConfig xmlns:fwudyn="{fwudyn}">)" +
                   children + "</fwudyn:FirmwareUpdateConfig>"),
            {}};
}

// Records every percentage reported; answers stop once a report is above
// `stopAbove` (negative: never).
class CRecordingProgress : public ZRUtils::CProgress {
public:
    explicit CRecordingProgress(double stopAbove = -1) : m_stopAbove(stopAbove) {}
    bool OnProgress(double percent, DWORD, va_list) override
    {
        reports.push_back(percent);
        return m_stopAbove < 0 || percent <= m_stopAbove;
    }
    std::vector<double> reports;

private:
    double m_stopAbove;
};

}  // namespace ZRDeviceModelTest
