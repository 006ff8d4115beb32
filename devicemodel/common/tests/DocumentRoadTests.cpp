// Factories, document cache and discovery tree over a scripted printer.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "TestDocuments.h"
#include "devicemodel/common/DataAdaptor.h"
#include "devicemodel/common/DeviceModelErrors.h"

using namespace ZRDeviceModel;
using namespace ZRDeviceModelTest;

TEST(XsdFactories, CheckTheRootAndCreateEmptyDocuments)
{
    ZRUtils::CRef<IXsdFactory> status;
    status.Assign(NewKovrXsdFactory(ResourceTypes::ProductStatusDyn.Name()));
    CXmlDocumentRef document;
    // A product configuration document has the wrong root for the ProductStatusDyn factory, and
    // the output document stays empty.
    EXPECT_EQ(DM_E_WRONG_ROOT, status->DeserializeFromText(ProductConfigXml(""), &document));
    EXPECT_FALSE(document);
    // Both truncated text and empty text are reported as parse errors rather than as a wrong root.
    EXPECT_EQ(DM_E_PARSE, status->DeserializeFromText("<psdyn:ProductStatusDyn", &document));
    EXPECT_EQ(DM_E_PARSE, status->DeserializeFromText("", &document));
    EXPECT_EQ(S_OK, status->DeserializeFromText(ProductStatusXml(""), &document));
    ASSERT_TRUE(document);
    std::wstring type;
    document->GetResourceType(type);
    EXPECT_EQ(L"kovr:qmKovrProductStatusDyn", type);
    // A document of one binding cannot be read as another binding's type; the request throws
    // instead of returning null.
    EXPECT_THROW(IXmlDocument::GetDocument<ZRConfigXml::CZRConfigXml>(document.get()), CXmlNotAccessibleException);

    ZRUtils::CRef<IXsdFactory> cap;
    cap.Assign(NewKovrXsdFactory(ResourceTypes::InternalPrintCap.Name()));
    // The InternalPrintCap factory cannot produce an empty document and answers E_FAIL.
    EXPECT_EQ(E_FAIL, cap->CreateEmptyDocument(&document));

    ZRUtils::CRef<IXsdFactory> job;
    job.Assign(NewKovrXsdFactory(ResourceTypes::Job.Name()));
    ASSERT_EQ(S_OK, job->CreateEmptyDocument(&document));
    std::string text;
    ASSERT_EQ(S_OK, document->Serialize(text));
    // The serialized empty job document names its schema and a Job element.
    EXPECT_NE(std::string::npos, text.find("Jobs.xsd"));
    EXPECT_NE(std::string::npos, text.find("Job"));
    // Kovr replaces {jobs} with the jobs namespace URI, so the JobList root is accepted.
    EXPECT_EQ(S_OK, job->DeserializeFromText(Kovr("<jobs:JobList xmlns:jobs=\"{jobs}\"/>"), &document));
}

TEST(XsdFactories, AggregatorDispatchesToTheLastRegisteredFactory)
{
    CXmlDocumentFactoryAggregator aggregator;
    // The aggregator lives on the stack, so the last Release must not delete it.
    aggregator.SetNoAutoDelete(true);
    CXmlDocumentRef document;
    // Before any registration, no factory can be found for the resource type.
    EXPECT_EQ(DM_E_NO_FACTORY, aggregator.DeserializeFromText(L"kovr:qmKovrProductStatusDyn", "<x/>", &document));
    IXsdFactory* first = NewKovrXsdFactory(ResourceTypes::ProductStatusDyn.Name());
    first->AddRef();
    EXPECT_EQ(S_OK, aggregator.RegisterXsdFactory(first));
    // Counting from zero, the test's AddRef makes 1 and registration makes 2; this AddRef returns
    // 3, and minus 1 gives 2, meaning the test's reference plus the aggregator's.
    EXPECT_EQ(2, first->AddRef() - 1);
    first->Release();
    EXPECT_EQ(S_OK, aggregator.RegisterXsdFactory(NewKovrXsdFactory(ResourceTypes::ProductStatusDyn.Name())));
    // Registering a second factory for the same type made the aggregator release the first one, so
    // the test's remaining reference is the last and Release returns 0.
    EXPECT_EQ(0, first->Release());  // the aggregator let the first one go
    EXPECT_EQ(S_OK, aggregator.DeserializeFromText(L"kovr:qmKovrProductStatusDyn", ProductStatusXml(""), &document));
    EXPECT_EQ(E_INVALIDARG, aggregator.RegisterXsdFactory(nullptr));
}

TEST(XmlDocumentCache, RegistersTheDiscoveredResourcesOfItsPrinter)
{
    CDocumentRoad road;
    // The discovery tree announces the configuration and status paths, and the status resource
    // answers with ETag "s1".
    road.client.Script(L"/DevMgmt/DiscoveryTree.xml",
                       {{200, DiscoveryTreeXml("/Sim/ProductConfigDyn.xml", "/Sim/ProductStatusDyn.xml"), {}}});
    road.client.Script(L"/Sim/ProductStatusDyn.xml", {{200, ProductStatusXml(""), {{L"ETag", L"\"s1\""}}}});

    CDataAdaptorImpl adaptor(road.cache, &road.client);
    adaptor.SetNoAutoDelete(true);
    // Initialize fetches the discovery tree through the scripted client and registers each listed
    // resource in the cache.
    EXPECT_EQ(S_OK, adaptor.Initialize(nullptr));

    CXmlDocumentCacheEntry entry;
    ASSERT_TRUE(road.cache->GetEntry(L"kovr:qmKovrProductConfigCap", entry));
    EXPECT_EQ(L"/Sim/ProductConfigCap.xml", entry.ResourceURI);
    EXPECT_EQ(Volatile_Session, entry.Volatile);
    ASSERT_TRUE(road.cache->GetEntry(L"kovr:qmKovrIoMgmt", entry));
    EXPECT_EQ(Volatile_Session, entry.Volatile);                        // manifests always stay for the session
    EXPECT_FALSE(road.cache->GetEntry(L"kovr:qmKovrMediaDyn", entry));  // no ResourceURI: skipped
    // ResourceUris maps the type to the path the tree announced.
    EXPECT_EQ(L"/Sim/ProductConfigDyn.xml", road.cache->ResourceUris().GetURI(L"kovr:qmKovrProductConfigDyn"));

    // Dynamic: two requests, two distinct documents; the ETag is kept.
    CXmlDocumentRef first;
    CXmlDocumentRef second;
    EXPECT_EQ(S_OK, road.cache->GetDocument(L"kovr:qmKovrProductStatusDyn", &first, nullptr));
    EXPECT_EQ(S_OK, road.cache->GetDocument(L"kovr:qmKovrProductStatusDyn", &second, nullptr));
    EXPECT_NE(first.get(), second.get());
    // A dynamic document is fetched again on each GetDocument rather than being reused; the single
    // scripted answer is repeated, so both calls succeed.
    EXPECT_EQ(2u, road.client.CountRequests(L"/Sim/ProductStatusDyn.xml"));
    ASSERT_TRUE(road.cache->GetEntry(L"kovr:qmKovrProductStatusDyn", entry));
    EXPECT_EQ(L"\"s1\"", entry.ETag);

    // First registration wins; unknown types are refused without a request.
    EXPECT_EQ(S_OK, road.cache->RegisterResource(L"kovr:qmKovrProductStatusDyn", L"/Other.xml", 0, L""));
    ASSERT_TRUE(road.cache->GetEntry(L"kovr:qmKovrProductStatusDyn", entry));
    EXPECT_EQ(L"/Sim/ProductStatusDyn.xml", entry.ResourceURI);
    // An unregistered type is refused before any request, and the output reference is cleared.
    EXPECT_EQ(DM_E_TYPE_NOT_REGISTERED, road.cache->GetDocument(L"kovr:qmKovrProductUsageDyn", &first, nullptr));
    EXPECT_FALSE(first);
    // An empty type name is an argument error, not an unregistered type.
    EXPECT_EQ(E_INVALIDARG, road.cache->PurgeDocument(L"", true));
    EXPECT_EQ(DM_E_TYPE_NOT_REGISTERED, road.cache->PurgeDocument(L"kovr:qmKovrProductUsageDyn", true));

    // A known type at its default path and a type of the printer's own read back whole.
    EXPECT_EQ(S_OK, road.cache->RegisterResource(L"kovr:qmKovrShopForSupplies", L"/DevMgmt/ShopForSupplies.xml",
                                                 Volatile_Dynamic, L"2.1"));
    // A type outside the Kovr set is still registered with exactly the type, path and volatility
    // given.
    EXPECT_EQ(S_OK, road.cache->RegisterResource(L"vendor:OwnThing", L"/Own/Thing.xml", Volatile_Session, L""));
    ASSERT_TRUE(road.cache->GetEntry(L"kovr:qmKovrShopForSupplies", entry));
    EXPECT_EQ(L"kovr:qmKovrShopForSupplies", entry.ResourceType);
    EXPECT_EQ(L"/DevMgmt/ShopForSupplies.xml", entry.ResourceURI);
    EXPECT_EQ(L"2.1", entry.Revision);
    ASSERT_TRUE(road.cache->GetEntry(L"vendor:OwnThing", entry));
    EXPECT_EQ(L"vendor:OwnThing", entry.ResourceType);
    EXPECT_EQ(L"/Own/Thing.xml", entry.ResourceURI);
    EXPECT_EQ(Volatile_Session, entry.Volatile);
}

TEST(XmlDocumentCache, ANotModifiedAnswerKeepsTheEntry)
{
    CDocumentRoad road;
    road.cache->RegisterResource(L"kovr:qmKovrProductStatusDyn", L"/S.xml", 0, L"");
    // The first request gets 200 with ETag "v1"; the 304 that follows is repeated for every later
    // request.
    road.client.Script(L"/S.xml", {{200, ProductStatusXml(""), {{L"ETag", L"\"v1\""}}}, {304, "", {}}});
    std::wstring etag;
    CXmlDocumentRef document;
    // This overload returns the response's ETag through `etag` and sends it back on the next call.
    ASSERT_EQ(S_OK, road.cache->GetDocument(L"kovr:qmKovrProductStatusDyn", etag, &document, nullptr));
    EXPECT_EQ(L"\"v1\"", etag);
    EXPECT_EQ(DM_E_HTTP_NOT_MODIFIED,
              road.cache->GetDocument(L"kovr:qmKovrProductStatusDyn", etag, &document, nullptr));
    EXPECT_FALSE(document);
    // The second request carried the stored ETag in an If-None-Match header, and the server
    // answered 304.
    EXPECT_EQ(L"If-None-Match: \"v1\"\r\n", road.client.requests.back().extraHeaders);
    CXmlDocumentCacheEntry entry;
    road.cache->GetEntry(L"kovr:qmKovrProductStatusDyn", entry);
    // After a 304 the entry keeps its ETag for the next conditional request.
    EXPECT_EQ(L"\"v1\"", entry.ETag);
}

TEST(DataAdaptor, ATreeOfAnotherKindFailsInTheFactory)
{
    CDocumentRoad road;
    // The discovery-tree path answers with a product configuration document, so the tree factory's
    // root check fails.
    road.client.Script(L"/DevMgmt/DiscoveryTree.xml", {{200, ProductConfigXml(""), {}}});
    CDataAdaptorImpl adaptor(road.cache, nullptr);
    adaptor.SetNoAutoDelete(true);
    EXPECT_EQ(DM_E_WRONG_ROOT, adaptor.Initialize(nullptr));
    CDataAdaptorImpl empty(nullptr, nullptr);
    empty.SetNoAutoDelete(true);
    // An adaptor without a cache cannot initialize and returns E_UNEXPECTED.
    EXPECT_EQ(E_UNEXPECTED, empty.Initialize(nullptr));
}
