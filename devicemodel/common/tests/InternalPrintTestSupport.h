// Internal print jobs on a scripted document road: the print resources
// registered, the job list idle, and connections whose time-outs a test reads.
#pragma once

#include <string>

#include "FWJobsTestSupport.h"
#include "devicemodel/common/KovrXmlDocumentFactories.h"
#include "devicemodel/common/ResourceTypeRegistry.h"

namespace ZRDeviceModelTest::InternalPrint {

// Paths the print road scripts: the job list, the target of the start POST, and the capabilities
// document.
inline const std::wstring kJobs = L"/Jobs/JobList";
inline const std::wstring kPrintDyn = L"/DevMgmt/InternalPrintDyn.xml";
inline const std::wstring kPrintCap = L"/DevMgmt/InternalPrintCap.xml";
// Method code for POST, next to kGet 0 and kPut 1 from the job support header.
inline constexpr int kPost = 2;

// A capabilities document that names InternalPrintDyn as the job URL and diagnosticsPage as a
// supported type; managed is spliced in as raw text before the closing tag.
inline std::string PrintCapXml(const std::string& managed)
{
    return Kovr(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                R"(<ipcap:InternalPrintCap xmlns:ipcap="{ipcap}" xmlns:ipdyn="{ipdyn}" xmlns:dd="{dd}">)"
                R"(<dd:Version><dd:Revision>1.0</dd:Revision></dd:Version>)"
                R"(<ipcap:JobUrl>/DevMgmt/InternalPrintDyn.xml</ipcap:JobUrl>)"
                R"(<ipcap:JobTypesSupport><ipdyn:JobType>diagnosticsPage</ipdyn:JobType></ipcap:JobTypesSupport>)" +
                managed + "</ipcap:InternalPrintCap>");
}

struct CPrintRoad : CJobRoad {
    CPrintRoad()
    {
        factories->RegisterXsdFactory(
            ZRDeviceModel::NewKovrXsdFactory(ZRDeviceModel::ResourceTypes::InternalPrintDyn.Name()));
        factories->RegisterXsdFactory(
            ZRDeviceModel::NewKovrXsdFactory(ZRDeviceModel::ResourceTypes::InternalPrintCap.Name()));
        cache->RegisterResource(L"ipcap:InternalPrintCap", kPrintCap, 2, L"");
        // The job list answers 204, so a start finds the printer idle unless a test scripts a busy
        // list over it.
        client.Script(kJobs, {{204, "", {}}});
        client.printer = &connection;
    }
    // The printer accepts the start with `location` and the new job reads `state`.
    void Accept(const std::wstring& location, const std::string& state = "Processing")
    {
        // Whatever path the start takes from location, only /Jobs/JobList/12 is scripted to
        // answer, with a Print job in state.
        client.Script(kPrintDyn, {{201, "", {{L"Location", location}}}});
        client.Script(L"/Jobs/JobList/12", {{200, JobXml({"/Jobs/JobList/12", "Print", state, "u1"}), {}}});
    }
    std::size_t Posts() const { return CountRequests(kPost, kPrintDyn); }
    std::string LastPostBody() const
    {
        // Searches newest first, so a second start's body is returned; an empty string means no
        // POST was made.
        for (auto it = client.requests.rbegin(); it != client.requests.rend(); ++it)
            if (it->method == kPost) return it->body;
        return "";
    }
};

}  // namespace ZRDeviceModelTest::InternalPrint
