/*
 * Checks how the consumable capability helper reads the ConsumableConfigCap document that a
 * scripted printer serves through a real document cache. It covers the pen alignment mode, the
 * slot direction, anti-theft support and the supported consumable categories. Each test serves a
 * document at kCapPath, builds a helper over the road's cache and compares the returned HRESULT
 * and the output value. The last test checks that a stopped progress cancels a read before any
 * request is made, and that a helper over a null cache refuses its reads.
 */
#include <gtest/gtest.h>

#include "ConsumableTestSupport.h"
#include "devicemodel/configadaptors/ConsumableConfigCapDataAdaptorHelper.h"
#include "platform/utils/Progress.h"
#include "platform/utils/testing/TestProgress.h"

namespace ZRDeviceModel {
namespace {

using namespace ZRDeviceModelTest;

// Wraps body in the capability root with {cccap} and {dd} namespace placeholders, which Serve
// expands through Config.
std::string Cap(const std::string& body)
{
    return "<c:ConsumableConfigCap xmlns:c=\"{cccap}\" xmlns:dd=\"{dd}\">" + body + "</c:ConsumableConfigCap>";
}

// Nests body one level deeper, under the product capability element that the alignment, slot and
// anti-theft reads look in.
std::string Product(const std::string& body)
{
    return Cap("<c:ProductConsumableInfoCap>" + body + "</c:ProductConsumableInfoCap>");
}

struct Read {
    HRESULT hr;
    LONG value;
};

// Uses a fresh road and helper on every call. The mode starts at -1 so a test can see whether the
// helper wrote it, and the empty-support case shows that it does by expecting 0.
Read Mode(const std::string& doc)
{
    CConsumableRoad road;
    road.Serve(kCapPath, doc);
    CConsumableConfigCapDataAdaptorHelper helper(road.cache);
    LONG mode = -1;
    const HRESULT hr = helper.GetPenAlignmentMode(mode, nullptr);
    return {hr, mode};
}

TEST(ConsumableCapabilitiesTest, PenAlignmentModeTakesTheFirstModeOnly)
{
    const struct {
        const char* doc;
        HRESULT hr;
        LONG mode;
    } cases[] = {
        {"<c:AlignmentModeSupport><dd:AlignmentMode>automatic</dd:AlignmentMode>"
         "<dd:AlignmentMode>manual</dd:AlignmentMode></c:AlignmentModeSupport>",
         S_OK, 4},
        {"<c:AlignmentModeSupport><dd:AlignmentMode>manual</dd:AlignmentMode></c:AlignmentModeSupport>", S_OK, 2},
        {"<c:AlignmentModeSupport><dd:AlignmentMode>semiAutomatic</dd:AlignmentMode></c:AlignmentModeSupport>", S_OK,
         3},
        {"<c:AlignmentModeSupport><dd:AlignmentMode>Automatic</dd:AlignmentMode></c:AlignmentModeSupport>", S_OK, 0},
        {"<c:AlignmentModeSupport/>", DM_E_ELEMENT_MISSING, 0},
    };
    // Only the first AlignmentMode counts, so automatic followed by manual yields 4, not manual's
    // 2. Automatic, which differs only in case, still returns S_OK but with 0. An empty support
    // element fails yet still sets the output to 0.
    for (const auto& c : cases) {
        const Read read = Mode(Product(c.doc));
        EXPECT_EQ(c.hr, read.hr) << c.doc;
        EXPECT_EQ(c.mode, read.value) << c.doc;
    }
    // With no product element at all, the read fails with the same code as an empty support
    // element.
    const Read noProduct = Mode(Cap(""));
    EXPECT_EQ(DM_E_ELEMENT_MISSING, noProduct.hr);
}

TEST(ConsumableCapabilitiesTest, SlotDirectionAndAntiTheftSupport)
{
    CConsumableRoad road;
    CConsumableConfigCapDataAdaptorHelper helper(road.cache);
    // topToBottom is expected to map to 3, and an access of readWrite to supported.
    road.Serve(kCapPath, Product("<c:ConsumableSlotDirectionSupport><dd:ConsumableSlotDirection>topToBottom"
                                 "</dd:ConsumableSlotDirection></c:ConsumableSlotDirectionSupport>"
                                 "<c:AntiTheftModeSupport access=\"readWrite\"/>"));
    LONG direction = 0;
    EXPECT_EQ(S_OK, helper.GetPenSlotDirectionality(direction, nullptr));
    EXPECT_EQ(3, direction);
    bool supported = false;
    EXPECT_EQ(S_OK, helper.IsAntiTheftSupported(supported, nullptr));
    EXPECT_TRUE(supported);

    // A document that was read says false; a failed fetch leaves the output alone.
    const struct {
        std::string doc;
        HRESULT hr;
        bool after;
    } refused[] = {
        {Product("<c:AntiTheftModeSupport access=\"readOnly\"/>"), S_OK, false},
        {Product("<c:AntiTheftModeSupport access=\"ReadWrite\"/>"), S_OK, false},
        {Product("<c:AntiTheftModeSupport/>"), S_OK, false},
        {Cap(""), DM_E_ELEMENT_MISSING, false},
        {"<p:ProductStatusDyn xmlns:p=\"{psdyn}\"/>", DM_E_WRONG_ROOT, true},
    };
    // Each case gets its own road and helper, and the output is preset to true. The access value
    // is matched case-sensitively, so ReadWrite reads as false. A missing product element fails
    // but still clears the output. Only the wrong-root document leaves it true.
    for (const auto& c : refused) {
        CConsumableRoad other;
        other.Serve(kCapPath, c.doc);
        CConsumableConfigCapDataAdaptorHelper reader(other.cache);
        supported = true;
        EXPECT_EQ(c.hr, reader.IsAntiTheftSupported(supported, nullptr)) << c.doc;
        EXPECT_EQ(c.after, supported) << c.doc;
    }
}

TEST(ConsumableCapabilitiesTest, CategoriesOfTheFirstConsumableInfoAreMergedIn)
{
    CConsumableRoad road;
    road.Serve(kCapPath, Cap("<c:ConsumableInfoCap><c:ConsumableTypeEnumSupport>"
                             "<dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>"
                             "<dd:ConsumableTypeEnum>introInkSupply</dd:ConsumableTypeEnum>"
                             "<dd:ConsumableTypeEnum>printhead</dd:ConsumableTypeEnum>"
                             "<dd:ConsumableTypeEnum>Ink</dd:ConsumableTypeEnum>"
                             "<dd:ConsumableTypeEnum>toner</dd:ConsumableTypeEnum>"
                             "<dd:ConsumableTypeEnum>fuser</dd:ConsumableTypeEnum>"
                             "</c:ConsumableTypeEnumSupport></c:ConsumableInfoCap>"
                             "<c:ConsumableInfoCap><c:ConsumableTypeEnumSupport>"
                             "<dd:ConsumableTypeEnum>inkCartridge</dd:ConsumableTypeEnum>"
                             "</c:ConsumableTypeEnumSupport></c:ConsumableInfoCap>"));
    CConsumableConfigCapDataAdaptorHelper helper(road.cache);
    // The preset 9 survives the call, so categories are merged into what the caller passed instead
    // of replacing it. The expected set is exactly {2, 3, 4, 9}, and the test expects only the
    // first ConsumableInfoCap to count.
    std::set<LONG> categories = {9};
    EXPECT_EQ(S_OK, helper.GetSupportedConsumableCategories(categories, nullptr));
    EXPECT_EQ((std::set<LONG>{2, 3, 4, 9}), categories);
}

TEST(ConsumableCapabilitiesTest, ARefusedFirstStepAsksNothingOfThePrinter)
{
    CConsumableRoad road;
    road.Serve(kCapPath, Product(""));
    CConsumableConfigCapDataAdaptorHelper helper(road.cache);
    // A progress that asks to stop makes the read return DM_E_CANCELLED before fetching, so the
    // printer records no request for the capability path.
    ZRUtils::CStopProgress progress;
    LONG mode = 0;
    EXPECT_EQ(DM_E_CANCELLED, helper.GetPenAlignmentMode(mode, &progress));
    EXPECT_EQ(0u, road.client.CountRequests(kCapPath));

    // A helper built over a null cache refuses the read with E_INVALIDARG.
    CConsumableConfigCapDataAdaptorHelper withoutCache(nullptr);
    EXPECT_EQ(E_INVALIDARG, withoutCache.GetPenAlignmentMode(mode, nullptr));
}

}  // namespace
}  // namespace ZRDeviceModel
