/*
 * Tests the shop-for-supplies helper over a request document that the test road serves at
 * kShopPath through its cache. With no referrer, or with an empty referrer text, the served
 * document comes back unchanged. A referrer is escaped and appended as the root's last child. Each
 * failure shown here (nothing served, a document with another root, no cache) empties the output
 * string, even though it held "old" before the call.
 */
#include <gtest/gtest.h>

#include "ConsumableTestSupport.h"
#include "devicemodel/configadaptors/ShopForSuppliesDataAdaptorHelper.h"

namespace ZRDeviceModel {
namespace {

using namespace ZRDeviceModelTest;

// The smallest served request: a versioned root with an empty device list, which the first check
// finds again in the output.
const char* const kRequest =
    "<s:ShopForSuppliesRequest xmlns:s=\"{ss}\" xmlns:dd=\"{dd}\"><dd:Version><dd:Revision>1</dd:Revision>"
    "</dd:Version><s:Devices/></s:ShopForSuppliesRequest>";

TEST(ShopForSuppliesTest, TextAsServedOrWithAReferrer)
{
    CConsumableRoad road;
    road.Serve(kShopPath, kRequest);
    CShopForSuppliesDataAdaptorHelper helper(road.cache);
    std::string plain = "old";
    EXPECT_EQ(S_OK, helper.GetShopForSuppliesXml(plain, nullptr));
    EXPECT_NE(std::string::npos, plain.find("<s:Devices/>")) << plain;

    std::string same = "old";
    // An empty referrer text is expected to give exactly what the overload without a referrer
    // gives.
    EXPECT_EQ(S_OK, helper.GetShopForSuppliesXml(L"partner", L"", same, nullptr));
    EXPECT_EQ(plain, same);

    std::string referred;
    // Both strings carry XML special characters, so the expected element shows & as &amp; and <
    // and > as &lt; and &gt;.
    EXPECT_EQ(S_OK, helper.GetShopForSuppliesXml(L"a&b", L"Tess<fold>", referred, nullptr));
    // In the root's namespace, under the prefix the printer declared.
    const std::string referrer = "<s:Referrer type=\"a&amp;b\">Tess&lt;fold&gt;</s:Referrer>";
    const std::size_t at = referred.find(referrer);
    ASSERT_NE(std::string::npos, at) << referred;
    // The root's last child.
    EXPECT_EQ(at + referrer.size(), referred.find("</s:ShopForSuppliesRequest>")) << referred;
}

TEST(ShopForSuppliesTest, FailuresLeaveNoText)
{
    CConsumableRoad road;
    CShopForSuppliesDataAdaptorHelper helper(road.cache);
    std::string xml = "old";
    EXPECT_TRUE(FAILED(helper.GetShopForSuppliesXml(xml, nullptr)));
    EXPECT_TRUE(xml.empty());

    road.Serve(kShopPath, "<p:ProductStatusDyn xmlns:p=\"{psdyn}\"/>");
    xml = "old";
    EXPECT_EQ(DM_E_WRONG_ROOT, helper.GetShopForSuppliesXml(L"t", L"r", xml, nullptr));
    EXPECT_TRUE(xml.empty());

    CShopForSuppliesDataAdaptorHelper withoutCache(nullptr);
    xml = "old";
    EXPECT_EQ(E_INVALIDARG, withoutCache.GetShopForSuppliesXml(xml, nullptr));
    EXPECT_TRUE(xml.empty());
}

}  // namespace
}  // namespace ZRDeviceModel
