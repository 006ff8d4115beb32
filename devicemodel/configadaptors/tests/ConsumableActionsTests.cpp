/*
 * Tests the dyn helper paths for pending consumable actions, acknowledgement payloads, anti-theft
 * mode and internal print pages. String builders assemble ConsumableInfo bodies with state or
 * support-message action lists. Pending serves such a body at kDynPath and asks a fresh helper for
 * its actions, and Payload and Count read back serialized documents. Several cases pin a shared
 * rule: the call returns the result of its last mapping.
 */
#include <gtest/gtest.h>

#include "ConsumableTestSupport.h"
#include "devicemodel/configadaptors/ConsumableConfigDynDataAdaptorHelper.h"

namespace ZRDeviceModel {
namespace {

using namespace ZRDeviceModelTest;

// Builds an element with an optional state, SupportedActions in the given order and, only when
// byDefault is non-empty, a DefaultAction; the order matters because a later mapping replaces an
// earlier failure.
std::string Actions(const char* element, const std::string& state, std::vector<std::string> actions,
                    const std::string& byDefault)
{
    std::string text = std::string("<dd:") + element + ">" + state + "<dd:SupportedActions>";
    for (const auto& a : actions) text += "<dd:ConsumableStateAction>" + a + "</dd:ConsumableStateAction>";
    text += "</dd:SupportedActions>";
    if (!byDefault.empty()) text += "<dd:DefaultAction>" + byDefault + "</dd:DefaultAction>";
    return text + "</dd:" + element + ">";
}

std::string Info(const std::string& color, const std::string& body)
{
    return "<c:ConsumableInfo><dd:ConsumableLabelCode>" + color + "</dd:ConsumableLabelCode>" + body +
           "</c:ConsumableInfo>";
}

// A support-message block has no state part, only actions and a default.
std::string Message(std::vector<std::string> actions, const std::string& byDefault)
{
    return Actions("SupportMessageAvailableActions", "", std::move(actions), byDefault);
}

// With the default left empty the block carries no DefaultAction element.
std::string State(const std::string& state, std::vector<std::string> actions, const std::string& byDefault = "")
{
    return Actions("ConsumableStateAvailableActions", "<dd:ConsumableState>" + state + "</dd:ConsumableState>",
                   std::move(actions), byDefault);
}

// A new helper per call, so each body is read from the document just served.
HRESULT Pending(CConsumableRoad& road, const std::string& body, std::vector<PendingConsumableAction>& actions)
{
    road.Serve(kDynPath, Dyn(body));
    CConsumableConfigDynDataAdaptorHelper helper(road.cache);
    return helper.GetPendingConsumableActions(actions, nullptr);
}

TEST(ConsumableActionsTest, SupportMessageThenConsumableStateEntries)
{
    CConsumableRoad road;
    std::vector<PendingConsumableAction> actions;
    EXPECT_EQ(S_OK,
              Pending(road,
                      "<c:ConsumableInfo><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum></c:ConsumableInfo>" +
                          Info("M", State("refilled", {"continue", "stop"}) +
                                        Message({"acknowledge", "continue"}, "continue")),
                      actions));
    // The first ConsumableInfo has no label code or action blocks and adds nothing. The second
    // yields its message entry, kind 2, before its state entry, kind 1, even though the XML lists
    // the state first.
    ASSERT_EQ(2u, actions.size());
    EXPECT_EQ(2, actions[0].Kind);
    EXPECT_EQ(12, actions[0].Color);
    // Message entries carry state 0; acknowledge and continue map to 1 and 4, and the default
    // continue is 4.
    EXPECT_EQ(0, actions[0].ConsumableState);
    EXPECT_EQ((std::set<std::int32_t>{1, 4}), actions[0].SupportedActions);
    EXPECT_EQ(4, actions[0].DefaultAction);
    EXPECT_EQ(1, actions[1].Kind);
    // refilled maps to 37 and continue, stop to {4, 3}; with no DefaultAction the default stays 0.
    EXPECT_EQ(37, actions[1].ConsumableState);
    EXPECT_EQ((std::set<std::int32_t>{3, 4}), actions[1].SupportedActions);
    EXPECT_EQ(0, actions[1].DefaultAction);
}

// One running result: a failed last mapping drops the entry, also when the
// mapping belonged to an earlier consumable and the entry has no actions.
TEST(ConsumableActionsTest, TheRunningResultDropsEntries)
{
    // Each mapping overwrites one running result. later fails, so later then stop ends on a
    // success and keeps one action, while stop then later ends on the failure and loses the entry.
    // An unmappable default or state fails the same way.
    const struct {
        std::string body;
        HRESULT hr;
        std::vector<std::pair<std::int32_t, std::size_t>> kindAndActionCount;
    } cases[] = {
        {Info("K", State("ok", {"later", "stop"})), S_OK, {{1, 1}}},
        {Info("K", State("ok", {"stop", "later"})), E_INVALIDARG, {}},
        {Info("K", State("ok", {"stop"}, "never")), E_INVALIDARG, {}},
        {Info("K", State("melted", {"stop"})), E_INVALIDARG, {}},
        // The second consumable's message entry maps nothing of its own: the
        // first one's failed mapping is still the running result, so it is lost.
        {Info("K", State("ok", {"later"})) + Info("C", Message({}, "")), E_INVALIDARG, {}},
        {Info("K", State("ok", {"stop"})) + Info("C", Message({}, "")), S_OK, {{1, 1}, {2, 0}}},
        {Info("K", State("ok", {"later"})) + Info("C", State("ok", {"stop"})), S_OK, {{1, 1}}},
        {Info("XX", Message({"none"}, "")), S_OK, {{2, 1}}},
    };
    for (const auto& c : cases) {
        CConsumableRoad road;
        std::vector<PendingConsumableAction> actions;
        EXPECT_EQ(c.hr, Pending(road, c.body, actions)) << c.body;
        ASSERT_EQ(c.kindAndActionCount.size(), actions.size()) << c.body;
        for (std::size_t i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(c.kindAndActionCount[i].first, actions[i].Kind) << c.body;
            EXPECT_EQ(c.kindAndActionCount[i].second, actions[i].SupportedActions.size()) << c.body;
        }
    }
    CConsumableRoad road;
    // Pre-filled with three entries to show that the E_ACCESSDENIED from an empty body also clears
    // the vector.
    std::vector<PendingConsumableAction> actions(3);
    EXPECT_EQ(E_ACCESSDENIED, Pending(road, "", actions));
    EXPECT_TRUE(actions.empty());
}

TEST(ConsumableActionsTest, SuppliesAndActionsFromOneFetch)
{
    CConsumableRoad road;
    road.Serve(kDynPath, Dyn("<c:ConsumableInfo><dd:ConsumableLabelCode>K</dd:ConsumableLabelCode>"
                             "<dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>" +
                             State("ok", {"stop"}) + "</c:ConsumableInfo>"));
    CConsumableConfigDynDataAdaptorHelper helper(road.cache);
    InkSupplyInfos infos;
    std::vector<PendingConsumableAction> actions;
    EXPECT_EQ(S_OK, helper.GetInkSupplyInfoAndActions(infos, actions, nullptr));
    EXPECT_EQ(1u, infos.Supplies.size());
    EXPECT_EQ(1u, actions.size());
    // Supplies and actions come from a single request for the dyn document.
    EXPECT_EQ(1u, road.client.CountRequests(kDynPath));
}

// Returns empty text when no payload document was produced; hr is set either way.
std::string Payload(CConsumableConfigDynDataAdaptorHelper& helper,
                    const std::vector<ConsumableActionAcknowledgment>& acks, HRESULT& hr)
{
    CXmlDocumentRef payload;
    hr = helper.GetConsumableActionAcknowledgmentPayload(acks, &payload);
    std::string text;
    if (payload) payload->Serialize(text);
    return text;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // Searching again from at + 1 also finds overlapping matches; ConsumableInfo in both tags of
    // one element counts twice.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ConsumableActionsTest, AcknowledgementPayloads)
{
    CConsumableRoad road;
    CConsumableConfigDynDataAdaptorHelper helper(road.cache);
    HRESULT hr = E_FAIL;
    // Color 7 comes out as label code K in the dd namespace, with state ok, selected action
    // continue, and the dyn schema location on the root.
    std::string text = Payload(helper, {{7, 33, 4, 1, 0}}, hr);
    EXPECT_EQ(S_OK, hr);
    EXPECT_NE(std::string::npos,
              text.find("<ConsumableLabelCode xmlns=\"" + Config("{dd}") + "\">K</ConsumableLabelCode>"))
        << text;
    EXPECT_NE(std::string::npos, text.find(">ok</ConsumableState>")) << text;
    EXPECT_NE(std::string::npos, text.find(">continue</SelectedAction>")) << text;
    EXPECT_NE(std::string::npos, text.find(Config("schemaLocation=\"{ccdyn} ConsumableConfigDyn.xsd\""))) << text;

    // This entry becomes a support message of type serviceMessageA and carries no ConsumableState.
    text = Payload(helper, {{12, 24, 1, 2, 3}}, hr);
    EXPECT_EQ(S_OK, hr);
    EXPECT_NE(std::string::npos, text.find(">serviceMessageA</SupportMessageType>")) << text;
    EXPECT_EQ(std::string::npos, text.find("ConsumableState")) << text;

    // This entry fails with E_INVALIDARG and adds no ConsumableInfo.
    text = Payload(helper, {{7, 0, 4, 2, 1}}, hr);
    EXPECT_EQ(E_INVALIDARG, hr);
    EXPECT_EQ(0u, Count(text, "ConsumableInfo")) << text;

    // A skipped entry does not stop the others; the last conversion's result stays.
    text = Payload(helper, {{7, 33, 4, 1, 0}, {28, 33, 4, 1, 0}, {2, 37, 3, 3, 0}}, hr);
    // Three entries give two ConsumableInfo elements, only one with a
    // ConsumableStateAvailableActions block; the last entry's success makes the result S_OK.
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(4u, Count(text, "ConsumableInfo")) << text;  // two elements, open and close
    EXPECT_EQ(1u, Count(text, "<ConsumableStateAvailableActions")) << text;

    // No acknowledgements still succeed, with a bare ConsumableConfigDyn root.
    text = Payload(helper, {}, hr);
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(0u, Count(text, "ConsumableInfo")) << text;
    EXPECT_NE(std::string::npos, text.find("ConsumableConfigDyn")) << text;
}

TEST(ConsumableActionsTest, AntiTheftModeReadAndWritten)
{
    const struct {
        const char* mode;
        HRESULT hr;
        bool enabled;
    } reads[] = {{"enabled", S_OK, true}, {"disabled", S_OK, false}, {"Enabled", E_INVALIDARG, false}};
    for (const auto& c : reads) {
        CConsumableRoad road;
        road.Serve(kDynPath, Dyn(std::string("<c:ProductConsumableInfo><dd:AntiTheftMode>") + c.mode +
                                 "</dd:AntiTheftMode></c:ProductConsumableInfo>"));
        CConsumableConfigDynDataAdaptorHelper helper(road.cache);
        // Starts opposite to the expectation, so each row proves the output is written, including
        // false on failure.
        bool enabled = !c.enabled;
        EXPECT_EQ(c.hr, helper.GetAntiTheftMode(&enabled, nullptr)) << c.mode;
        EXPECT_EQ(c.enabled, enabled) << c.mode;
    }
    CConsumableRoad road;
    road.Serve(kDynPath, Dyn("<c:ProductConsumableInfo/>"));
    CConsumableConfigDynDataAdaptorHelper helper(road.cache);
    bool enabled = true;
    // An empty ProductConsumableInfo reports DM_E_ELEMENT_MISSING and still writes false.
    EXPECT_EQ(DM_E_ELEMENT_MISSING, helper.GetAntiTheftMode(&enabled, nullptr));
    EXPECT_FALSE(enabled);

    // The client answers the dyn path with 204 and no body, which SetAntiTheftMode takes as
    // success.
    road.client.Script(kDynPath, {{204, "", {}}});
    for (bool enable : {true, false}) {
        road.client.requests.clear();
        // Each write sends exactly one request to kDynPath, whose body wraps the mode literal
        // inside ProductConsumableInfo.
        EXPECT_EQ(S_OK, helper.SetAntiTheftMode(&road.client, enable, nullptr));
        ASSERT_EQ(1u, road.client.requests.size());
        EXPECT_EQ(kDynPath, road.client.requests[0].uri);
        const std::string& body = road.client.requests[0].body;
        EXPECT_NE(std::string::npos, body.find(enable ? ">enabled</AntiTheftMode>" : ">disabled</AntiTheftMode>"))
            << body;
        EXPECT_NE(std::string::npos, body.find("<ProductConsumableInfo")) << body;
    }
    // A null client is refused with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, helper.SetAntiTheftMode(nullptr, true, nullptr));
}

TEST(ConsumableActionsTest, InternalPrintPagesAMappingFailureIsTheResult)
{
    ZRUtils::CRef<IXsdFactory> factory;
    factory.Assign(NewKovrXsdFactory(ResourceTypes::InternalPrintCap.Name()));
    // An unknown job type fails only as the last one mapped. coffeeBreak at the end gives
    // E_INVALIDARG but keeps pages 10 and 2 from the earlier types. Before diagnosticsPage, the
    // later success replaces it. Without JobTypesSupport the result is DM_E_ELEMENT_MISSING.
    const struct {
        std::vector<std::string> types;
        HRESULT hr;
        std::set<int> pages;
    } cases[] = {
        {{"configurationPage", "cleaningPage", "wirelessNetworkPage"}, S_OK, {10, 2, 41}},
        {{"configurationPage", "cleaningPage", "coffeeBreak"}, E_INVALIDARG, {10, 2}},
        {{"coffeeBreak", "diagnosticsPage"}, S_OK, {12}},
        {{}, DM_E_ELEMENT_MISSING, {}},
    };
    // No cache is needed: ExtractDataFromDoc works on the document passed to it.
    CConsumableConfigDynDataAdaptorHelper helper(nullptr);
    for (const auto& c : cases) {
        std::string text = "<i:InternalPrintCap xmlns:i=\"{ipcap}\" xmlns:j=\"{ipdyn}\">";
        if (!c.types.empty()) {
            text += "<i:JobTypesSupport>";
            for (const auto& t : c.types) text += "<j:JobType>" + t + "</j:JobType>";
            text += "</i:JobTypesSupport>";
        }
        text += "</i:InternalPrintCap>";
        CXmlDocumentRef document;
        ASSERT_EQ(S_OK, factory->DeserializeFromText(Kovr(text), &document));
        std::set<int> pages;
        EXPECT_EQ(c.hr, helper.ExtractDataFromDoc(document.get(), pages)) << text;
        EXPECT_EQ(c.pages, pages) << text;
    }
    CConsumableRoad road;
    road.Serve(kDynPath, Dyn(""));
    CXmlDocumentRef configuration;
    ASSERT_EQ(S_OK, road.cache->GetDocument(L"kovr:qmKovrConsumableConfigDyn", &configuration, nullptr));
    std::set<int> pages;
    // A consumable configuration document is not an InternalPrintCap, so typed access throws
    // instead of returning a code.
    EXPECT_THROW(helper.ExtractDataFromDoc(configuration.get(), pages), CXmlNotAccessibleException);
}

}  // namespace
}  // namespace ZRDeviceModel
