// Job documents of the kind printers serve, and the job resources added to a
// scripted document road.
#pragma once

#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "devicemodel/common/FWJobCanceler.h"
#include "devicemodel/common/FWJobInfo.h"
#include "devicemodel/common/KovrXmlDocumentFactories.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Progress.h"

namespace ZRDeviceModelTest {

// One job; an empty text leaves its element out.
struct JobSpec {
    std::string url;
    std::string category;
    std::string state;
    std::string update;
};

inline std::string JobElement(const JobSpec& job)
{
    std::string out = "<jobs:Job>";
    auto child = [&out](const char* name, const std::string& text) {
        if (!text.empty()) out += std::string("<jobs:") + name + ">" + text + "</jobs:" + name + ">";
    };
    child("JobUrl", job.url);
    child("JobCategory", job.category);
    child("JobState", job.state);
    child("JobStateUpdate", job.update);
    return out + "<jobs:JobPercentageComplete>0</jobs:JobPercentageComplete></jobs:Job>";
}

inline std::string JobListXml(const std::vector<JobSpec>& jobs)
{
    std::string out = R"(<?xml version="1.0" encoding="UTF-8"?><jobs:JobList xmlns:jobs="{jobs}">)";
    for (const JobSpec& job : jobs) out += JobElement(job);
    return Kovr(out + "</jobs:JobList>");
}

inline std::string JobXml(const JobSpec& job)
{
    std::string element = JobElement(job);
    element.insert(std::string("<jobs:Job").size(), R"( xmlns:jobs="{jobs}")");
    return Kovr(R"(<?xml version="1.0" encoding="UTF-8"?>)" + element);
}

// What the configuration data adaptor registers for jobs, on a test road.
inline void AddJobResources(ZRDeviceModel::CXmlDocumentFactoryAggregator* factories,
                            ZRDeviceModel::IXmlDocumentCache* cache)
{
    factories->RegisterXsdFactory(ZRDeviceModel::NewKovrXsdFactory(ZRDeviceModel::ResourceTypes::Jobs.Name()));
    cache->RegisterResource(L"job:Jobs", L"/Jobs/JobList", 0, L"");
    cache->RegisterResource(L"job:Job", L"", 0, L"");
}

// A scripted road with the job resources.
struct CJobRoad : CDocumentRoad {
    CJobRoad() { AddJobResources(factories, cache); }

    std::size_t CountRequests(int method, const std::wstring& uri) const
    {
        std::size_t n = 0;
        for (const Request& r : client.requests) n += r.method == method && r.uri == uri;
        return n;
    }
};

// One printer's job road over the real HTTP client on `connection`, whose
// reference it takes over.
struct CConnectionJobRoad {
    CConnectionJobRoad(ZRIOStack::IDeviceConnection* deviceConnection, const std::filesystem::path& dataFolder,
                       const std::wstring& serial)
        : connection(deviceConnection), fileCache(new CTestXmlFileCache(dataFolder))
    {
        client = ZRIOStack::CHTTPClientFactory::CreateHTTPClient(connection);
        fileCache->AddRef();
        initResult = fileCache->Initialize(L"QM Sim 8600", serial, connection, client);
        factories = NewKovrFactories();
        cache = new ZRDeviceModel::CXmlDocumentCache(factories, fileCache);
        cache->AddRef();
        AddJobResources(factories, cache);
    }
    ~CConnectionJobRoad()
    {
        cache->Release();
        factories->Release();
        fileCache->Release();
        client->Release();
        connection->Release();
    }
    CConnectionJobRoad(const CConnectionJobRoad&) = delete;
    CConnectionJobRoad& operator=(const CConnectionJobRoad&) = delete;

    ZRIOStack::IDeviceConnection* connection;
    ZRIOStack::IHTTPClient* client = nullptr;
    CTestXmlFileCache* fileCache;
    ZRDeviceModel::CXmlDocumentFactoryAggregator* factories = nullptr;
    ZRDeviceModel::CXmlDocumentCache* cache = nullptr;
    HRESULT initResult = E_FAIL;
};

// One canceller, created and released as the configuration service's clients do.
inline HRESULT CancelPrintJobs(ZRDeviceModel::IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client,
                               ZRUtils::IProgress* progress = nullptr)
{
    auto* canceler = new ZRDeviceModel::CFWJobCanceler();
    canceler->AddRef();
    HRESULT hr = canceler->Initialize(cache, client, ZRDeviceModel::JobCategory_Print);
    if (SUCCEEDED(hr)) hr = canceler->CancelActiveJob(progress);
    canceler->Release();
    return hr;
}

constexpr int kGet = 0;
constexpr int kPut = 1;

// Counts the reports it receives and answers "stop" from report number `stopAt` on (0: never).
class CCountingProgress : public ZRUtils::CProgress {
public:
    explicit CCountingProgress(int stopAt = 0) : m_stopAt(stopAt) {}
    bool OnProgress(double, DWORD, va_list) override
    {
        ++reports;
        return m_stopAt == 0 || reports < m_stopAt;
    }
    int reports = 0;

private:
    int m_stopAt;
};

}  // namespace ZRDeviceModelTest
