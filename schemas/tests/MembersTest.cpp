// Member objects over generated classes: child matching, iteration,
// attributes, append and the empty-object rule.
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include "TestXml.h"
#include "schemas/ZRConfigXml/ZRConfigXml.h"
#include "schemas/ZRKovrXml/ZRKovrXml.h"
#include "schemas/binding/ChildrenByMember.h"

using namespace ZRSchemasTest;
using ZRKovrXml::CZRKovrXml;

namespace {

// Replaces the {prefix} placeholders with the Kovr set's namespace URIs, turns the text into bytes
// and loads it; a prefix missing from the set's table makes Uri throw std::invalid_argument before
// any loading.
CZRKovrXml LoadKovr(const std::string& text)
{
    return CZRKovrXml::LoadFromBinary(Bytes(Expand(ZRKovrXml::GetBinder(), text)));
}

// Mixes namespaces: the root and ProductSettings are in prdcfgdyn2, while ProductInformation and
// CountryAndRegionName are in prdcfgdyn. PEID is written but empty, which the attribute test
// relies on.
const char* kProductConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<prdcfgdyn2:ProductConfigDyn xmlns:prdcfgdyn2="{prdcfgdyn2}" xmlns:prdcfgdyn="{prdcfgdyn}" xmlns:dd="{dd}">
  <dd:Version><dd:Revision>REV-QMS-KOVR.216</dd:Revision><dd:Date>2011-06-14</dd:Date></dd:Version>
  <prdcfgdyn:ProductInformation>
    <dd:MakeAndModel>QM Inkjet 6500</dd:MakeAndModel>
    <dd:ProductNumber>QT555K</dd:ProductNumber>
  </prdcfgdyn:ProductInformation>
  <prdcfgdyn2:ProductSettings>
    <prdcfgdyn:CountryAndRegionName PEID="">germany</prdcfgdyn:CountryAndRegionName>
  </prdcfgdyn2:ProductSettings>
</prdcfgdyn2:ProductConfigDyn>)";

}  // namespace

// first() on a missing child never throws; it gives an object with no node. Only reading from it,
// writing to it or reaching its children raises E_POINTER.
TEST(Members, AbsentElementGivesEmptyObjectAndDescendingRaisesEPointer)
{
    CZRKovrXml doc = LoadKovr(kProductConfig);
    auto info = doc.ProductConfigDyn.first().ProductInformation.first();
    ASSERT_TRUE(info.GetNode());

    // kProductConfig has no SerialNumber, but its parent element exists, so exists() and first()
    // can still answer.
    EXPECT_FALSE(info.SerialNumber.exists());
    auto serial = info.SerialNumber.first();
    EXPECT_FALSE(serial.GetNode());
    EXPECT_EQ(ComErrorOf([&] { serial.GetValue(); }), E_POINTER);

    // RegionInformation is missing as well. Each member call on its children (first, exists,
    // count, all, append) throws, because there is no parent node to search or to append under.
    auto region = info.RegionInformation.first();
    EXPECT_FALSE(region.GetNode());
    EXPECT_EQ(ComErrorOf([&] { region.RegionSetupCode.first(); }), E_POINTER);
    EXPECT_EQ(ComErrorOf([&] { region.RegionSetupCode.exists(); }), E_POINTER);
    EXPECT_EQ(ComErrorOf([&] { region.RegionSetupCode.count(); }), E_POINTER);
    EXPECT_EQ(ComErrorOf([&] { region.RegionSetupCode.all(); }), E_POINTER);
    EXPECT_EQ(ComErrorOf([&] { region.RegionSetupCode.append(); }), E_POINTER);
    // Writing fails the same way as reading: there is no element to receive the text.
    EXPECT_EQ(ComErrorOf([&] { serial.SetValue(L"x"); }), E_POINTER);
}

TEST(Members, ChildrenMatchByLocalNameInAnyNamespace)
{
    // The same local name in the 2007 namespace, a foreign one and none.
    CZRKovrXml doc = LoadKovr(R"(<ProductConfigDyn xmlns="{prdcfgdyn}">
        <ProductInformation xmlns:o="urn:other">
          <dd:SerialNumber xmlns:dd="{dd}">A1</dd:SerialNumber>
          <o:SerialNumber>B2</o:SerialNumber>
          <dd:ProductNumber xmlns:dd="{dd}">X</dd:ProductNumber>
          <SerialNumber xmlns="">C3</SerialNumber>
        </ProductInformation>
        <ProductInformation><ProductNumber>Y</ProductNumber></ProductInformation>
      </ProductConfigDyn>)");
    // The root carries a default namespace, while its children use dd, a foreign namespace and
    // none at all.
    ASSERT_TRUE(doc.ProductConfigDyn.exists());
    auto info = doc.ProductConfigDyn.first().ProductInformation.first();
    // All three SerialNumber children match, since only the local name counts. The ProductNumber
    // between them is skipped and does not shift the indexes: at(1) is the urn:other child and
    // at(2) is the one with no namespace.
    EXPECT_EQ(info.SerialNumber.count(), 3);
    EXPECT_EQ(info.SerialNumber.first().GetValue(), L"A1");
    EXPECT_EQ(info.SerialNumber.at(1).GetValue(), L"B2");
    EXPECT_EQ(info.SerialNumber.at(2).GetValue(), L"C3");
    // An index past the end, or a negative one, gives an empty object instead of throwing.
    EXPECT_FALSE(info.SerialNumber.at(3).GetNode());
    EXPECT_FALSE(info.SerialNumber.at(-1).GetNode());

    std::vector<std::wstring> seen;
    // The iterator yields the matches in document order; current() is read before next() moves on.
    for (auto it = info.SerialNumber.all(); !it.atEnd(); it.next()) seen.push_back(it.current().GetValue());
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"A1", L"B2", L"C3"}));

    // A member with no matching child gives an iterator that starts at its end, and next() then
    // answers false.
    auto none = info.UUID.all();
    EXPECT_TRUE(none.atEnd());
    EXPECT_FALSE(none.next());

    // Sorting the children by member in one walk finds the same, object after object.
    ZRXmlBinding::ChildrenByMember<3> children({&info.SerialNumber, &info.ProductNumber, &info.UUID});
    // Sorts info's children against the three registered members in one pass; First and ForEach
    // then answer from that sort.
    children.Walk(info);
    EXPECT_EQ(children.First(info.SerialNumber).GetValue(), L"A1");
    EXPECT_EQ(children.First(info.ProductNumber).GetValue(), L"X");
    EXPECT_FALSE(children.First(info.UUID).GetNode());
    seen.clear();
    children.ForEach(info.SerialNumber, [&](const auto& serial) { seen.push_back(serial.GetValue()); });
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"A1", L"B2", L"C3"}));
    // A member that was not given to the constructor throws std::invalid_argument rather than
    // giving an empty object.
    EXPECT_THROW(children.First(info.RegionInformation), std::invalid_argument);
    const auto second = doc.ProductConfigDyn.first().ProductInformation.at(1);
    // After walking the second ProductInformation, First answers for that object. It has no
    // SerialNumber, so that lookup comes back empty.
    children.Walk(second);
    EXPECT_FALSE(children.First(second.SerialNumber).GetNode());
    EXPECT_EQ(children.First(second.ProductNumber).GetValue(), L"Y");
    // Walking an object with no node raises E_POINTER, like the member calls on it.
    EXPECT_EQ(ComErrorOf([&] { children.Walk(second.RegionInformation.first()); }), E_POINTER);

    // Two members of one local name (two namespaces) both find the child.
    auto config = ZRConfigXml::CZRConfigXml::LoadFromBinary(
        Bytes(Expand(ZRConfigXml::GetBinder(), R"(<MediaHandlingCap xmlns="{mhcap2}"/>)")));
    // Both members have the local name MediaHandlingCap, in different namespaces. With one root in
    // mhcap2, each member must get the same node that its own first() finds.
    ZRXmlBinding::ChildrenByMember<2> roots({&config.MediaHandlingCap, &config.MediaHandlingCap2});
    roots.Walk(config);
    EXPECT_NE(roots.First(config.MediaHandlingCap).GetXmlNode(), nullptr);
    EXPECT_EQ(roots.First(config.MediaHandlingCap).GetXmlNode(), config.MediaHandlingCap.first().GetXmlNode());
    EXPECT_EQ(roots.First(config.MediaHandlingCap2).GetXmlNode(), config.MediaHandlingCap2.first().GetXmlNode());
}

// For each text, the getter on the element and the Parse function on GetValue's wide text must
// agree, either on the number or on the error message. GetIntegerValue is compared with
// ParseUnsignedLong.
TEST(Members, IntegerGettersReadAsTheParseFunctions)
{
    // Plain digits take a shorter road; every text must come out as the
    // Parse function of the getter reads the wide text: value or message.
    const char* texts[] = {"7",
                           " 42\n",
                           "007",
                           "+3",
                           "-1",
                           "2147483647",
                           "2147483648",
                           "4294967295",
                           "4294967296",
                           "9223372036854775807",
                           "9223372036854775808",
                           "9999999999999999999",
                           "18446744073709551615",
                           "18446744073709551616",
                           "0000000000000000000042",
                           "1.5",
                           "1e3",
                           "4 2",
                           "x",
                           "",
                           "\xD9\xA3"};
    // Turns a read into text that can be compared: the number through to_wstring, or "error: "
    // plus the message. A different message therefore counts as a mismatch just as a different
    // value does.
    const auto outcome = [](auto read) {
        try {
            return std::to_wstring(read());
        } catch (const ZRXmlBinding::Exception& e) {
            return L"error: " + e.message();
        }
    };
    for (const char* text : texts) {
        // Each text becomes the only SerialNumber. The texts cover whitespace, signs, leading
        // zeros, values at and one past the 32- and 64-bit limits, decimal and exponent forms, an
        // inner space, an empty text and non-ASCII bytes.
        CZRKovrXml doc =
            LoadKovr(std::string(R"(<ProductConfigDyn xmlns="{prdcfgdyn}"><ProductInformation>)") + "<SerialNumber>" +
                     text + "</SerialNumber></ProductInformation></ProductConfigDyn>");
        const auto serial = doc.ProductConfigDyn.first().ProductInformation.first().SerialNumber.first();
        const std::wstring wide = serial.GetValue();
        const auto same = [&](auto getter, auto parse) {
            // The getter is called through a member-function pointer of ValueTypeBase; when the
            // two disagree, the raw text is printed.
            EXPECT_EQ(outcome([&] { return (serial.*getter)(); }), outcome([&] { return parse(wide); })) << text;
        };
        same(&ZRXmlBinding::ValueTypeBase::GetIntValue, &ZRXmlBinding::ParseInt);
        same(&ZRXmlBinding::ValueTypeBase::GetUnsignedIntValue, &ZRXmlBinding::ParseUnsignedInt);
        same(&ZRXmlBinding::ValueTypeBase::GetLongValue, &ZRXmlBinding::ParseLong);
        same(&ZRXmlBinding::ValueTypeBase::GetIntegerValue, &ZRXmlBinding::ParseUnsignedLong);
    }
}

// Matching compares local names with case: productInformation does not match the
// ProductInformation member.
TEST(Members, MatchingIsCaseSensitive)
{
    CZRKovrXml doc = LoadKovr(R"(<ProductConfigDyn><productInformation/></ProductConfigDyn>)");
    EXPECT_FALSE(doc.ProductConfigDyn.first().ProductInformation.exists());
}

TEST(Members, AttributePresentEmptyAndAbsent)
{
    CZRKovrXml doc = LoadKovr(kProductConfig);
    auto settings = doc.ProductConfigDyn.first().ProductSettings.first();
    auto country = settings.CountryAndRegionName.first();
    // PEID="" counts as present, and get() gives an empty string rather than throwing.
    ASSERT_TRUE(country.PEID.exists());
    EXPECT_EQ(country.PEID.get(), L"");
    EXPECT_EQ(country.GetValue(), L"germany");

    // A new element has no attributes. get() on a missing attribute throws
    // InvalidOperationException, whose wide message and narrow what() carry the same text.
    auto other = settings.CountryAndRegionNameReboot.append();
    EXPECT_FALSE(other.PEID.exists());
    try {
        other.PEID.get();
        FAIL() << "no exception";
    } catch (const ZRXmlBinding::InvalidOperationException& e) {
        EXPECT_EQ(e.message(), L"Cannot read value of non-existent attribute.");
        EXPECT_STREQ(e.what(), "Cannot read value of non-existent attribute.");
    }
}

// The XML has no namespace and no placeholders, so it is loaded without Expand.
TEST(Members, IntegerAttributeReadsAsInt)
{
    auto read = [](const char* length) {
        const std::string xml = std::string("<ConsumableConfigCap><ConsumableInfoCap><ConsumableID length=\"") +
                                length + "\" typeof=\"string\"/></ConsumableInfoCap></ConsumableConfigCap>";
        auto doc = ZRConfigXml::CZRConfigXml::LoadFromBinary(Bytes(xml));
        return doc.ConsumableConfigCap.first().ConsumableInfoCap.first().ConsumableID.first();
    };
    auto id = read("255");
    EXPECT_EQ(id.length.get(), 255);
    EXPECT_EQ(id.typeof_.get(), L"string");
    EXPECT_FALSE(id.minLength.exists());
    // Loading a non-numeric length succeeds; StringParseException comes only when get() parses it.
    EXPECT_THROW(read("long").length.get(), ZRXmlBinding::StringParseException);
}

TEST(Members, AppendUsesTheDeclaredPrefixOrDeclaresTheNamespace)
{
    CZRKovrXml doc = LoadKovr(R"(<prdcfgdyn2:ProductConfigDyn xmlns:prdcfgdyn2="{prdcfgdyn2}" xmlns:dd="{dd}"/>)");
    auto root = doc.ProductConfigDyn.first();
    // dd is already declared on the root, so the new element takes the dd prefix and reuses that
    // declaration.
    auto version = root.Version.append();  // dd is declared
    // ProductSettings shares the root's prdcfgdyn2 namespace, so it takes that prefix, as the
    // saved text shows.
    auto settings = root.ProductSettings.append();
    // No prdcfgdyn declaration is in scope, so the new element declares it as its default
    // namespace and its prefix is null.
    auto info = root.ProductInformation.append();  // prdcfgdyn is not
    version.Revision.append().SetValue(L"r1");

    EXPECT_STREQ(reinterpret_cast<const char*>(version.GetXmlNode()->ns->prefix), "dd");
    // Compares pointers: dd is the root's second declaration, after prdcfgdyn2. Equal pointers
    // show that the declaration was reused and not copied.
    EXPECT_EQ(version.GetXmlNode()->ns->href, root.GetXmlNode()->nsDef->next->href);
    EXPECT_EQ(info.GetXmlNode()->ns->prefix, nullptr);

    const std::string uri = Uri(ZRKovrXml::GetBinder(), "prdcfgdyn");
    const std::string xml = Save(doc);
    // Children stand in the order of the append calls, not the schema's.
    EXPECT_NE(xml.find("<dd:Version><dd:Revision>r1</dd:Revision></dd:Version><prdcfgdyn2:ProductSettings/>"
                       "<ProductInformation xmlns=\"" +
                       uri + "\"/>"),
              std::string::npos)
        << xml;
}

// A created document starts with no root. The first append makes Job the root, declaring the jobs
// namespace as its default.
TEST(Members, AppendOnTheDocumentCreatesOneRoot)
{
    CZRKovrXml doc = CZRKovrXml::CreateDocument();
    EXPECT_FALSE(doc.Job.exists());
    auto job = doc.Job.append();
    EXPECT_TRUE(doc.Job.exists());
    EXPECT_EQ(job.GetXmlNode()->ns->prefix, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(job.GetXmlNode()->ns->href),
                 Uri(ZRKovrXml::GetBinder(), "jobs").c_str());
    // A second document element would not be XML.
    EXPECT_EQ(ComErrorOf([&] { doc.JobList.append(); }), E_FAIL);
}

TEST(Members, SetValueKeepsEarlierObjectsUsable)
{
    CZRKovrXml doc = LoadKovr(kProductConfig);
    auto root = doc.ProductConfigDyn.first();
    auto version = root.Version.first();
    auto revision = version.Revision.first();
    // Any class binds any element: set text over an element with children.
    ZRKovrXml::dd::CStringType asText(version.GetNode());
    // Replaces Version's child elements with text, so Revision no longer exists under it.
    asText.SetValue(L"flat");
    EXPECT_EQ(asText.GetValue(), L"flat");
    EXPECT_FALSE(version.Revision.exists());
    // The detached element is still alive for the object that holds it.
    EXPECT_EQ(revision.GetValue(), L"REV-QMS-KOVR.216");
    revision.SetValue(L"");
    EXPECT_EQ(revision.GetValue(), L"");
}

TEST(Members, CopiesShareTheNodeAndKeepTheirOwnMembers)
{
    CZRKovrXml doc = LoadKovr(kProductConfig);
    // Default construction gives an object with no node.
    ZRKovrXml::prdcfgdyn2::CProductConfigDyn copy;
    EXPECT_FALSE(copy.GetNode());
    {
        auto root = doc.ProductConfigDyn.first();
        // Copy assignment and copy construction both point at the same xmlNode.
        copy = root;
        ZRKovrXml::prdcfgdyn2::CProductConfigDyn second(root);
        EXPECT_EQ(second.GetXmlNode(), root.GetXmlNode());
    }
    // root and second have left scope, so only copy still refers to the tree when the document is
    // destroyed.
    doc.DestroyDocument();
    EXPECT_FALSE(doc.GetNode());
    // The copy's members use the copy's node, which keeps the tree alive.
    EXPECT_EQ(copy.ProductInformation.first().MakeAndModel.first().GetValue(), L"QM Inkjet 6500");
}
