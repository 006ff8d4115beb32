/*
 * Checks how the dynamic consumable helper turns a ConsumableConfigDyn document into
 * InkSupplyInfos records and into single values. It covers every field of a supply, expiration
 * dates, type and station mappings, and the product-level persistent marks and supported
 * consumables attached to matching supplies. It also covers the consumable count, the warranty key
 * and the session a read opens. Tests serve a Dyn-wrapped body at kDynPath, call the helper and
 * compare HRESULTs and fields. An output preset before a call shows whether the helper overwrote
 * it.
 */
#include <gtest/gtest.h>

#include "ConsumableTestSupport.h"
#include "devicemodel/configadaptors/ConsumableConfigDynDataAdaptorHelper.h"

namespace ZRDeviceModel {
namespace {

using namespace ZRDeviceModelTest;

// Serves body, reads it with a new helper and hands the HRESULT back through hr. The subscription
// level is preset to 99 so a test can see the helper reset it. The first test's document has no
// MarkingAgentSubscriptionLevel, and it expects 0.
InkSupplyInfos ReadSupplies(CConsumableRoad& road, const std::string& body, HRESULT& hr)
{
    road.Serve(kDynPath, Dyn(body));
    CConsumableConfigDynDataAdaptorHelper helper(road.cache);
    InkSupplyInfos infos;
    infos.MarkingAgentSubscriptionLevel = 99;
    hr = helper.GetInkSupplyInfos(&infos, nullptr);
    return infos;
}

// One supply carrying every field the helper reads, including values that exercise edge handling:
// a capacity in milliliters, a fractional percentage, a text colour component above 255 and a
// month of 13.
const char* const kFullSupply =
    "<c:ConsumableInfo>"
    "<dd:Capacity><dd:MaxCapacity>12</dd:MaxCapacity><dd:Unit>milliliters</dd:Unit></dd:Capacity>"
    "<dd:ConsumableFamilyName>TIJ2</dd:ConsumableFamilyName>"
    "<dd2:ConsumableID>ID-7</dd2:ConsumableID>"
    "<dd:ConsumableLabelCode>C</dd:ConsumableLabelCode>"
    "<dd:ConsumableLifeState><dd:ConsumableState>low</dd:ConsumableState><dd:Brand>QM</dd:Brand>"
    "<dd:ConsumableStateAction>acknowledge</dd:ConsumableStateAction><dd:IsSubscription>0</dd:IsSubscription>"
    "</dd:ConsumableLifeState>"
    "<dd:ConsumablePercentageLevelRemaining>42.9</dd:ConsumablePercentageLevelRemaining>"
    "<dd:ConsumableSelectibilityNumber>62</dd:ConsumableSelectibilityNumber>"
    "<dd:ConsumableStation>3</dd:ConsumableStation>"
    "<dd:ConsumableTypeEnum>introInkCartridge</dd:ConsumableTypeEnum>"
    "<dd:ExpirationDate>2027-13-01</dd:ExpirationDate>"
    "<dd:ProductNumber>P-1</dd:ProductNumber><dd:SerialNumber>S-1</dd:SerialNumber>"
    "<dd:ConsumableIcon><dd:Shape>Star5</dd:Shape><dd:Rotation>rotateNinety</dd:Rotation>"
    "<dd:FillColor><dd:Red>255</dd:Red><dd:Green>0</dd:Green><dd:Blue>128</dd:Blue></dd:FillColor>"
    "<dd:RGBTextColor><dd:Red>511</dd:Red></dd:RGBTextColor><dd:Label>cyan</dd:Label></dd:ConsumableIcon>"
    "<dd:SupportMessage><dd:SupportMessageType>serviceMessageB</dd:SupportMessageType><dd:Value>7</dd:Value>"
    "<dd:Action>continue</dd:Action></dd:SupportMessage>"
    "</c:ConsumableInfo>";

TEST(ConsumableStateTest, ReadsEveryFieldOfASupply)
{
    CConsumableRoad road;
    HRESULT hr = E_FAIL;
    const InkSupplyInfos infos = ReadSupplies(road, kFullSupply, hr);
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(0, infos.MarkingAgentSubscriptionLevel);
    ASSERT_EQ(1u, infos.Supplies.size());
    const InkSupplyInfo& s = infos.Supplies[0];
    // introInkCartridge yields both the type 22 and the IsIntroductory flag.
    EXPECT_EQ(22, s.ConsumableType);
    EXPECT_TRUE(s.IsIntroductory);
    EXPECT_EQ(24, s.ConsumableState);
    EXPECT_EQ(2, s.Color);
    EXPECT_EQ(3, s.Brand);
    EXPECT_TRUE(s.AcknowledgeRequired);
    EXPECT_EQ(0, s.IsSubscription);
    // 12 milliliters are stored as 12000, and 42.9 percent is stored as 42, so the fraction is
    // dropped rather than rounded up.
    EXPECT_EQ(12000, s.Capacity);
    EXPECT_EQ(42, s.PercentRemaining);
    // The station keeps its text, while StationNumber is one more than its number, so "3" gives 4.
    EXPECT_EQ(L"3", s.Station);
    EXPECT_EQ(4, s.StationNumber);
    EXPECT_EQ(L"TIJ2", s.FamilyName);
    EXPECT_EQ(L"ID-7", s.ConsumableId);
    EXPECT_EQ(L"62", s.SelectabilityNumber);
    EXPECT_EQ(L"P-1", s.ProductNumber);
    EXPECT_EQ(L"S-1", s.SerialNumber);
    EXPECT_EQ(17, s.IconShape);
    EXPECT_EQ(3, s.IconRotation);
    // FillColor packs red into the low byte and blue into the third byte: red 255, green 0 and
    // blue 128 give 0x008000FF. Outline and background, which the icon does not carry, read as -1.
    // A red of 511 in the text colour ends up as 0xFF.
    EXPECT_EQ(0x008000FF, s.FillColor);
    EXPECT_EQ(-1, s.OutlineColor);
    EXPECT_EQ(-1, s.BackgroundColor);
    EXPECT_EQ(0xFF, s.TextColor);
    EXPECT_EQ(L"cyan", s.IconLabel);
    EXPECT_EQ(4, s.SupportMessageType);
    EXPECT_EQ(7, s.SupportMessageValue);
    EXPECT_EQ(4, s.SupportMessageAction);
    // Month 13 is not a date: logged, left zero, the rest still read.
    EXPECT_EQ(0, s.ExpirationDate.wYear);
    EXPECT_EQ(0, s.ExpirationDate.wMonth);
}

TEST(ConsumableStateTest, ExpirationDatesAsDatesOrDateTimes)
{
    const struct {
        const char* text;
        WORD year, month, day;
    } cases[] = {
        {"2027-05-31", 2027, 5, 31},
        {"2027-05-31Z", 2027, 5, 31},
        {"2027-05-31+02:00", 2027, 5, 31},
        {"2028-02-29T23:59:59", 2028, 2, 29},
        {"2027-02-29", 0, 0, 0},
        {"2027-5-31", 0, 0, 0},
        {"soon", 0, 0, 0},
    };
    // A zone suffix or a time part is accepted, but only the date is kept, so wHour stays 0 even
    // for 23:59:59. A date that does not exist, such as February 29 in a non-leap year, leaves
    // every field zero, as does a one-digit month or plain text. The serial number after the date
    // is still read in each case.
    for (const auto& c : cases) {
        CConsumableRoad road;
        HRESULT hr = E_FAIL;
        const InkSupplyInfos infos =
            ReadSupplies(road,
                         std::string("<c:ConsumableInfo><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>"
                                     "<dd:ExpirationDate>") +
                             c.text + "</dd:ExpirationDate><dd:SerialNumber>S</dd:SerialNumber></c:ConsumableInfo>",
                         hr);
        EXPECT_EQ(S_OK, hr) << c.text;
        ASSERT_EQ(1u, infos.Supplies.size()) << c.text;
        const auto& date = infos.Supplies[0].ExpirationDate;
        EXPECT_EQ(c.year, date.wYear) << c.text;
        EXPECT_EQ(c.month, date.wMonth) << c.text;
        EXPECT_EQ(c.day, date.wDay) << c.text;
        EXPECT_EQ(0, date.wHour) << c.text;
        EXPECT_EQ(L"S", infos.Supplies[0].SerialNumber) << c.text;
    }
}

TEST(ConsumableStateTest, TypesStationsAndTheLastMappingsResult)
{
    // One road is re-served for every case, and ReadSupplies builds a new helper each time.
    CConsumableRoad road;
    const struct {
        std::string body;
        HRESULT hr;
        std::vector<std::pair<LONG, LONG>> typeAndStation;
    } cases[] = {
        {"<c:ConsumableInfo><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>"
         "<dd:ConsumableStation>12b</dd:ConsumableStation></c:ConsumableInfo>"
         "<c:ConsumableInfo><dd:ConsumableStation>1</dd:ConsumableStation></c:ConsumableInfo>",
         S_OK,
         {{9, 13}}},
        {"<c:ConsumableInfo><dd:ConsumableTypeEnum>printhead</dd:ConsumableTypeEnum>"
         "<dd:ConsumableStation>x</dd:ConsumableStation></c:ConsumableInfo>"
         "<c:ConsumableInfo><dd:ConsumableTypeEnum>Ink</dd:ConsumableTypeEnum></c:ConsumableInfo>",
         E_INVALIDARG,
         {{16, 1}, {0, 0}}},
        {"<c:ConsumableInfo><dd:ConsumableTypeEnum>Ink</dd:ConsumableTypeEnum></c:ConsumableInfo>"
         "<c:ConsumableInfo><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum></c:ConsumableInfo>",
         S_OK,
         {{0, 0}, {9, 0}}},
        {"", DM_E_ELEMENT_MISSING, {}},
    };
    // A ConsumableInfo without a type is dropped, as in the first case, where two infos yield one
    // supply. Station text counts only up to its first non-digit, so "12b" gives 13 and "x" gives
    // 1. An unknown literal such as Ink keeps its supply with type 0 and station 0. The call
    // returns the result of the last supply's mapping: E_INVALIDARG when Ink comes last, S_OK when
    // ink follows it. An empty body returns DM_E_ELEMENT_MISSING with no supplies.
    for (const auto& c : cases) {
        HRESULT hr = E_FAIL;
        const InkSupplyInfos infos = ReadSupplies(road, c.body, hr);
        EXPECT_EQ(c.hr, hr) << c.body;
        ASSERT_EQ(c.typeAndStation.size(), infos.Supplies.size()) << c.body;
        for (std::size_t i = 0; i < infos.Supplies.size(); ++i) {
            EXPECT_EQ(c.typeAndStation[i].first, infos.Supplies[i].ConsumableType) << c.body;
            EXPECT_EQ(c.typeAndStation[i].second, infos.Supplies[i].StationNumber) << c.body;
            // Without a life-state element, AcknowledgeRequired stays false and IsSubscription is
            // -1.
            EXPECT_FALSE(infos.Supplies[i].AcknowledgeRequired);
            EXPECT_EQ(-1, infos.Supplies[i].IsSubscription);
        }
    }
}

TEST(ConsumableStateTest, ProductMarksReachPrintheadsOfASharedColourOnly)
{
    CConsumableRoad road;
    HRESULT hr = E_FAIL;
    const InkSupplyInfos infos = ReadSupplies(
        road,
        "<c:ProductConsumableInfo><c:ConsumablesPersistentState>"
        "<c:ConsumablePersistentState><dd:ConsumableLabelCode>C</dd:ConsumableLabelCode>"
        "<dd:PersistentMarkerState>nonQM</dd:PersistentMarkerState></c:ConsumablePersistentState>"
        "</c:ConsumablesPersistentState><c:SupportedConsumables>"
        "<c:SupportedConsumable><dd:ConsumableTypeEnum>inkCartridge</dd:ConsumableTypeEnum>"
        "<dd:ConsumableLabelCode>C</dd:ConsumableLabelCode>"
        "<c:SupportedConsumableInfo><dd:ConsumableSelectibilityNumber>62</dd:ConsumableSelectibilityNumber>"
        "<dd:ConsumableUsageType>highVolume</dd:ConsumableUsageType></c:SupportedConsumableInfo>"
        "<c:SupportedConsumableInfo><dd:ConsumableSelectibilityNumber></dd:ConsumableSelectibilityNumber>"
        "</c:SupportedConsumableInfo>"
        "<c:SupportedConsumableInfo><dd:ConsumableSelectibilityNumber>62XL</dd:ConsumableSelectibilityNumber>"
        "</c:SupportedConsumableInfo></c:SupportedConsumable>"
        "<c:SupportedConsumable><dd:ConsumableTypeEnum>inkCartridge</dd:ConsumableTypeEnum>"
        "<dd:ConsumableLabelCode>XX</dd:ConsumableLabelCode><c:SupportedConsumableInfo>"
        "<dd:ConsumableSelectibilityNumber>99</dd:ConsumableSelectibilityNumber></c:SupportedConsumableInfo>"
        "</c:SupportedConsumable></c:SupportedConsumables>"
        "<c:MarkingAgentSubscriptionLevel>3</c:MarkingAgentSubscriptionLevel></c:ProductConsumableInfo>"
        "<c:ConsumableInfo><dd:ConsumableLabelCode>CMY</dd:ConsumableLabelCode>"
        "<dd:ConsumableTypeEnum>printhead</dd:ConsumableTypeEnum></c:ConsumableInfo>"
        "<c:ConsumableInfo><dd:ConsumableLabelCode>C</dd:ConsumableLabelCode>"
        "<dd:ConsumableTypeEnum>inkCartridge</dd:ConsumableTypeEnum></c:ConsumableInfo>"
        "<c:ConsumableInfo><dd:ConsumableLabelCode>K</dd:ConsumableLabelCode>"
        "<dd:ConsumableTypeEnum>printhead</dd:ConsumableTypeEnum></c:ConsumableInfo>",
        hr);
    EXPECT_EQ(S_OK, hr);
    // The product-level subscription level of 3 replaces the preset 99.
    EXPECT_EQ(3, infos.MarkingAgentSubscriptionLevel);
    ASSERT_EQ(3u, infos.Supplies.size());
    // The nonQM mark for label C lands on the CMY printhead, whose label includes C. It gets key 2
    // with only the product flag set. The C cartridge and the K printhead get no mark.
    const InkSupplyInfo& head = infos.Supplies[0];
    ASSERT_EQ(1u, head.PersistentStates.size());
    EXPECT_EQ(2, head.PersistentStates[0].Key);
    EXPECT_TRUE(head.PersistentStates[0].ProductNonGenuine);
    EXPECT_FALSE(head.PersistentStates[0].ConsumableNonGenuine);
    EXPECT_TRUE(infos.Supplies[1].PersistentStates.empty());
    EXPECT_TRUE(infos.Supplies[2].PersistentStates.empty());
    // The supported consumables for label C go to the C cartridge. The entry with an empty
    // selectability number is skipped, highVolume maps to 1 and a missing usage type maps to 0.
    // The XX entry matches no supply, and the printhead gets no supported consumables.
    const auto& fits = infos.Supplies[1].SupportedConsumables;
    ASSERT_EQ(2u, fits.size());
    EXPECT_EQ(L"62", fits[0].SelectabilityNumber);
    EXPECT_EQ(1, fits[0].UsageType);
    EXPECT_EQ(L"62XL", fits[1].SelectabilityNumber);
    EXPECT_EQ(0, fits[1].UsageType);
    EXPECT_TRUE(infos.Supplies[0].SupportedConsumables.empty());
}

TEST(ConsumableStateTest, CountAndWarrantyKey)
{
    CConsumableRoad road;
    CConsumableConfigDynDataAdaptorHelper helper(road.cache);
    const struct {
        const char* product;
        HRESULT countResult;
        LONG count;
        HRESULT keyResult;
        const wchar_t* key;
    } cases[] = {
        {"<dd:NumOfUserReplaceableConsumables>4</dd:NumOfUserReplaceableConsumables><dd:IK>-9007199254740993</dd:IK>",
         S_OK, 4, S_OK, L"-9007199254740993"},
        {"<dd:NumOfUserReplaceableConsumables>many</dd:NumOfUserReplaceableConsumables>"
         "<dd:IK>12ab</dd:IK>",
         E_ACCESSDENIED, 0, E_FAIL, L"before"},
        {"", DM_E_ELEMENT_MISSING, 0, DM_E_ELEMENT_MISSING, L"before"},
    };
    // The same helper is used for every case after the road is re-served. The key comes back as
    // text exactly as sent, even a value with more digits than a double holds exactly. A count
    // that is not a number fails with E_ACCESSDENIED yet still writes 0. A key with trailing
    // letters fails with E_FAIL and is left untouched. An empty product element fails both reads,
    // and only the count is overwritten.
    for (const auto& c : cases) {
        road.Serve(kDynPath,
                   Dyn(std::string("<c:ProductConsumableInfo>") + c.product + "</c:ProductConsumableInfo>"));
        LONG count = -1;
        EXPECT_EQ(c.countResult, helper.GetConsumablesCount(&count, nullptr)) << c.product;
        EXPECT_EQ(c.count, count) << c.product;
        std::wstring key = L"before";
        EXPECT_EQ(c.keyResult, helper.GetExtendedWarrantyKey(key, nullptr)) << c.product;
        EXPECT_EQ(c.key, key) << c.product;
    }
    // A document with no ProductConsumableInfo at all makes the count fail with E_ACCESSDENIED,
    // not with the DM_E_ELEMENT_MISSING that an empty product element gives.
    road.Serve(kDynPath, Dyn(""));
    LONG count = -1;
    EXPECT_EQ(E_ACCESSDENIED, helper.GetConsumablesCount(&count, nullptr));
}

TEST(ConsumableStateTest, ReadsInOneSessionOfItsOwnAlsoWhenTheFetchFails)
{
    for (int status : {200, 500}) {
        CConsumableRoad road;
        road.client.Script(kDynPath, {{status, Config(Dyn("")), {}}});
        CConsumableConfigDynDataAdaptorHelper helper(road.cache);
        InkSupplyInfos infos;
        const HRESULT hr = helper.GetInkSupplyInfos(&infos, nullptr);
        // A 200 answer lets the read succeed or report a missing element. A 500 answer makes it
        // fail with some other error.
        EXPECT_EQ(status == 200, SUCCEEDED(hr) || hr == DM_E_ELEMENT_MISSING) << status;
        // The supply read opens and closes exactly one session whether or not the fetch succeeds.
        // The count read after it opens no further session.
        EXPECT_EQ(1, road.client.openedSessions) << status;
        EXPECT_EQ(1, road.client.closedSessions) << status;
        LONG count = 0;
        helper.GetConsumablesCount(&count, nullptr);
        EXPECT_EQ(1, road.client.openedSessions) << status;
    }
}

}  // namespace
}  // namespace ZRDeviceModel
