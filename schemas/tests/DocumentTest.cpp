// Loading, saving and the schema location of the document classes, and the
// parser's safety rules for documents that come from the network.
#include <gtest/gtest.h>
#include <libxml/entities.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "TestXml.h"
#include "schemas/ZRConfigXml/ZRConfigXml.h"
#include "schemas/ZRKovrXml/ZRKovrXml.h"

using namespace ZRSchemasTest;
using ZRKovrXml::CZRKovrXml;
using ZRXmlBinding::DataSourceUnavailableException;

namespace {

// A file in the test's temporary folder, removed afterwards.
class TempFile {
public:
    // The path combines the test temp folder, a fixed prefix, the process id and the given name,
    // so test processes running at the same time use different files. The unnamed ofstream is
    // closed at the end of the statement, so the content is on disk before the test reads it.
    TempFile(const std::string& name, const std::string& content)
        : m_path(testing::TempDir() + "zr_schemas_" + std::to_string(getpid()) + "_" + name)
    {
        std::ofstream(m_path, std::ios::binary) << content;
    }
    // The result of std::remove is ignored, so a file that is already gone causes no error.
    ~TempFile() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Copies each char into one wchar_t without any decoding.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

}  // namespace

TEST(Document, ZeroBytesGiveAnEmptyDocument)
{
    // An empty byte vector does not throw. It gives a document with a null node, and any member
    // access on it then raises E_POINTER.
    CZRKovrXml doc = CZRKovrXml::LoadFromBinary({});
    EXPECT_FALSE(doc.GetNode());
    EXPECT_EQ(ComErrorOf([&] { doc.ProductStatusDyn.exists(); }), E_POINTER);
    std::vector<std::uint8_t> bytes = {1, 2, 3};
    // Saving the empty document fails with E_POINTER, yet the output vector that held {1, 2, 3}
    // ends up empty.
    EXPECT_EQ(ComErrorOf([&] { doc.SaveToBinary(bytes, L"UTF-8"); }), E_POINTER);
    EXPECT_TRUE(bytes.empty());
}

TEST(Document, ParseErrorsCarryTheReason)
{
    // Four inputs that must all be rejected: a mismatched tag, plain text, a declaration with no
    // root, and an undefined entity. Each message must have the fixed prefix and more text after
    // it.
    for (const char* bad : {"<a><b></a>", "not xml", "<?xml version=\"1.0\"?>", "<a>&undefined;</a>"}) {
        try {
            CZRKovrXml::LoadFromBinary(Bytes(bad));
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const DataSourceUnavailableException& e) {
            const std::wstring prefix = L"Parse error while loading: ";
            EXPECT_EQ(e.message().substr(0, prefix.size()), prefix);
            EXPECT_GT(e.message().size(), prefix.size()) << bad;
        }
    }
}

TEST(Document, LoadFromFile)
{
    TempFile good("good.xml", "<JobList><Job><JobUrl>/Jobs/JobList/3</JobUrl></Job></JobList>");
    CZRKovrXml doc = CZRKovrXml::LoadFromFile(Wide(good.path()));
    EXPECT_EQ(doc.JobList.first().Job.first().JobUrl.first().GetValue(), L"/Jobs/JobList/3");

    TempFile bad("bad.xml", "<JobList>");
    // A file that cannot be parsed and a file that does not exist both throw the same exception,
    // with the path and ": " placed before the usual prefix.
    for (const std::string& path : {bad.path(), good.path() + ".missing"}) {
        try {
            CZRKovrXml::LoadFromFile(Wide(path));
            ADD_FAILURE() << "loaded " << path;
        } catch (const DataSourceUnavailableException& e) {
            const std::wstring prefix = Wide(path) + L": Parse error while loading: ";
            EXPECT_EQ(e.message().substr(0, prefix.size()), prefix);
        }
    }
}

TEST(Document, WhitespaceBetweenElementsIsDropped)
{
    // Blank text between elements, including \r\n\t, is removed on load. The second Job's
    // xml:space="preserve" keeps its blank text.
    CZRKovrXml doc =
        CZRKovrXml::LoadFromBinary(Bytes("<JobList>\n  <Job>\n    <JobUrl> /j/1 </JobUrl>\n  </Job>\r\n\t"
                                         "<Job xml:space=\"preserve\"> <JobUrl/> </Job></JobList>"));
    auto list = doc.JobList.first();
    const xmlNode* first = list.GetXmlNode()->children;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, XML_ELEMENT_NODE);
    // The blank text before JobUrl is gone, so the first Job's first child is an element.
    EXPECT_EQ(first->children->type, XML_ELEMENT_NODE);
    EXPECT_EQ(xmlChildElementCount(list.GetXmlNode()), 2u);
    EXPECT_EQ(first->next->type, XML_ELEMENT_NODE);
    // Text with content keeps its spaces; xml:space="preserve" keeps blank text.
    EXPECT_EQ(list.Job.first().JobUrl.first().GetValue(), L" /j/1 ");
    // Under preserve, the second Job's first child is the blank text node.
    EXPECT_EQ(list.Job.at(1).GetXmlNode()->children->type, XML_TEXT_NODE);
}

TEST(Document, BlankTextFollowsTheNearestXmlSpaceAndEntitiesKeepTheirs)
{
    CZRKovrXml doc = CZRKovrXml::LoadFromBinary(
        Bytes(R"(<!DOCTYPE JobList [<!ENTITY e " <JobUrl> </JobUrl> <!--c--> ">]>)"
              R"(<JobList xml:space="preserve"> <Job xml:space="default"> <JobUrl/> <!--c--> <?p?> </Job>)"
              R"( <Job> &e; <![CDATA[ ]]></Job></JobList>)"));
    const std::string saved = Save(doc);
    // Inside JobList, preserve keeps the blanks. Inside the first Job, "default" removes the
    // blanks between JobUrl, the comment and the processing instruction. The second Job inherits
    // preserve from JobList, so its blanks stay and &e; is saved as a reference.
    EXPECT_NE(saved.find(R"(<JobList xml:space="preserve"> <Job xml:space="default"><JobUrl/><!--c--><?p?></Job> )"
                         R"(<Job> &e; <![CDATA[ ]]></Job></JobList>)"),
              std::string::npos)
        << saved;
    // What the entity stands for belongs to its declaration: untouched.
    std::string kinds;
    // Held in a std::function so the lambda can call itself for children. It records t for text, e
    // for element and c for anything else.
    const std::function<void(const xmlNode*)> list = [&](const xmlNode* node) {
        for (; node != nullptr; node = node->next) {
            kinds += node->type == XML_TEXT_NODE ? "t" : node->type == XML_ELEMENT_NODE ? "e" : "c";
            if (node->type == XML_ELEMENT_NODE) list(node->children);
        }
    };
    const xmlEntity* entity = xmlGetDocEntity(doc.GetXmlNode()->doc, BAD_CAST "e");
    ASSERT_NE(entity, nullptr);
    list(entity->children);
    // Trace of the entity's content: blank text t, element JobUrl e, its blank text t, blank text
    // t, comment c, blank text t, giving "tettct". Blank text inside an entity is never stripped.
    EXPECT_EQ(kinds, "tettct");
}

TEST(Document, SaveWritesTheDeclarationWithTheGivenEncoding)
{
    CZRKovrXml doc = CZRKovrXml::CreateDocument();
    // An empty document saves only the declaration, with UTF-8 and a newline.
    EXPECT_EQ(Save(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    doc.JobList.append().Job.append().JobUrl.append().SetValue(L"/j/\u00e9&<");

    // The vector starts with five 'x' bytes. The rfind at position 0 below proves the output
    // starts with the declaration, so the old bytes were replaced.
    std::vector<std::uint8_t> bytes(5, 'x');
    doc.SaveToBinary(bytes, L"UTF-8");
    const std::string xml(bytes.begin(), bytes.end());
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JobList xmlns=\"", 0), 0u) << xml;
    // é becomes the two UTF-8 bytes C3 A9, and & and < are escaped.
    EXPECT_NE(xml.find("<Job><JobUrl>/j/\xC3\xA9&amp;&lt;</JobUrl></Job></JobList>"), std::string::npos) << xml;

    const std::string latin = Save(doc, L"ISO-8859-1");
    EXPECT_NE(latin.find("encoding=\"ISO-8859-1\""), std::string::npos);
    // In ISO-8859-1, é is the single byte E9.
    EXPECT_NE(latin.find("/j/\xE9&amp;"), std::string::npos);

    const std::string utf16 = Save(doc, L"UTF-16");
    ASSERT_GE(utf16.size(), 4u);
    // Sixteen-bit text: every ASCII character has a zero byte beside it.
    EXPECT_TRUE(utf16[2] == '\0' || utf16[3] == '\0');
    // Reloading UTF-16 output must give back the same value with no encoding passed in.
    const CZRKovrXml again = CZRKovrXml::LoadFromBinary(Bytes(utf16));
    EXPECT_EQ(again.JobList.first().Job.first().JobUrl.first().GetValue(), L"/j/\u00e9&<");

    // An unknown encoding name gives E_FAIL.
    EXPECT_EQ(ComErrorOf([&] { Save(doc, L"no-such-encoding"); }), E_FAIL);
}

TEST(Document, SchemaLocationNeedsARoot)
{
    auto doc = ZRConfigXml::CZRConfigXml::CreateDocument();
    try {
        // Before any root exists, this throws InvalidOperationException with the fixed message
        // below.
        doc.SetSchemaLocation(L"DiskDrive.xsd");
        FAIL() << "no exception";
    } catch (const ZRXmlBinding::InvalidOperationException& e) {
        EXPECT_EQ(e.message(), L"You have to add a root element before setting schema location.");
    }
}

TEST(Document, SchemaLocationOfANamespacedRoot)
{
    auto doc = ZRConfigXml::CZRConfigXml::CreateDocument();
    doc.DiskClaimState.append();
    doc.SetSchemaLocation(L"DiskDrive.xsd");
    const std::string uri = Uri(ZRConfigXml::GetBinder(), "rdd");
    // For a namespaced root, xsi:schemaLocation holds the root's namespace URI, a space, then the
    // file name, and the xsi namespace is declared.
    EXPECT_NE(Save(doc).find("xsi:schemaLocation=\"" + uri + " DiskDrive.xsd\""), std::string::npos) << Save(doc);
    EXPECT_NE(Save(doc).find("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""), std::string::npos);
    // Setting it again replaces the value.
    doc.SetSchemaLocation(L"Other.xsd");
    EXPECT_EQ(Save(doc).find("DiskDrive.xsd"), std::string::npos);
}

TEST(Document, SchemaLocationOfARootWithoutNamespace)
{
    // The root has no namespace and is preceded by a comment. The root element must still be
    // found, and it gets xsi:noNamespaceSchemaLocation instead of xsi:schemaLocation.
    auto doc = ZRConfigXml::CZRConfigXml::LoadFromBinary(Bytes("<!-- c --><DiskClaimState/>"));
    doc.SetSchemaLocation(L"DiskDrive.xsd");
    const std::string xml = Save(doc);
    EXPECT_NE(xml.find("xsi:noNamespaceSchemaLocation=\"DiskDrive.xsd\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("xsi:schemaLocation"), std::string::npos);
}

TEST(Document, DestroyLeavesObjectsTakenEarlierUsable)
{
    CZRKovrXml doc = CZRKovrXml::LoadFromBinary(Bytes("<Job><JobState>Canceled</JobState></Job>"));
    auto state = doc.Job.first().JobState.first();
    // The element was taken before DestroyDocument is called and is read after. The document's
    // node is null, but the element still reads "Canceled".
    doc.DestroyDocument();
    EXPECT_FALSE(doc.GetNode());
    EXPECT_EQ(state.GetValue(), L"Canceled");
}

TEST(Document, ExternalEntitiesAndDtdsAreNeverLoaded)
{
    TempFile secret("secret.txt", "TOP-SECRET-CONTENT");
    TempFile dtd("ext.dtd", "<!ENTITY leak SYSTEM \"file://" + secret.path() + "\">");
    // Three routes to outside content: an internal SYSTEM entity naming the secret file, an
    // external DTD that declares such an entity, and an entity pointing to a network address.
    // Either rejection or loading without the secret text counts as a pass.
    const std::string documents[] = {
        "<!DOCTYPE Job [<!ENTITY x SYSTEM \"file://" + secret.path() + "\">]><Job><JobUrl>&x;</JobUrl></Job>",
        "<!DOCTYPE Job SYSTEM \"file://" + dtd.path() + "\"><Job><JobUrl>&leak;</JobUrl></Job>",
        "<!DOCTYPE Job [<!ENTITY x SYSTEM \"http://192.0.2.1/x\">]><Job><JobUrl>&x;</JobUrl></Job>",
    };
    for (const std::string& text : documents) {
        SCOPED_TRACE(text);
        try {
            CZRKovrXml doc = CZRKovrXml::LoadFromBinary(Bytes(text));
            const std::wstring value = doc.Job.first().JobUrl.first().GetValue();
            EXPECT_EQ(value.find(L"TOP-SECRET"), std::wstring::npos);
            EXPECT_EQ(Save(doc).find("TOP-SECRET"), std::string::npos);
        } catch (const DataSourceUnavailableException&) {
            // Rejecting the document is as good as leaving the entity alone.
        }
    }
}

TEST(Document, EntityExpansionBombIsNotExpanded)
{
    // a0 is 23 characters, and each of a1 to a12 refers to the level below ten times. Fully
    // expanded, a12 would be 23 × 10^12 characters; it is used both in text and in an attribute.
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE Job [\n<!ENTITY a0 \"ha-ha-ha-ha-ha-ha-ha-ha\">\n";
    for (int i = 1; i <= 12; ++i) {
        bomb += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) bomb += "&a" + std::to_string(i - 1) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n<Job><JobUrl>&a12;</JobUrl><JobState a=\"&a12;\">x</JobState></Job>";
    try {
        CZRKovrXml doc = CZRKovrXml::LoadFromBinary(Bytes(bomb));
        // Both limits are far below the full expansion, so the value and the saved text must keep
        // the entity unexpanded or cut short.
        EXPECT_LT(doc.Job.first().JobUrl.first().GetValue().size(), 1000u);
        EXPECT_LT(Save(doc).size(), 10000u);
    } catch (const DataSourceUnavailableException&) {
    }
}
