// A scripted printer for the firmware-update helpers: the document road with
// the firmware-update factories and resources registered, a client whose
// connection keeps its time-outs, state documents by status, a fake clock
// and a progress sink that records and can stop.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "devicemodel/configadaptors/ConfigXmlDocumentFactories.h"
#include "platform/logging/testing/TraceToStderr.h"
#include "platform/utils/Progress.h"
#include "platform/utils/testing/TestProgress.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

namespace ZRDeviceModelTest {

// Paths this printer announced for the firmware-update resources.
inline const wchar_t* const kWebState = L"/FW/Web/State.xml";
inline const wchar_t* const kWebAction = L"/FW/Web/Action.xml";
inline const wchar_t* const kWebSession = L"/FW/Web/Session";
inline const wchar_t* const kKovrState = L"/FW/State.xml";
inline const wchar_t* const kKovrAction = L"/FW/Action.xml";
inline const wchar_t* const kKovrConfig = L"/FW/Config.xml";

// One printer's road over the scripted client, with a fake clock swapped in.
struct CFirmwareRoad : TConnectedRoad<> {
    CFirmwareRoad()
        : TConnectedRoad(
              NewFactories(
                  {ZRDeviceModel::NewConfigXsdFactory(L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState"),
                   ZRDeviceModel::NewConfigXsdFactory(L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession"),
                   ZRDeviceModel::NewConfigXsdFactory(L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState"),
                   ZRDeviceModel::NewConfigXsdFactory(L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig")}),
              {{L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState", kWebState},
               {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateAction", kWebAction},
               {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession", kWebSession},
               {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState", kKovrState},
               {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateAction", kKovrAction},
               {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig", kKovrConfig}})
    {
        // The connection's own time-outs, which the helpers must put back.
        client.connection.read = 5000;
        client.connection.write = 6000;
        // Writes are accepted unless a test scripts otherwise.
        for (const wchar_t* path : {kWebState, kWebAction, kKovrAction, kKovrConfig})
            client.Script(path, {{204, "", {}}});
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

using ZRUtils::CRecordingProgress;

// The trace of `run`, every record of it, from a child process of its own.
inline std::string TraceOf(const std::function<void()>& run)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string trace;
    EXPECT_EXIT(
        {
            ZRLogging::testing::TraceEverythingToStderr();
            run();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Truly([&trace](const std::string& text) {
            trace = text;
            return true;
        }));
    return trace;
}

// Each operation's scope as the trace shows it: "<class>::<operation>".
inline void ExpectScopes(const std::string& trace, const std::string& helper,
                         const std::vector<std::string>& operations)
{
    for (const std::string& operation : operations)
        EXPECT_NE(trace.find(helper + "::" + operation), std::string::npos) << helper << "::" << operation;
    EXPECT_EQ(trace.find("HelperBase::"), std::string::npos) << "a scope under the shared base's name";
}

}  // namespace ZRDeviceModelTest
