/*
 * Exercises the configuration XSD factories chosen by resource type name. Deserializing text
 * checks the root element and its namespace. Creating an empty document yields a typed root with a
 * schema location. Typed access rejects a document from the Kovr family. Each factory is held
 * through Held for the span of one test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "DocumentTestSupport.h"
#include "devicemodel/configadaptors/ConfigXmlDocumentFactories.h"

namespace ZRDeviceModel {
namespace {

using ZRDeviceModelTest::Config;
using ZRDeviceModelTest::Kovr;

// Holds one reference to the factory of a resource type.
struct Held {
    // Takes one reference on construction and returns it in the destructor; copying is deleted so
    // a Held never releases a reference it did not add.
    explicit Held(const wchar_t* resourceType) : factory(NewConfigXsdFactory(resourceType)) { factory->AddRef(); }
    ~Held() { factory->Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // Lets tests call factory methods as held->Method.
    IXsdFactory* operator->() const { return factory; }
    IXsdFactory* factory;
};

// Besides returning the HRESULT, checks that a document is handed out exactly when the call
// succeeded.
HRESULT Parse(IXsdFactory& factory, const std::string& text)
{
    CXmlDocumentRef document;
    const HRESULT hr = factory.DeserializeFromText(Config(text), &document);
    EXPECT_EQ(SUCCEEDED(hr), static_cast<bool>(document));
    return hr;
}

TEST(ConfigXmlDocumentFactoriesTest, RootChecksByResourceType)
{
    Held dyn(L"kovr:qmKovrConsumableConfigDyn");
    Held mediaDyn(L"kovr:qmKovrMediaHandlingDyn");
    Held mediaCap(L"kovr:qmKovrMediaHandlingCap");
    Held activeProfile(L"io:IoMgmtResourceType/ActiveProfile");
    Held session(L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession");
    Held shop(L"kovr:qmKovrShopForSupplies");
    // The root must match the resource type: a sibling root gives DM_E_WRONG_ROOT, while an
    // unclosed root or empty text gives DM_E_PARSE. The media capability factory accepts its root
    // under both the {mhcap} and {mhcap2} namespaces.
    struct Case {
        IXsdFactory* factory;
        std::string text;
        HRESULT expected;
    } cases[] = {
        {dyn.factory, "<c:ConsumableConfigDyn xmlns:c=\"{ccdyn}\"/>", S_OK},
        {dyn.factory, "<c:ConsumableConfigCap xmlns:c=\"{cccap}\"/>", DM_E_WRONG_ROOT},
        {dyn.factory, "<c:ConsumableConfigDyn xmlns:c=\"{ccdyn}\">", DM_E_PARSE},
        {dyn.factory, "", DM_E_PARSE},
        {mediaDyn.factory, "<m:MediaHandlingDyn xmlns:m=\"{mhdyn}\"/>", S_OK},
        {mediaDyn.factory, "<m:MediaHandlingCap xmlns:m=\"{mhcap}\"/>", DM_E_WRONG_ROOT},
        {mediaCap.factory, "<m:MediaHandlingCap xmlns:m=\"{mhcap}\"/>", S_OK},
        {mediaCap.factory, "<m:MediaHandlingCap xmlns:m=\"{mhcap2}\"/>", S_OK},
        {activeProfile.factory, "<io:Profile xmlns:io=\"{io}\"/>", S_OK},
        {activeProfile.factory, "<io:Profiles xmlns:io=\"{io}\"/>", DM_E_WRONG_ROOT},
        {session.factory, "<f:WebFirmwareUpdateState xmlns:f=\"{fwu}\"/>", S_OK},
        {shop.factory, "<s:ShopForSuppliesRequest xmlns:s=\"{ss}\"/>", S_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, Parse(*c.factory, c.text)) << c.text;
}

TEST(ConfigXmlDocumentFactoriesTest, EmptyConsumableDocumentCarriesRootSchemaLocationAndKey)
{
    Held factory(L"kovr:qmKovrConsumableConfigDyn");
    CXmlDocumentRef document;
    // Resource type, typed root and serialized schemaLocation are all checked on one freshly
    // created document.
    ASSERT_EQ(S_OK, factory->CreateEmptyDocument(&document));
    std::wstring type;
    ASSERT_EQ(S_OK, document->GetResourceType(type));
    EXPECT_EQ(L"kovr:qmKovrConsumableConfigDyn", type);
    EXPECT_TRUE(IXmlDocument::GetDocument<ZRConfigXml::CZRConfigXml>(document.get()).ConsumableConfigDyn.exists());
    std::string text;
    ASSERT_EQ(S_OK, document->Serialize(text));
    EXPECT_NE(text.find(Config("schemaLocation=\"{ccdyn} ConsumableConfigDyn.xsd\"")), std::string::npos) << text;
}

TEST(ConfigXmlDocumentFactoriesTest, ReadOnlyTypesMakeNoEmptyDocument)
{
    Held factory(L"kovr:qmKovrConsumableConfigCap");
    IXmlDocument* document = nullptr;
    // A capability type refuses with E_FAIL and leaves the out pointer null.
    EXPECT_EQ(E_FAIL, factory->CreateEmptyDocument(&document));
    EXPECT_EQ(nullptr, document);
}

TEST(ConfigXmlDocumentFactoriesTest, TypedAccessRefusesAKovrDocument)
{
    // ProductStatusDyn deserializes fine through its own factory, so only the typed access below
    // is under test.
    Held kovr(ResourceTypes::ProductStatusDyn.Name());
    CXmlDocumentRef document;
    ASSERT_EQ(S_OK, kovr->DeserializeFromText(Kovr("<p:ProductStatusDyn xmlns:p=\"{psdyn}\"/>"), &document));
    try {
        // GetDocument must throw rather than return a CZRConfigXml view of the Kovr document.
        IXmlDocument::GetDocument<ZRConfigXml::CZRConfigXml>(document.get());
        FAIL() << "a Kovr document was handed out as a configuration document";
    } catch (const CXmlNotAccessibleException& e) {
        EXPECT_STREQ("IXmlDocument::GetDocument: document not of expected type", e.what());
    }
}

}  // namespace
}  // namespace ZRDeviceModel
