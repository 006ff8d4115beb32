/*
 * Checks the mapping helper that turns parsed consumable configuration elements into numeric codes
 * and counts. Each test builds XML with Dyn and Config. The single-element maps get that XML
 * parsed straight into a CZRConfigXml. The counting and access tests instead serve it on
 * CConsumableRoad's cache at kDynPath, so the helper fetches it itself. Table-driven cases pair an
 * input fragment with its expected code, and each expectation streams the fragment so a failing
 * row names itself.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ConsumableTestSupport.h"
#include "devicemodel/configadaptors/ConfigDataAdaptorHelper.h"

namespace ZRDeviceModel {
namespace {

using namespace ZRDeviceModelTest;
namespace dd = ZRConfigXml::dd;
using ZRConfigXml::CZRConfigXml;

// Every enumeration these adaptors map is read against the literal count it
// was written for; a schema change that shifts the numbers must show here.
TEST(ConfigDataAdaptorHelperTest, EveryMappedEnumerationHasItsExpectedLiteralCount)
{
    // Pairs each enumeration's actual literal count with the expected one; the name serves only
    // the failure message.
    const struct {
        const char* name;
        std::size_t count;
        std::size_t expected;
    } lists[] = {
        {"BrandOptions", dd::CBrandOptionsType::GetEnumerationValues().size(), 7},
        {"ConsumableTypeEnum", dd::CConsumableTypeEnumType::GetEnumerationValues().size(), 23},
        {"ConsumableState", dd::CConsumableStateType::GetEnumerationValues().size(), 51},
        {"ConsumableLabelCodes", dd::CConsumableLabelCodesType::GetEnumerationValues().size(), 27},
        {"VolumeUnits", dd::CVolumeUnitsType::GetEnumerationValues().size(), 8},
        {"ConsumableStateAction", dd::CConsumableStateActionType::GetEnumerationValues().size(), 5},
        {"AlignmentMode", dd::CAlignmentModeType::GetEnumerationValues().size(), 3},
        {"ConsumableSlotDirection", dd::CConsumableSlotDirectionType::GetEnumerationValues().size(), 3},
        {"SupportMessageType", dd::CSupportMessageTypeType::GetEnumerationValues().size(), 6},
        {"PersistentMarkerState", dd::CPersistentMarkerStateType::GetEnumerationValues().size(), 4},
        {"Shape", dd::CShapeType::GetEnumerationValues().size(), 20},
        {"Rotation", dd::CRotationType::GetEnumerationValues().size(), 8},
        {"ConsumableUsageType", dd::CConsumableUsageTypeType::GetEnumerationValues().size(), 6},
        {"EnableDisable", dd::CEnableDisableType::GetEnumerationValues().size(), 2},
        {"MarkerColor", dd::CMarkerColorType::GetEnumerationValues().size(), 52},
    };
    // EXPECT rather than ASSERT, so one run reports every enumeration whose count drifted, not
    // just the first.
    for (const auto& list : lists) EXPECT_EQ(list.expected, list.count) << list.name;
}

// Wraps the fragment with Config and loads it as bytes; the reinterpret_cast only views the
// string's chars as uint8_t for the span, and text lives until the load call returns.
CZRConfigXml Parse(const std::string& xml)
{
    const std::string text = Config(xml);
    return CZRConfigXml::LoadFromBinary(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The first ConsumableInfo of a ConsumableConfigDyn body.
ZRConfigXml::ccdyn::CConsumableInfo Info(const CZRConfigXml& doc)
{
    // first() is taken twice with no existence check, so callers must build a body holding at
    // least one ConsumableInfo.
    return doc.ConsumableConfigDyn.first().ConsumableInfo.first();
}

TEST(ConfigDataAdaptorHelperTest, MapsAnswerTheirFallbacks)
{
    // No document is served in this test; each map call is handed the parsed element directly.
    CConsumableRoad road;
    CConfigDataAdaptorHelper helper(road.cache);
    // Capacities come out in microliters: 12 mL gives 12000; 250 hundredths of a US fluid ounce is
    // 2.5 fl oz, about 73.933 mL, so 73933; 3 tenths of a mL gives 300; 5000 nL gives 5. The
    // liters row, a value without a unit and a unit without a value all answer -1.
    const struct {
        const char* capacity;
        LONG microliters;
    } capacities[] = {
        {"<dd:MaxCapacity>12</dd:MaxCapacity><dd:Unit>milliliters</dd:Unit>", 12000},
        {"<dd:MaxCapacity>250</dd:MaxCapacity><dd:Unit>hundredthsOfFluidOunces</dd:Unit>", 73933},
        {"<dd:MaxCapacity>3</dd:MaxCapacity><dd:Unit>tenthsOfMilliliters</dd:Unit>", 300},
        {"<dd:MaxCapacity>5000</dd:MaxCapacity><dd:Unit>nanoliters</dd:Unit>", 5},
        {"<dd:MaxCapacity>12</dd:MaxCapacity><dd:Unit>liters</dd:Unit>", -1},
        {"<dd:MaxCapacity>12</dd:MaxCapacity>", -1},
        {"<dd:Unit>milliliters</dd:Unit>", -1},
    };
    for (const auto& c : capacities) {
        const auto doc = Parse(
            Dyn(std::string("<c:ConsumableInfo><dd:Capacity>") + c.capacity + "</dd:Capacity></c:ConsumableInfo>"));
        // Capacity.first() yields an element even for the partial rows, so the -1 fallback covers
        // a half-filled capacity, not only a missing one.
        EXPECT_EQ(c.microliters, helper.MapConsumableCapacity(Info(doc).Capacity.first())) << c.capacity;
    }

    // One life-state fragment feeds three maps. The first row's literals give 37, 3 and 1. The
    // second row's literals and an empty life state make all three maps answer 0.
    const struct {
        const char* lifeState;
        LONG state, brand, action;
    } lives[] = {
        {"<dd:ConsumableState>refilled</dd:ConsumableState><dd:Brand>QM</dd:Brand>"
         "<dd:ConsumableStateAction>acknowledge</dd:ConsumableStateAction>",
         37, 3, 1},
        {"<dd:ConsumableState>melted</dd:ConsumableState><dd:Brand>acme</dd:Brand>"
         "<dd:ConsumableStateAction>later</dd:ConsumableStateAction>",
         52, 0, 0},
        {"", 0, 0, 0},
    };
    for (const auto& c : lives) {
        const auto doc = Parse(Dyn(std::string("<c:ConsumableInfo><dd:ConsumableLifeState>") + c.lifeState +
                                   "</dd:ConsumableLifeState></c:ConsumableInfo>"));
        const auto life = Info(doc).ConsumableLifeState.first();
        EXPECT_EQ(c.state, helper.MapConsumableState(life)) << c.lifeState;
        EXPECT_EQ(c.brand, helper.MapConsumableBrand(life)) << c.lifeState;
        EXPECT_EQ(c.action, helper.MapConsumableStateAction(life)) << c.lifeState;
    }

    // KY maps to 8 and K to 7, while the literal unknown gives 27 and XX gives 28, so XX does not
    // fall back to the value of unknown.
    for (const auto& [code, color] : {std::pair{"KY", 8}, {"K", 7}, {"unknown", 27}, {"XX", 28}}) {
        const auto doc = Parse(Dyn(std::string("<c:ConsumableInfo><dd:ConsumableLabelCode>") + code +
                                   "</dd:ConsumableLabelCode></c:ConsumableInfo>"));
        EXPECT_EQ(color, helper.MapConsumableColor(Info(doc).ConsumableLabelCode.first())) << code;
    }
}

TEST(ConfigDataAdaptorHelperTest, CountByTypeStopsAtTheUserReplaceableCount)
{
    CConsumableRoad road;
    std::string infos;
    // Five consumables with differing type literals, one a case variant of ink; the code sets
    // passed below decide which ones count.
    for (const char* type : {"ink", "ink", "printhead", "inkCartridge", "Ink"})
        infos += std::string("<c:ConsumableInfo><dd:ConsumableTypeEnum>") + type +
                 "</dd:ConsumableTypeEnum></c:ConsumableInfo>";
    const std::set<LONG> inks = {9, 10, 21, 22};
    // With a user-replaceable count of 2 the ink count stops at 2. With 8, or with no count
    // element, all 3 matching consumables count. The pen count of 1 stays below every cap.
    const struct {
        const char* product;
        LONG inks, pens;
    } cases[] = {
        {"<dd:NumOfUserReplaceableConsumables>2</dd:NumOfUserReplaceableConsumables>", 2, 1},
        {"<dd:NumOfUserReplaceableConsumables>8</dd:NumOfUserReplaceableConsumables>", 3, 1},
        {"", 3, 1},
    };
    for (const auto& c : cases) {
        road.Serve(kDynPath,
                   Dyn(std::string("<c:ProductConsumableInfo>") + c.product + "</c:ProductConsumableInfo>" + infos));
        // A fresh helper after each Serve, so every row reads the document just served.
        CConfigDataAdaptorHelper helper(road.cache);
        LONG count = -1;
        EXPECT_EQ(S_OK, helper.GetConsumableCountByType(inks, count, nullptr));
        EXPECT_EQ(c.inks, count) << c.product;
        EXPECT_EQ(S_OK, helper.GetConsumableCountByType({16, 23}, count, nullptr));
        EXPECT_EQ(c.pens, count) << c.product;
    }
    // Without a ProductConsumableInfo element the count does not return a failure code:
    // GetConsumableCountByType throws.
    road.Serve(kDynPath, Dyn(infos));
    CConfigDataAdaptorHelper helper(road.cache);
    LONG count = -1;
    EXPECT_THROW(helper.GetConsumableCountByType(inks, count, nullptr), CXmlNotAccessibleException);
}

TEST(ConfigDataAdaptorHelperTest, PersistentMarksSetOneFlagPerLevelAndMark)
{
    CConsumableRoad road;
    CConfigDataAdaptorHelper helper(road.cache);
    const auto doc =
        Parse(Dyn("<c:ConsumableInfo>"
                  "<c:ConsumablePersistentState><dd:ConsumableLabelCode>C</dd:ConsumableLabelCode>"
                  "<dd:PersistentMarkerState>refilled</dd:PersistentMarkerState></c:ConsumablePersistentState>"
                  "<c:ConsumablePersistentState><dd:ConsumableLabelCode>C</dd:ConsumableLabelCode>"
                  "<dd:PersistentMarkerState>nonQM</dd:PersistentMarkerState></c:ConsumablePersistentState>"
                  "<c:ConsumablePersistentState><dd:ConsumableLabelCode>C</dd:ConsumableLabelCode>"
                  "<dd:PersistentMarkerState>dusty</dd:PersistentMarkerState></c:ConsumablePersistentState>"
                  "</c:ConsumableInfo>"));
    InkSupplyInfo supply;
    // Expected marks in document order: refilled gives 2, nonQM gives 3 and dusty gives 0. All
    // three carry label C, which parses as color 2.
    LONG expectedMarks[] = {2, 3, 0};
    int i = 0;
    for (auto it = Info(doc).ConsumablePersistentState.all(); !it.atEnd(); it.next(), ++i) {
        LONG color = -1, mark = -1;
        EXPECT_EQ(S_OK, helper.ParseConsumablePersistentState(it.current(), color, mark));
        EXPECT_EQ(2, color);
        EXPECT_EQ(expectedMarks[i], mark);
        // Only a nonzero color and mark are recorded, so the dusty entry never reaches the supply
        // info.
        if (color != 0 && mark != 0) helper.UpdateInkSupplyInfo(supply, true, color, mark);
    }
    // Both recorded updates name color 2, so they fold into one entry keyed by it. The
    // consumable-level marks set ConsumableMarked and ConsumableNonGenuine and leave both product
    // flags false.
    ASSERT_EQ(1u, supply.PersistentStates.size());
    const InkSupplyStateEntry& entry = supply.PersistentStates[0];
    EXPECT_EQ(2, entry.Key);
    EXPECT_TRUE(entry.ConsumableMarked);
    EXPECT_TRUE(entry.ConsumableNonGenuine);
    EXPECT_FALSE(entry.ProductMarked);
    EXPECT_FALSE(entry.ProductNonGenuine);
    // Passing false updates the product level of the same entry: mark 1 sets ProductMarked while
    // the earlier ConsumableMarked survives.
    helper.UpdateInkSupplyInfo(supply, false, 2, 1);
    EXPECT_TRUE(supply.PersistentStates[0].ProductMarked);
    EXPECT_TRUE(supply.PersistentStates[0].ConsumableMarked);
}

TEST(ConfigDataAdaptorHelperTest, AccessNamesTheMissingElement)
{
    CConsumableRoad road;
    CConfigDataAdaptorHelper helper(road.cache);
    // An empty dyn body: the root exists but none of the children the accessors look for.
    road.Serve(kDynPath, Dyn(""));
    CXmlDocumentRef document;
    // Fetched from the same cache the helper was built on, so the accessors see the served empty
    // body.
    ASSERT_EQ(S_OK, road.cache->GetDocument(L"kovr:qmKovrConsumableConfigDyn", &document, nullptr));
    // Each accessor must throw CXmlNotAccessibleException whose text is the type name of the
    // element it could not reach. A null document fails earlier, inside IXmlDocument::GetDocument,
    // with that call's own message.
    const struct {
        std::function<void()> access;
        const char* text;
    } cases[] = {
        {[&] { helper.AccessProductConsumableInfo(document.get()); }, "ZRConfigXml::ccdyn::CProductConsumableInfo"},
        {[&] { helper.AccessConsumableInfoSequence(document.get()); }, "ZRConfigXml::ccdyn::CConsumableInfo"},
        {[&] { helper.AccessConsumableConfigCap(document.get()); }, "ZRConfigXml::cccap::CConsumableConfigCap"},
        {[&] { helper.AccessDiskDrive(document.get()); }, "ZRConfigXml::rdd::CDiskClaimState"},
        {[&] { helper.AccessConsumableConfigDyn(nullptr); },
         "IXmlDocument::GetDocument: document not of expected type"},
    };
    for (const auto& c : cases) {
        try {
            c.access();
            // Reached only if the accessor returned normally, which counts as a failure for that
            // row.
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const CXmlNotAccessibleException& e) {
            EXPECT_STREQ(c.text, e.what());
        }
    }
}

}  // namespace
}  // namespace ZRDeviceModel
