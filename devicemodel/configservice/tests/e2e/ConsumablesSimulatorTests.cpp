// The printer's consumables and usage through the configuration service, the
// way a client reaches them: supplies with states, colours and capacities,
// pending decisions acknowledged, the anti-theft setting, the supplies-shop
// request, usage figures; printers without these documents or with broken
// ones give result codes.
#include <gtest/gtest.h>

#include "SimulatedFleetSuite.h"

using namespace ZRDeviceModel;
using ZRDeviceModel::testing::Ref;

namespace {

// Printers: 0 and 1 as shipped, 2 without consumables documents, 3 with a
// count that is not a number and eight supplies, 4 serving broken XML.
class ConsumablesSimulatorTest : public ZRDeviceModel::testing::TSimulatedFleetSuite<ConsumablesSimulatorTest> {
public:
    // FleetPrinters gives the fleet's printer entries as comma-separated JSON objects in index
    // order, so the index passed to Open and Puts is the position of an entry here: SIMCO000 is 0
    // and SIMCO004 is 4.
    static std::string FleetPrinters()
    {
        // Eight supply objects are built, one per colour code, with a comma only before each
        // object after the first: "K" yields {...} and "C" then appends ,{...}.
        std::string eight;
        for (const char* color : {"K", "C", "M", "Y", "lc", "lm", "pK", "mK"})
            eight += std::string(eight.empty() ? "" : ",") + R"({"type": "ink", "color": ")" + color +
                     R"(", "state": "ok", "capacity": [3, "milliliters"]})";
        // Printers 0 and 1 carry only a serial number. Printer 2 sets consumables to null. Printer
        // 3 replaces the consumables with a non-numeric numUserReplaceable and the eight supplies.
        // Printer 4 lists three document paths under malformedXml.
        return R"({"serialNumber": "SIMCO000"}, {"serialNumber": "SIMCO001"},
  {"serialNumber": "SIMCO002", "consumables": null},
  {"serialNumber": "SIMCO003", "consumables": {"numUserReplaceable": "many", "supplies": [)" +
               eight + R"(]}},
  {"serialNumber": "SIMCO004", "knobs": {"malformedXml": ["/DevMgmt/ConsumableConfigDyn.xml",
   "/DevMgmt/ProductUsageDyn.xml", "/DevMgmt/ShopForSupplies.xml"]}})";
    }
};

// Printer 0's supplies are checked field by field against a table, then the counts, categories and
// warranty key that the same interface reports.
TEST_F(ConsumablesSimulatorTest, SuppliesCountsAndCapabilities)
{
    Ref<IConfigService> config;
    Open(0, config);
    Ref<IConsumablesInfo> consumables;
    ASSERT_EQ(S_OK, config.p->GetInterface(&consumables.p, nullptr));

    InkSupplyInfos supplies;
    ASSERT_EQ(S_OK, consumables.p->GetInkSupplies(supplies, nullptr));
    // Rows are in the order the supplies come back. The figures are the codes and amounts the
    // service returns, compared as they stand.
    const struct {
        std::int32_t type, state, color, capacity, percent;
    } expected[] = {{10, 33, 7, 12000, 80},
                    {10, 37, 2, 236588, 55},
                    {10, 24, 12, 8000, 9},
                    {10, 32, 20, 8000, 40},
                    {16, 33, 22, 0, 0}};
    // The size is asserted first so the loop's expected[i] can never run past the table.
    ASSERT_EQ(std::size(expected), supplies.Supplies.size());
    // StationNumber must be the 1-based position: the first supply is station 1 and the fifth is
    // station 5.
    for (std::size_t i = 0; i < supplies.Supplies.size(); ++i) {
        const InkSupplyInfo& s = supplies.Supplies[i];
        // Streaming i into each expectation names the failing row.
        EXPECT_EQ(expected[i].type, s.ConsumableType) << i;
        EXPECT_EQ(expected[i].state, s.ConsumableState) << i;
        EXPECT_EQ(expected[i].color, s.Color) << i;
        EXPECT_EQ(expected[i].capacity, s.Capacity) << i;
        EXPECT_EQ(expected[i].percent, s.PercentRemaining) << i;
        EXPECT_EQ(static_cast<std::int32_t>(i) + 1, s.StationNumber) << i;
    }
    // Of the expiration date, only the year is checked.
    EXPECT_EQ(2027, supplies.Supplies[0].ExpirationDate.wYear);
    ASSERT_EQ(2u, supplies.Supplies[0].SupportedConsumables.size());
    // This indexes the second supported consumable, so the order of that list matters.
    EXPECT_EQ(L"61XL", supplies.Supplies[0].SupportedConsumables[1].SelectabilityNumber);
    ASSERT_EQ(1u, supplies.Supplies[3].PersistentStates.size());
    EXPECT_TRUE(supplies.Supplies[3].PersistentStates[0].ConsumableNonGenuine);
    ASSERT_EQ(1u, supplies.Supplies[4].PersistentStates.size());  // the product-level mark on the printhead
    EXPECT_TRUE(supplies.Supplies[4].PersistentStates[0].ProductMarked);

    // One variable serves every count getter, and each call overwrites it.
    LONG count = 0;
    EXPECT_EQ(S_OK, consumables.p->GetInkSupplyCount(count, nullptr));
    // The ink-supply count of 4 and the pen count of 1 together match the five supply entries
    // returned above.
    EXPECT_EQ(4, count);
    EXPECT_EQ(S_OK, consumables.p->GetPenCount(count, nullptr));
    EXPECT_EQ(1, count);
    EXPECT_EQ(S_OK, consumables.p->GetConsumablesCount(count, nullptr));
    EXPECT_EQ(4, count);
    EXPECT_EQ(S_OK, consumables.p->GetPenSlotDirectionality(count, nullptr));
    EXPECT_EQ(1, count);
    // A set compares without regard to order, and duplicates collapse.
    std::set<LONG> categories;
    EXPECT_EQ(S_OK, consumables.p->GetSupportedConsumableCategories(categories, nullptr));
    EXPECT_EQ((std::set<LONG>{1, 3}), categories);
    std::wstring key;
    EXPECT_EQ(S_OK, consumables.p->GetExtendedWarrantyKey(key, nullptr));
    EXPECT_EQ(L"7340032009", key);
    config.p->CloseSession();
}

TEST_F(ConsumablesSimulatorTest, UsageShopAndCartridgeCounts)
{
    Ref<IConfigService> config;
    Open(0, config);
    Ref<IConsumablesInfo> consumables;
    ASSERT_EQ(S_OK, config.p->GetInterface(&consumables.p, nullptr));

    InkSupplyInfos supplies;
    // The Ex variant returns the same five supplies, with usage figures added as persistent
    // states.
    ASSERT_EQ(S_OK, consumables.p->GetInkSuppliesEx(supplies, nullptr));
    ASSERT_EQ(5u, supplies.Supplies.size());
    ASSERT_EQ(1u, supplies.Supplies[0].PersistentStates.size());  // Black ink used on the K cartridge
    // DOUBLE_EQ is used because the usage value is floating point.
    EXPECT_DOUBLE_EQ(1.5, supplies.Supplies[0].PersistentStates[0].Value);
    bool cmyOnCyan = false;
    // The states are scanned rather than indexed. Key 21 is accepted with any value strictly
    // between 29.5 and 29.6, so the exact figure need not be known.
    for (const InkSupplyStateEntry& e : supplies.Supplies[1].PersistentStates)
        cmyOnCyan |= e.Key == 21 && e.Value > 29.5 && e.Value < 29.6;
    EXPECT_TRUE(cmyOnCyan);

    std::vector<CartridgeCountEntry> counts;
    ASSERT_EQ(S_OK, consumables.p->GetCartridgeCounts(counts, nullptr));
    ASSERT_EQ(2u, counts.size());
    EXPECT_EQ(L"K", counts[0].ColorText);
    EXPECT_EQ(3, counts[0].CumulativeCount);
    EXPECT_EQ(L"CMY", counts[1].ColorText);
    EXPECT_EQ(2, counts[1].CumulativeCount);

    // The two results are kept apart so the request without a referrer can afterwards be checked
    // for its absence.
    std::string plain, referred;
    ASSERT_EQ(S_OK, consumables.p->GetShopForSupplies(plain, nullptr));
    EXPECT_NE(std::string::npos, plain.find("SIMCO000")) << plain;
    // A referrer type and name, given as wide strings, must appear in the returned XML as a
    // Referrer element with that type attribute and text.
    ASSERT_EQ(S_OK, consumables.p->GetShopForSupplies(L"partner", L"Tessfold", referred, nullptr));
    EXPECT_NE(std::string::npos, referred.find("Referrer type=\"partner\">Tessfold</")) << referred;
    EXPECT_EQ(std::string::npos, plain.find("Referrer"));
    config.p->CloseSession();
}

// Printer 1 is used so the acknowledgement and the anti-theft writes do not touch printer 0's
// documents.
TEST_F(ConsumablesSimulatorTest, PendingActionsAcknowledgedAndAntiTheftSetAndReadBack)
{
    Ref<IConfigService> config;
    Open(1, config);
    Ref<IProductStatusInfo> status;
    ASSERT_EQ(S_OK, config.p->GetInterface(&status.p, nullptr));
    std::vector<PendingConsumableAction> pending;
    ASSERT_EQ(S_OK, status.p->GetPendingConsumableActions(pending, nullptr));
    ASSERT_EQ(2u, pending.size());
    EXPECT_EQ(1, pending[0].Kind);
    EXPECT_EQ(2, pending[0].Color);
    EXPECT_EQ(37, pending[0].ConsumableState);
    EXPECT_EQ((std::set<std::int32_t>{3, 4}), pending[0].SupportedActions);
    EXPECT_EQ(2, pending[1].Kind);
    EXPECT_EQ(12, pending[1].Color);
    EXPECT_EQ(4, pending[1].DefaultAction);

    // Both pending actions are acknowledged in one call. This must reach printer 1 as a write to
    // ConsumableConfigDyn.xml, after which a fresh read finds nothing pending.
    ASSERT_EQ(S_OK, status.p->AcknowledgeConsumableActions({{2, 37, 4, 1, 0}, {12, 24, 4, 2, 1}}, nullptr));
    const std::string puts = Puts(1);
    EXPECT_NE(std::string::npos, puts.find("ConsumableConfigDyn.xml")) << puts;
    ASSERT_EQ(S_OK, status.p->GetPendingConsumableActions(pending, nullptr));
    EXPECT_TRUE(pending.empty());

    Ref<IAntiTheft> antiTheft;
    ASSERT_EQ(S_OK, config.p->GetInterface(&antiTheft.p, nullptr));
    // The true, false, true sequence proves both directions, and that setting again after clearing
    // takes effect.
    for (bool enable : {true, false, true}) {
        ASSERT_EQ(S_OK, antiTheft.p->SetAntiTheftMode(enable, nullptr));
        // Seeding with the opposite value makes a Get that writes nothing fail the check.
        bool enabled = !enable;
        ASSERT_EQ(S_OK, antiTheft.p->GetAntiTheftMode(enabled, nullptr));
        EXPECT_EQ(enable, enabled);
    }
    config.p->CloseSession();
}

// Three blocks each open their own session, on printers 2, 3 and 4 in turn, and close it before
// the next.
TEST_F(ConsumablesSimulatorTest, MissingOrBrokenDocumentsGiveCodes)
{
    {
        Ref<IConfigService> config;
        Open(2, config);
        Ref<IConsumablesInfo> consumables;
        ASSERT_EQ(S_OK, config.p->GetInterface(&consumables.p, nullptr));
        InkSupplyInfos supplies;
        // Without consumables documents the read fails and leaves the list empty.
        EXPECT_TRUE(FAILED(consumables.p->GetInkSupplies(supplies, nullptr)));
        EXPECT_TRUE(supplies.Supplies.empty());
        // Seeded with 7. Only the failure code is checked afterwards, not whether the value
        // changed.
        LONG count = 7;
        EXPECT_TRUE(FAILED(consumables.p->GetInkSupplyCount(count, nullptr)));
        std::vector<CartridgeCountEntry> counts;
        EXPECT_TRUE(FAILED(consumables.p->GetCartridgeCounts(counts, nullptr)));
        std::string xml;
        EXPECT_TRUE(FAILED(consumables.p->GetShopForSupplies(xml, nullptr)));
        EXPECT_TRUE(xml.empty());
        Ref<IAntiTheft> antiTheft;
        // The anti-theft interface cannot be obtained at all on this printer, and the out pointer
        // stays null.
        EXPECT_TRUE(FAILED(config.p->GetInterface(&antiTheft.p, nullptr)));
        EXPECT_EQ(nullptr, antiTheft.p);
        config.p->CloseSession();
    }
    {
        Ref<IConfigService> config;
        Open(3, config);
        Ref<IConsumablesInfo> consumables;
        ASSERT_EQ(S_OK, config.p->GetInterface(&consumables.p, nullptr));
        InkSupplyInfos supplies;
        // Supplies still read despite the non-numeric count. All eight from the fleet entry come
        // back.
        EXPECT_EQ(S_OK, consumables.p->GetInkSupplies(supplies, nullptr));
        EXPECT_EQ(8u, supplies.Supplies.size());
        LONG count = 7;
        // The non-numeric numUserReplaceable makes both count getters return E_ACCESSDENIED rather
        // than a parse code.
        EXPECT_EQ(E_ACCESSDENIED, consumables.p->GetConsumablesCount(count, nullptr));
        EXPECT_EQ(E_ACCESSDENIED, consumables.p->GetInkSupplyCount(count, nullptr));
        config.p->CloseSession();
    }
    {
        Ref<IConfigService> config;
        Open(4, config);
        Ref<IConsumablesInfo> consumables;
        ASSERT_EQ(S_OK, config.p->GetInterface(&consumables.p, nullptr));
        InkSupplyInfos supplies;
        // Each of the three calls reads one of the documents printer 4 serves broken, and each
        // returns DM_E_PARSE.
        EXPECT_EQ(DM_E_PARSE, consumables.p->GetInkSupplies(supplies, nullptr));
        std::vector<CartridgeCountEntry> counts;
        EXPECT_EQ(DM_E_PARSE, consumables.p->GetCartridgeCounts(counts, nullptr));
        std::string xml;
        EXPECT_EQ(DM_E_PARSE, consumables.p->GetShopForSupplies(xml, nullptr));
        config.p->CloseSession();
    }
}

}  // namespace
