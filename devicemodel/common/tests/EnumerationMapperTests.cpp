/*
 * Checks that an enumeration mapper, built from an ordered list of literals and an expected count,
 * turns exact text into 1-based positions and turns positions back into text. It also checks that
 * a count that disagrees with the list size makes every conversion fail. The element test runs
 * each alert's Severity element through two mappers, one from the schema's literals and one from a
 * local list, and requires the element path and the GetValue() text path to agree.
 */
#include <gtest/gtest.h>

#include "TestDocuments.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "schemas/ZRKovrXml/ZRKovrXml.h"

using namespace ZRDeviceModel;

TEST(EnumerationMapper, MapsExactLiteralsToPositions)
{
    const std::vector<std::wstring> literals{L"automatic", L"manual", L"semiAutomatic"};
    // The count matches the three literals, so positions run from 1 to 3; for example "manual" at
    // index 1 maps to 2.
    const CEnumerationMapper mode(literals, 3);
    LONG value = -1;
    EXPECT_EQ(S_OK, StringToEnum(mode, L"manual", value));
    EXPECT_EQ(2, value);
    // The PlusOne form adds one to the position, so "manual" gives 3 instead of 2.
    EXPECT_EQ(S_OK, StringToEnumPlusOne(mode, L"manual", value));
    EXPECT_EQ(3, value);
    // Matching is case-sensitive, and a refused literal resets the output to 0 instead of leaving
    // the earlier 3.
    EXPECT_EQ(E_INVALIDARG, StringToEnum(mode, L"Manual", value));
    EXPECT_EQ(0, value);
    EXPECT_EQ(E_INVALIDARG, StringToEnum(mode, L"", value));

    std::wstring text = L"kept";
    // Only positions 1 to 3 convert; 0 and 4 both fail and leave the output string unchanged.
    EXPECT_EQ(E_INVALIDARG, EnumToString(0, mode, text));
    EXPECT_EQ(E_INVALIDARG, EnumToString(4, mode, text));
    EXPECT_EQ(L"kept", text);
    EXPECT_EQ(S_OK, EnumToString(3, mode, text));
    EXPECT_EQ(L"semiAutomatic", text);
}

TEST(EnumerationMapper, RefusesEverythingWhenTheCountDisagrees)
{
    const std::vector<std::wstring> literals{L"a", L"b", L"c"};
    // Three literals against a count of 2 make the mapper refuse everything with E_FAIL, even a
    // literal that is in the list.
    const CEnumerationMapper shifted(literals, 2);
    LONG value = -1;
    EXPECT_EQ(E_FAIL, StringToEnum(shifted, L"a", value));
    EXPECT_EQ(0, value);
    std::wstring text;
    EXPECT_EQ(E_FAIL, EnumToString(1, shifted, text));
}

TEST(EnumerationMapper, ReadsAnElementAsItsText)
{
    // Text in one piece, in another case, empty, and split by a CDATA section.
    const std::string text = ZRDeviceModelTest::ProductStatusXml(R"(<psdyn:AlertTable>
        <psdyn:Alert><ad:Severity>Warning</ad:Severity></psdyn:Alert>
        <psdyn:Alert><ad:Severity>warning</ad:Severity></psdyn:Alert>
        <psdyn:Alert><ad:Severity/></psdyn:Alert>
        <psdyn:Alert><ad:Severity>Warn<![CDATA[ing]]></ad:Severity></psdyn:Alert></psdyn:AlertTable>)");
    auto document = ZRKovrXml::CZRKovrXml::LoadFromBinary(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    const std::vector<std::wstring> kSeverityList{L"Error", L"StrictWarning", L"Warning", L"Info"};
    const auto table = document.ProductStatusDyn.first().AlertTable.first();
    // Both mappers must give the same results below, so the schema's list must also have four
    // entries with "Warning" third, while a count of 5 does not match it.
    const CEnumerationMapper severity(ZRKovrXml::ad::CSeverityType::GetEnumerationValues(), 4);
    const CEnumerationMapper shifted(ZRKovrXml::ad::CSeverityType::GetEnumerationValues(), 5);
    const CEnumerationMapper plain(kSeverityList, 4);
    const struct {
        HRESULT hr;
        LONG value;
    } expected[] = {{S_OK, 3}, {E_INVALIDARG, 0}, {E_INVALIDARG, 0}, {S_OK, 3}};
    std::size_t i = 0;
    for (auto it = table.Alert.all(); !it.atEnd(); it.next(), ++i) {
        ASSERT_LT(i, std::size(expected));
        const auto element = it.current().Severity.first();
        for (const CEnumerationMapper* mapper : {&severity, &plain}) {
            LONG value = -1;
            EXPECT_EQ(expected[i].hr, StringToEnum(*mapper, element, value)) << i;
            EXPECT_EQ(expected[i].value, value) << i;
            LONG wide = -1;
            // Converting the element must give the same result and value as converting its
            // GetValue() text.
            EXPECT_EQ(StringToEnum(*mapper, element.GetValue(), wide), StringToEnum(*mapper, element, value));
            EXPECT_EQ(wide, value);
        }
        LONG value = -1;
        // The count of 5 disagrees with the schema list, so every alert fails with E_FAIL and a
        // zeroed value, even a valid "Warning".
        EXPECT_EQ(E_FAIL, StringToEnum(shifted, element, value));
        EXPECT_EQ(0, value);
    }
    // Makes sure all four alerts were visited.
    EXPECT_EQ(i, std::size(expected));
}
