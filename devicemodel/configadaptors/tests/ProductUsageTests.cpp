/*
 * Tests the product usage helper against usage documents served through a consumable road's cache.
 * Page counts are picked from elements by their PEID attribute. Ink usage entries are built from
 * each consumable's colour, type and marking agent used, with the amount converted to millilitres,
 * and the correlation step files those entries into ink supplies' persistent states. The two
 * colour mappings are checked against each other, and a last test, built only when a locale
 * directory is given, reads the same figures under a decimal-comma LC_NUMERIC.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "ConsumableTestSupport.h"
#include "devicemodel/configadaptors/ProductUsageDynDataAdaptorHelper_Config.h"

namespace ZRDeviceModel {
namespace {

using namespace ZRDeviceModelTest;

// Wraps a body in the ProductUsageDyn root, declaring the u, dd and dd2 prefixes with braced
// namespace placeholders.
std::string Usage(const std::string& body)
{
    return "<u:ProductUsageDyn xmlns:u=\"{pudyn}\" xmlns:dd=\"{dd}\" xmlns:dd2=\"{dd2}\">" + body +
           "</u:ProductUsageDyn>";
}

// One consumable with colour and type; rest, such as a count or a Used element, follows the type.
std::string Consumable(const std::string& color, const std::string& type, const std::string& rest = "")
{
    return "<u:Consumable><dd:MarkerColor>" + color + "</dd:MarkerColor><dd:ConsumableTypeEnum>" + type +
           "</dd:ConsumableTypeEnum>" + rest + "</u:Consumable>";
}

// The cumulative marking agent used, as a float value and a unit name.
std::string Used(const std::string& value, const std::string& unit)
{
    return "<dd2:CumulativeMarkingAgentUsed><dd:ValueFloat>" + value + "</dd:ValueFloat><dd:Unit>" + unit +
           "</dd:Unit></dd2:CumulativeMarkingAgentUsed>";
}

TEST(ProductUsageTest, PageCountsFromPeidAttributes)
{
    // Case one: two elements carry PEID 5000 and the first, TotalImpressions 120, gives the page
    // count; PEID 5082 gives 40, and the subscription count 8589934592 needs 64 bits. Case two: an
    // empty PEID is skipped, while 05000 with text " 17" still reads as 17. Case three: PEID 5001
    // matches nothing, so every count is 0.
    const struct {
        std::string body;
        LONGLONG pages;
        LONG ppp;
        LONGLONG subscription;
    } cases[] = {
        {"<u:PrinterSubunit><dd:TotalImpressions PEID=\"5000\">120</dd:TotalImpressions>"
         "<dd:ColorImpressions PEID=\"5000\">130</dd:ColorImpressions>"
         "<dd:TotalEnginePageCount PEID=\"5082\">40</dd:TotalEnginePageCount>"
         "<u:SubscriptionImpressions>8589934592</u:SubscriptionImpressions></u:PrinterSubunit>",
         120, 40, 8589934592LL},
        {"<u:PrinterSubunit><dd:TotalImpressions PEID=\"\">7</dd:TotalImpressions>"
         "<dd:ColorImpressions PEID=\"05000\"> 17</dd:ColorImpressions></u:PrinterSubunit>",
         17, 0, 0},
        {"<u:PrinterSubunit><dd:TotalImpressions PEID=\"5001\">120</dd:TotalImpressions></u:PrinterSubunit>", 0, 0,
         0},
    };
    for (const auto& c : cases) {
        CConsumableRoad road;
        road.Serve(kUsagePath, Usage(c.body));
        CProductUsageDynDataAdaptorHelper_Config helper(road.cache);
        // The -5 starting values show that each count is written even when no element matches.
        LONGLONG pages = -5;
        EXPECT_EQ(S_OK, helper.GatherPageCount(pages, nullptr));
        EXPECT_EQ(c.pages, pages) << c.body;
        LONGLONG subscription = -5;
        LONG ppp = -5;
        EXPECT_EQ(S_OK, helper.GatherSubscriptionPageCountAndPPPCOunt(subscription, ppp, nullptr));
        EXPECT_EQ(c.ppp, ppp) << c.body;
        EXPECT_EQ(c.subscription, subscription) << c.body;
    }
    // With nothing served the page count fails and is set to -1; a helper without a cache still
    // returns S_OK and pages stays -1.
    CConsumableRoad road;
    CProductUsageDynDataAdaptorHelper_Config helper(road.cache);
    LONGLONG pages = 0;
    EXPECT_TRUE(FAILED(helper.GatherPageCount(pages, nullptr)));
    EXPECT_EQ(-1, pages);
    CProductUsageDynDataAdaptorHelper_Config withoutCache(nullptr);
    EXPECT_EQ(S_OK, withoutCache.GatherPageCount(pages, nullptr));
    EXPECT_EQ(-1, pages);
}

TEST(ProductUsageTest, InkUsageEntriesInMilliliters)
{
    CConsumableRoad road;
    // Seven consumables: Black with a count and microliters, K in hundredths of fluid ounces, CMY
    // in liters, three without an amount, and one with no colour.
    road.Serve(kUsagePath,
               Usage("<u:ConsumableSubunit>" +
                     Consumable("Black", "inkCartridge",
                                "<dd2:CumulativeConsumableCount>3</dd2:CumulativeConsumableCount>" +
                                    Used("1500", "microliters")) +
                     Consumable("K", "ink", Used("100", "hundredthsOfFluidOunces")) +
                     Consumable("Cyan+Magenta+Yellow", "inkCartridge", Used("0.5", "liters")) +
                     Consumable("Transparent", "ink") + Consumable("Sepia", "ink") + Consumable("Cyan", "Ink") +
                     "<u:Consumable><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum></u:Consumable>"
                     "</u:ConsumableSubunit>"));
    CProductUsageDynDataAdaptorHelper_Config helper(road.cache);
    std::vector<InkUsageEntry> entries;
    // The call reports E_INVALIDARG yet leaves the four entries it built in the output.
    EXPECT_EQ(E_INVALIDARG, helper.GatherInkUsageInformation(entries, nullptr));
    ASSERT_EQ(4u, entries.size());
    // Black becomes marker bits 0x1, colour 7 and text K, and 1500 microliters become 1.5.
    EXPECT_EQ(0x1u, entries[0].MarkerColor);
    EXPECT_EQ(7, entries[0].Color);
    EXPECT_EQ(L"K", entries[0].ColorText);
    EXPECT_EQ(10, entries[0].ConsumableType);
    EXPECT_EQ(3, entries[0].CumulativeCount);
    EXPECT_DOUBLE_EQ(1.5, entries[0].MarkingAgentUsed);
    EXPECT_EQ(0x1u, entries[1].MarkerColor);  // a label code read as its colour
    // 100 hundredths of a fluid ounce is one US fluid ounce, 29.5735295625 millilitres.
    EXPECT_DOUBLE_EQ(29.5735295625, entries[1].MarkingAgentUsed);
    EXPECT_EQ(0x8008008u, entries[2].MarkerColor);
    EXPECT_EQ(21, entries[2].Color);
    EXPECT_EQ(L"CMY", entries[2].ColorText);
    EXPECT_DOUBLE_EQ(0.5, entries[2].MarkingAgentUsed);  // unknown unit: the value as given
    EXPECT_EQ(0x1000000u, entries[3].MarkerColor);       // a colour without a label code
    EXPECT_EQ(27, entries[3].Color);
    // A consumable with no amount gets -1.0.
    EXPECT_DOUBLE_EQ(-1.0, entries[3].MarkingAgentUsed);

    std::vector<CartridgeCountEntry> counts(1);
    EXPECT_EQ(E_INVALIDARG, helper.GetCartridgeCounts(counts, nullptr));
    EXPECT_EQ(1u, counts.size());  // a failed gathering leaves the output as it was
}

// Supplies are matched to entries by consumable type and colour, and each match adds or updates a
// persistent state keyed by the entry's colour.
TEST(ProductUsageTest, CorrelationMatchesByTypeAndColour)
{
    auto supply = [](std::int32_t type, std::int32_t color) {
        InkSupplyInfo s;
        s.ConsumableType = type;
        s.Color = color;
        return s;
    };
    auto entry = [](std::uint32_t bits, std::int32_t type, double used) {
        InkUsageEntry e;
        e.MarkerColor = bits;
        e.ConsumableType = type;
        e.MarkingAgentUsed = used;
        return e;
    };
    // Supply 3 has type 12 and colour 7, the colour that marker bits 0x1 gave in the previous
    // test, and the type-12 entry carries 0x1, yet it is left empty.
    std::vector<InkSupplyInfo> supplies = {supply(10, 2), supply(9, 21), supply(9, 2), supply(12, 7)};
    // Supply 2 starts with a state keyed 2, which the type-9 entry updates in place: the count
    // stays 1, with value 2.0 and ProductMarked true.
    supplies[2].PersistentStates.push_back({2, 0.0, true, false, false, false});
    CProductUsageDynDataAdaptorHelper_Config helper(nullptr);
    EXPECT_EQ(S_OK, helper.CorrelateInkUsageToConsumables(
                        supplies, {entry(0x8008008, 10, 4.0), entry(0x8, 9, 2.0), entry(0x1, 12, 9.0)}));
    // inkCartridge C shares cyan with CMY: keyed by the entry's own colour.
    ASSERT_EQ(1u, supplies[0].PersistentStates.size());
    EXPECT_EQ(21, supplies[0].PersistentStates[0].Key);
    EXPECT_DOUBLE_EQ(4.0, supplies[0].PersistentStates[0].Value);
    // "ink" needs the exact colour: CMY is passed over, the cyan supply's entry is updated.
    EXPECT_TRUE(supplies[1].PersistentStates.empty());
    ASSERT_EQ(1u, supplies[2].PersistentStates.size());
    EXPECT_DOUBLE_EQ(2.0, supplies[2].PersistentStates[0].Value);
    EXPECT_TRUE(supplies[2].PersistentStates[0].ProductMarked);
    EXPECT_TRUE(supplies[3].PersistentStates.empty());  // other types never match
}

TEST(ProductUsageTest, ColourConversionsRoundTrip)
{
    // Every code that maps to marker bits must map back to itself; codes that map to 0 are
    // skipped.
    for (LONG code = 1; code <= 27; ++code) {
        const std::uint32_t bits = MapInkSupplyColorToMarkerColor(code);
        if (bits != 0) {
            EXPECT_EQ(code, MapMarkerColorToInkSupplyColor(bits)) << code;
        }
    }
    // 27 maps forward to 0, yet it is what unmatched bits such as 0x4 or 0 map back to, which is
    // why the round trip skips zero results.
    for (LONG code : {0, 4, 15, 24, 26, 27, 28}) EXPECT_EQ(0u, MapInkSupplyColorToMarkerColor(code)) << code;
    EXPECT_EQ(0x8108009u, MapInkSupplyColorToMarkerColor(23));
    EXPECT_EQ(27, MapMarkerColorToInkSupplyColor(0x4));
    EXPECT_EQ(27, MapMarkerColorToInkSupplyColor(0));
}

#ifdef ZR_TEST_LOCALE_DIR
// The toolkit may switch LC_NUMERIC to a locale with a decimal comma; the
// usage figures must read the same.
TEST(ProductUsageTest, NumbersReadTheSameUnderADecimalCommaLocale)
{
    ::setenv("LOCPATH", ZR_TEST_LOCALE_DIR, 1);
    // The name is copied into a string because a later setlocale call may overwrite the buffer it
    // returns.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // Fails unless the de_DE.UTF-8 locale can be loaded from LOCPATH.
    ASSERT_NE(nullptr, std::setlocale(LC_NUMERIC, "de_DE.UTF-8"));
    ASSERT_EQ(1.5, std::strtod("1,5", nullptr));  // the locale is in force
    CConsumableRoad road;
    road.Serve(kUsagePath, Usage("<u:PrinterSubunit><dd:TotalImpressions PEID=\"5000\">1234</dd:TotalImpressions>"
                                 "</u:PrinterSubunit><u:ConsumableSubunit>" +
                                 Consumable("Black", "ink", Used("1.25", "milliliters")) + "</u:ConsumableSubunit>"));
    CProductUsageDynDataAdaptorHelper_Config helper(road.cache);
    std::vector<InkUsageEntry> entries;
    // Both results are taken before the locale is restored, and the restore comes before any
    // ASSERT, so a failing check cannot leave later tests under the comma locale.
    const HRESULT hr = helper.GatherInkUsageInformation(entries, nullptr);
    LONGLONG pages = 0;
    helper.GatherPageCount(pages, nullptr);
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(S_OK, hr);
    ASSERT_EQ(1u, entries.size());
    EXPECT_DOUBLE_EQ(1.25, entries[0].MarkingAgentUsed);
    EXPECT_EQ(1234, pages);
}
#endif

}  // namespace
}  // namespace ZRDeviceModel
