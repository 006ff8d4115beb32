// Enumeration literal lists: every list of both sets against its literal
// count, and the positions that later code depends on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>

#include "TestXml.h"
#include "schemas/ZRConfigXml/ZRConfigXml.h"
#include "schemas/ZRKovrXml/ZRKovrXml.h"

using namespace ZRSchemasTest;
using Literals = std::vector<std::wstring>;

namespace {

// One row of kEnumerations: the label printed when a check fails, the accessor of a generated
// type's literal list, and the number of literals that list must hold.
struct EnumerationCase {
    const char* type;
    // A plain pointer to the type's static GetEnumerationValues. Each row calls it when the check
    // runs and compares the size of the returned list with count.
    const ZRXmlBinding::EnumerationLiterals& (*values)();
    std::size_t count;
};

// Every enumerated simple type of both sets with its number of literals.
const EnumerationCase kEnumerations[] = {
    // ZRKovrXml
    {"kovr ad:AlertDetailsCopyJobError", &ZRKovrXml::ad::CAlertDetailsCopyJobErrorType::GetEnumerationValues, 9},
    {"kovr ad:AlertDetailsDoorCoverLocation",
     &ZRKovrXml::ad::CAlertDetailsDoorCoverLocationType::GetEnumerationValues, 9},
    {"kovr ad:AlertDetailsInputBin", &ZRKovrXml::ad::CAlertDetailsInputBinType::GetEnumerationValues, 12},
    {"kovr ad:AlertDetailsJamClearAccessLocation",
     &ZRKovrXml::ad::CAlertDetailsJamClearAccessLocationType::GetEnumerationValues, 12},
    {"kovr ad:AlertDetailsJamLocation", &ZRKovrXml::ad::CAlertDetailsJamLocationType::GetEnumerationValues, 12},
    {"kovr ad:AlertDetailsMediaSize", &ZRKovrXml::ad::CAlertDetailsMediaSizeType::GetEnumerationValues, 122},
    {"kovr ad:AlertDetailsMediaType", &ZRKovrXml::ad::CAlertDetailsMediaTypeType::GetEnumerationValues, 52},
    {"kovr ad:AlertDetailsOutputBin", &ZRKovrXml::ad::CAlertDetailsOutputBinType::GetEnumerationValues, 1},
    {"kovr ad:AlertDetailsSubscriptionError",
     &ZRKovrXml::ad::CAlertDetailsSubscriptionErrorType::GetEnumerationValues, 2},
    {"kovr ad:AlertDetailsUserAction", &ZRKovrXml::ad::CAlertDetailsUserActionType::GetEnumerationValues, 6},
    {"kovr ad:ProductStatusAlertID", &ZRKovrXml::ad::CProductStatusAlertIDType::GetEnumerationValues, 164},
    {"kovr ad:Severity", &ZRKovrXml::ad::CSeverityType::GetEnumerationValues, 4},
    {"kovr anonymous jobs:JobCategory", &ZRKovrXml::jobs::CJobCategoryType::GetEnumerationValues, 9},
    {"kovr anonymous jobs:JobState", &ZRKovrXml::jobs::CJobStateType::GetEnumerationValues, 6},
    {"kovr dd:AudioVolume", &ZRKovrXml::dd::CAudioVolumeType::GetEnumerationValues, 4},
    {"kovr dd:AutoOffTime", &ZRKovrXml::dd::CAutoOffTimeType::GetEnumerationValues, 29},
    {"kovr dd:ConsumableStation", &ZRKovrXml::dd::CConsumableStationType::GetEnumerationValues, 11},
    {"kovr dd:ConsumableTypeEnum", &ZRKovrXml::dd::CConsumableTypeEnumType::GetEnumerationValues, 23},
    {"kovr dd:ControlPanelAccess", &ZRKovrXml::dd::CControlPanelAccessType::GetEnumerationValues, 5},
    {"kovr dd:DateFormat", &ZRKovrXml::dd::CDateFormatType::GetEnumerationValues, 3},
    {"kovr dd:DuplexUnit", &ZRKovrXml::dd::CDuplexUnitType::GetEnumerationValues, 2},
    {"kovr dd:EnableDisable", &ZRKovrXml::dd::CEnableDisableType::GetEnumerationValues, 2},
    {"kovr dd:EnergyUsageMode", &ZRKovrXml::dd::CEnergyUsageModeType::GetEnumerationValues, 4},
    {"kovr dd:EngineCalibrationTimer", &ZRKovrXml::dd::CEngineCalibrationTimerType::GetEnumerationValues, 6},
    {"kovr dd:FactoryDefaultToReset", &ZRKovrXml::dd::CFactoryDefaultToResetType::GetEnumerationValues, 2},
    {"kovr dd:Fax", &ZRKovrXml::dd::CFaxType::GetEnumerationValues, 2},
    {"kovr dd:ImageEdgeBinding", &ZRKovrXml::dd::CImageEdgeBindingType::GetEnumerationValues, 2},
    {"kovr dd:JobSources", &ZRKovrXml::dd::CJobSourcesType::GetEnumerationValues, 4},
    {"kovr dd:LocationTypeEnum", &ZRKovrXml::dd::CLocationTypeEnumType::GetEnumerationValues, 11},
    {"kovr dd:MarkerColor", &ZRKovrXml::dd::CMarkerColorType::GetEnumerationValues, 52},
    {"kovr dd:OnOff", &ZRKovrXml::dd::COnOffType::GetEnumerationValues, 2},
    {"kovr dd:OobePhase", &ZRKovrXml::dd::COobePhaseType::GetEnumerationValues, 23},
    {"kovr dd:OperationStatus", &ZRKovrXml::dd::COperationStatusType::GetEnumerationValues, 4},
    {"kovr dd:PasswordStatus", &ZRKovrXml::dd::CPasswordStatusType::GetEnumerationValues, 2},
    {"kovr dd:PowerOnCalibration", &ZRKovrXml::dd::CPowerOnCalibrationType::GetEnumerationValues, 6},
    {"kovr dd:PowerSaveTimeout", &ZRKovrXml::dd::CPowerSaveTimeoutType::GetEnumerationValues, 9},
    {"kovr dd:Privacy", &ZRKovrXml::dd::CPrivacyType::GetEnumerationValues, 2},
    {"kovr dd:ProductDerivativeFlavorStatus",
     &ZRKovrXml::dd::CProductDerivativeFlavorStatusType::GetEnumerationValues, 3},
    {"kovr dd:ShowIPAddress", &ZRKovrXml::dd::CShowIPAddressType::GetEnumerationValues, 2},
    {"kovr dd:SimpleCountryAndRegionName", &ZRKovrXml::dd::CSimpleCountryAndRegionNameType::GetEnumerationValues,
     244},
    {"kovr dd:TimeFormat", &ZRKovrXml::dd::CTimeFormatType::GetEnumerationValues, 2},
    {"kovr dd:TraySelectionOption", &ZRKovrXml::dd::CTraySelectionOptionType::GetEnumerationValues, 33},
    {"kovr ipdyn:JobType", &ZRKovrXml::ipdyn::CJobTypeType::GetEnumerationValues, 53},
    {"kovr kovr:access", &ZRKovrXml::kovr::CaccessType::GetEnumerationValues, 3},
    {"kovr map:Base", &ZRKovrXml::map::CBaseType::GetEnumerationValues, 2},
    {"kovr map:Verb", &ZRKovrXml::map::CVerbType::GetEnumerationValues, 4},
    {"kovr pscat:StatusCategory", &ZRKovrXml::pscat::CStatusCategoryType::GetEnumerationValues, 190},
    // ZRConfigXml
    {"config dd:AlignmentMode", &ZRConfigXml::dd::CAlignmentModeType::GetEnumerationValues, 3},
    {"config dd:ApproximatePagesRemainingSymbol",
     &ZRConfigXml::dd::CApproximatePagesRemainingSymbolType::GetEnumerationValues, 4},
    {"config dd:BrandOptions", &ZRConfigXml::dd::CBrandOptionsType::GetEnumerationValues, 7},
    {"config dd:ConfigMethod", &ZRConfigXml::dd::CConfigMethodType::GetEnumerationValues, 8},
    {"config dd:ConsumableAcceptibilitySegmentClass",
     &ZRConfigXml::dd::CConsumableAcceptibilitySegmentClassType::GetEnumerationValues, 4},
    {"config dd:ConsumableAcceptibilitySubBrand",
     &ZRConfigXml::dd::CConsumableAcceptibilitySubBrandType::GetEnumerationValues, 4},
    {"config dd:ConsumableAcceptibilityUpgradability",
     &ZRConfigXml::dd::CConsumableAcceptibilityUpgradabilityType::GetEnumerationValues, 4},
    {"config dd:ConsumableContentType", &ZRConfigXml::dd::CConsumableContentTypeType::GetEnumerationValues, 3},
    {"config dd:ConsumableKeyingDescriptor", &ZRConfigXml::dd::CConsumableKeyingDescriptorType::GetEnumerationValues,
     8},
    {"config dd:ConsumableLabelCodes", &ZRConfigXml::dd::CConsumableLabelCodesType::GetEnumerationValues, 27},
    {"config dd:ConsumableLevelMessagingStyle",
     &ZRConfigXml::dd::CConsumableLevelMessagingStyleType::GetEnumerationValues, 3},
    {"config dd:ConsumableLowUseAlgorithm", &ZRConfigXml::dd::CConsumableLowUseAlgorithmType::GetEnumerationValues,
     4},
    {"config dd:ConsumableReplaceabilityType",
     &ZRConfigXml::dd::CConsumableReplaceabilityTypeType::GetEnumerationValues, 3},
    {"config dd:ConsumableSlotDirection", &ZRConfigXml::dd::CConsumableSlotDirectionType::GetEnumerationValues, 3},
    {"config dd:ConsumableState", &ZRConfigXml::dd::CConsumableStateType::GetEnumerationValues, 51},
    {"config dd:ConsumableStateAction", &ZRConfigXml::dd::CConsumableStateActionType::GetEnumerationValues, 5},
    {"config dd:ConsumableStation", &ZRConfigXml::dd::CConsumableStationType::GetEnumerationValues, 11},
    {"config dd:ConsumableTypeEnum", &ZRConfigXml::dd::CConsumableTypeEnumType::GetEnumerationValues, 23},
    {"config dd:ConsumableUsageType", &ZRConfigXml::dd::CConsumableUsageTypeType::GetEnumerationValues, 6},
    {"config dd:DeviceConnectivityPortType", &ZRConfigXml::dd::CDeviceConnectivityPortTypeType::GetEnumerationValues,
     14},
    {"config dd:DevicePurpose", &ZRConfigXml::dd::CDevicePurposeType::GetEnumerationValues, 4},
    {"config dd:EnableDisable", &ZRConfigXml::dd::CEnableDisableType::GetEnumerationValues, 2},
    {"config dd:EnableDisableRemove", &ZRConfigXml::dd::CEnableDisableRemoveType::GetEnumerationValues, 3},
    {"config dd:HopperLifeState", &ZRConfigXml::dd::CHopperLifeStateType::GetEnumerationValues, 4},
    {"config dd:IPConfigMethod", &ZRConfigXml::dd::CIPConfigMethodType::GetEnumerationValues, 11},
    {"config dd:IPVersionSupport", &ZRConfigXml::dd::CIPVersionSupportType::GetEnumerationValues, 2},
    {"config dd:MarkerColor", &ZRConfigXml::dd::CMarkerColorType::GetEnumerationValues, 52},
    {"config dd:MeasuredQuantityState", &ZRConfigXml::dd::CMeasuredQuantityStateType::GetEnumerationValues, 10},
    {"config dd:MeasurementSource", &ZRConfigXml::dd::CMeasurementSourceType::GetEnumerationValues, 5},
    {"config dd:MediaHandlingDeviceFunctionTypes",
     &ZRConfigXml::dd::CMediaHandlingDeviceFunctionTypesType::GetEnumerationValues, 27},
    {"config dd:NetworkStatus", &ZRConfigXml::dd::CNetworkStatusType::GetEnumerationValues, 7},
    {"config dd:OnOff", &ZRConfigXml::dd::COnOffType::GetEnumerationValues, 2},
    {"config dd:PasswordEncoding", &ZRConfigXml::dd::CPasswordEncodingType::GetEnumerationValues, 3},
    {"config dd:PersistentMarkerState", &ZRConfigXml::dd::CPersistentMarkerStateType::GetEnumerationValues, 4},
    {"config dd:PortConfiguration", &ZRConfigXml::dd::CPortConfigurationType::GetEnumerationValues, 12},
    {"config dd:Rotation", &ZRConfigXml::dd::CRotationType::GetEnumerationValues, 8},
    {"config dd:Severity", &ZRConfigXml::dd::CSeverityType::GetEnumerationValues, 6},
    {"config dd:Shape", &ZRConfigXml::dd::CShapeType::GetEnumerationValues, 20},
    {"config dd:SupportMessageType", &ZRConfigXml::dd::CSupportMessageTypeType::GetEnumerationValues, 6},
    {"config dd:Unit", &ZRConfigXml::dd::CUnitType::GetEnumerationValues, 63},
    {"config dd:UpgradeStatus", &ZRConfigXml::dd::CUpgradeStatusType::GetEnumerationValues, 3},
    {"config dd:VolumeUnits", &ZRConfigXml::dd::CVolumeUnitsType::GetEnumerationValues, 8},
    {"config kovr:access", &ZRConfigXml::kovr::CaccessType::GetEnumerationValues, 3},
    {"config map:Base", &ZRConfigXml::map::CBaseType::GetEnumerationValues, 2},
    {"config cs:ConsumableSubscriptionStatus",
     &ZRConfigXml::cs::CConsumableSubscriptionStatusType::GetEnumerationValues, 10},
    {"config anonymous cal:CalibrationState", &ZRConfigXml::CCalibrationStateType::GetEnumerationValues, 7},
    {"config fwu:UpdateAction", &ZRConfigXml::fwu::CUpdateActionType::GetEnumerationValues, 3},
    {"config fwu:UpdateError", &ZRConfigXml::fwu::CUpdateErrorType::GetEnumerationValues, 11},
    {"config fwu:UpdateStatus", &ZRConfigXml::fwu::CUpdateStatusType::GetEnumerationValues, 12},
    {"config fwu:UpdateType", &ZRConfigXml::fwu::CUpdateTypeType::GetEnumerationValues, 3},
    {"config fwudyn:UpdateAction", &ZRConfigXml::fwudyn::CUpdateActionType::GetEnumerationValues, 4},
    {"config fwudyn:UpdateError", &ZRConfigXml::fwudyn::CUpdateErrorType::GetEnumerationValues, 11},
    {"config fwudyn:UpdateReason", &ZRConfigXml::fwudyn::CUpdateReasonType::GetEnumerationValues, 3},
    {"config fwudyn:UpdateStatus", &ZRConfigXml::fwudyn::CUpdateStatusType::GetEnumerationValues, 13},
    {"config fwudyn:UpdateType", &ZRConfigXml::fwudyn::CUpdateTypeType::GetEnumerationValues, 3},
    {"config nadyn:DirectPrintMode", &ZRConfigXml::nadyn::CDirectPrintModeType::GetEnumerationValues, 2},
    {"config nadyn:ProxyMode", &ZRConfigXml::nadyn::CProxyModeType::GetEnumerationValues, 2},
    {"config qn:ErrorType", &ZRConfigXml::qn::CErrorTypeType::GetEnumerationValues, 2},
    {"config qn:RegistrationState", &ZRConfigXml::qn::CRegistrationStateType::GetEnumerationValues, 4},
    {"config qn:UsageDataCollectedBy", &ZRConfigXml::qn::CUsageDataCollectedByType::GetEnumerationValues, 2},
    {"config qn:UserConsent", &ZRConfigXml::qn::CUserConsentType::GetEnumerationValues, 3},
    {"config qn:UserConsentSource", &ZRConfigXml::qn::CUserConsentSourceType::GetEnumerationValues, 5},
    {"config qn:XMPPConnectionState", &ZRConfigXml::qn::CXMPPConnectionStateType::GetEnumerationValues, 4},
    {"config io:IoMgmtResourceType", &ZRConfigXml::io::CIoMgmtResourceTypeType::GetEnumerationValues, 20},
    {"config wifi:AuthenticationMode", &ZRConfigXml::wifi::CAuthenticationModeType::GetEnumerationValues, 7},
    {"config wifi:ChannelWidth", &ZRConfigXml::wifi::CChannelWidthType::GetEnumerationValues, 2},
    {"config wifi:CommunicationMode", &ZRConfigXml::wifi::CCommunicationModeType::GetEnumerationValues, 2},
    {"config wifi:Compatibility", &ZRConfigXml::wifi::CCompatibilityType::GetEnumerationValues, 2},
    {"config wifi:EncryptionType", &ZRConfigXml::wifi::CEncryptionTypeType::GetEnumerationValues, 6},
    {"config wifi:GuardInterval", &ZRConfigXml::wifi::CGuardIntervalType::GetEnumerationValues, 3},
    {"config wifi:Locale", &ZRConfigXml::wifi::CLocaleType::GetEnumerationValues, 5},
    {"config wifi:RsnAuthorization", &ZRConfigXml::wifi::CRsnAuthorizationType::GetEnumerationValues, 3},
    {"config wifi:RsnEncryption", &ZRConfigXml::wifi::CRsnEncryptionType::GetEnumerationValues, 5},
    {"config wifi:TxBufferSize", &ZRConfigXml::wifi::CTxBufferSizeType::GetEnumerationValues, 3},
    {"config wifi:WEPBitDepth", &ZRConfigXml::wifi::CWEPBitDepthType::GetEnumerationValues, 2},
    {"config wifi:WEPKeyIndex", &ZRConfigXml::wifi::CWEPKeyIndexType::GetEnumerationValues, 5},
    {"config wifi:WMM", &ZRConfigXml::wifi::CWMMType::GetEnumerationValues, 4},
};

// 1-based, as the enumeration mapper numbers them.
const std::wstring& At(const Literals& literals, std::size_t position)
{
    // Turns the 1-based position into a vector index. at() throws std::out_of_range for a position
    // past the end, and position 0 wraps to the largest size_t and throws as well, so a wrong
    // position fails the check instead of reading outside the list.
    return literals.at(position - 1);
}

// Walks every type of a binder and returns how many have a non-empty literal list, writing the
// total of their literals into literals. Example: memberless types with 4, 0 and 2 literals give 2
// types and 6 literals.
std::size_t CountEnumerations(const ZRXmlBinding::Binder& binder, std::size_t& literals)
{
    std::size_t types = 0;
    // Reset here, so a caller can pass the same variable to successive calls without the totals of
    // different binders adding up.
    literals = 0;
    for (std::size_t i = 0; i < binder.typeCount; ++i) {
        // Wrappers share their simple type's facets: count the named and
        // anonymous simple types themselves (those without members).
        if (binder.types[i].firstMember != binder.types[i].endMember) continue;
        // Index i is narrowed to the 32-bit type index the library call takes; the list comes from
        // the binder's tables, not from a generated class.
        const std::size_t n = ZRXmlBinding::GetEnumerationValues(binder, static_cast<std::uint32_t>(i)).size();
        // A type counts once however many literals it has; a memberless type with no enumeration
        // (size 0) adds nothing to either total.
        types += n > 0 ? 1 : 0;
        literals += n;
    }
    return types;
}

}  // namespace

// Checks each row's list against its expected count, and that the rows add up to the totals of
// both sets.
TEST(Enumerations, EveryListHasItsLiteralCount)
{
    // Pins the row count, so a row added or dropped without updating the totals fails here first.
    EXPECT_EQ(std::size(kEnumerations), 124u);
    std::size_t total = 0;
    for (const EnumerationCase& c : kEnumerations) {
        // Streaming c.type names the failing row; without it the failure shows only the two sizes.
        EXPECT_EQ(c.values().size(), c.count) << c.type;
        total += c.count;
    }
    // The sum of all count fields equals 1166 + 635, the per-set literal totals that
    // TheTablesHoldNoOtherLists reads from the binders.
    EXPECT_EQ(total, 1801u);
}

// Counts enumerated simple types straight from each binder's tables. 47 + 77 = 124 rows and 1166 +
// 635 = 1801 literals, so the binders and kEnumerations are held to the same totals.
TEST(Enumerations, TheTablesHoldNoOtherLists)
{
    std::size_t literals = 0;
    EXPECT_EQ(CountEnumerations(ZRKovrXml::GetBinder(), literals), 47u);
    EXPECT_EQ(literals, 1166u);
    // Passing the same literals variable again is fine because CountEnumerations resets it.
    EXPECT_EQ(CountEnumerations(ZRConfigXml::GetBinder(), literals), 77u);
    EXPECT_EQ(literals, 635u);
}

// Positions here are 1-based through At, except where a whole list or a prefix is compared.
TEST(Enumerations, PositionsThatCallersDependOn)
{
    const Literals status = ZRKovrXml::pscat::CStatusCategoryType::GetEnumerationValues();
    // The list has 190 literals, so positions 1 and 190 pin both of its ends. The product status
    // document reads inPowerSave as enum index 70, which is position 71 here.
    EXPECT_EQ(At(status, 1), L"antiTheftEnabledSupplyDetected");
    EXPECT_EQ(At(status, 71), L"inPowerSave");
    EXPECT_EQ(At(status, 130), L"ready");
    EXPECT_EQ(At(status, 190), L"wasteMarkerCollectorFullPrompt");

    const Literals autoOff = ZRKovrXml::dd::CAutoOffTimeType::GetEnumerationValues();
    // The first three AutoOffTime literals in order; 0-based index 2 is the 5_minutes that the
    // settings payload writes.
    EXPECT_EQ(Literals(autoOff.begin(), autoOff.begin() + 3), (Literals{L"never", L"1_minute", L"5_minutes"}));
    // calibrationPage comes first; the internal print checks read cleaningPage and
    // cleaningPageLevel2 as indexes 1 and 2.
    EXPECT_EQ(At(ZRKovrXml::ipdyn::CJobTypeType::GetEnumerationValues(), 1), L"calibrationPage");

    const Literals jobState = ZRKovrXml::jobs::CJobStateType::GetEnumerationValues();
    // Compares the whole JobState list, so Processing is index 0 and Canceled is index 4, as the
    // job documents expect.
    EXPECT_EQ(jobState,
              (Literals{L"Processing", L"ProcessingError", L"Blocked", L"Suspended", L"Canceled", L"Completed"}));
    // Position 7 is the last of the seven CalibrationState literals.
    EXPECT_EQ(At(ZRConfigXml::CCalibrationStateType::GetEnumerationValues(), 7), L"CalibrationValid");
    // Verb order is fixed as Get, Post, Put, Delete.
    EXPECT_EQ(ZRKovrXml::map::CVerbType::GetEnumerationValues(), (Literals{L"Get", L"Post", L"Put", L"Delete"}));
    EXPECT_EQ(ZRConfigXml::dd::CPersistentMarkerStateType::GetEnumerationValues(),
              (Literals{L"expired", L"refilled", L"nonQM", L"unsupported"}));
}

TEST(Enumerations, LiteralsThatLookAlikeStayDistinct)
{
    // IPConfigMethod repeats notConfigured and MANUAL (at positions 1 and 6, and 2 and 7). The
    // list keeps both copies, giving the 11 literals of its row.
    const Literals ipConfig = ZRConfigXml::dd::CIPConfigMethodType::GetEnumerationValues();
    EXPECT_EQ(ipConfig, (Literals{L"notConfigured", L"MANUAL", L"BOOTP", L"DHCP", L"AUTO_IP", L"notConfigured",
                                  L"MANUAL", L"LINK_LOCAL", L"STATELESS", L"DHCPv6", L"UNKNOWN"}));

    // The lists of both sets are checked the same way; each holds 52 literals according to
    // kEnumerations.
    for (const Literals& colors : {ZRKovrXml::dd::CMarkerColorType::GetEnumerationValues(),
                                   ZRConfigXml::dd::CMarkerColorType::GetEnumerationValues()}) {
        // BlackYellow and Black+Yellow differ only by the plus sign and sit at positions 3 and 4.
        // The product status document reads Black+Yellow as enum index 3.
        EXPECT_EQ(At(colors, 3), L"BlackYellow");
        EXPECT_EQ(At(colors, 4), L"Black+Yellow");
    }
    const Literals units = ZRConfigXml::dd::CUnitType::GetEnumerationValues();
    // std::find compares exactly, so singular and plural must each be present as a separate entry.
    const auto milliliter = std::find(units.begin(), units.end(), L"milliliter");
    const auto milliliters = std::find(units.begin(), units.end(), L"milliliters");
    // ASSERT ends the check when either literal is missing, so the distinctness check only runs on
    // two real positions.
    ASSERT_NE(milliliter, units.end());
    ASSERT_NE(milliliters, units.end());
    EXPECT_NE(milliliter, milliliters);

    // The fwu and fwudyn UpdateStatus types are separate lists of 12 and 13 literals;
    // downloadPreparation occurs exactly once in the dynamic list and not at all in the other.
    const Literals web = ZRConfigXml::fwu::CUpdateStatusType::GetEnumerationValues();
    const Literals dyn = ZRConfigXml::fwudyn::CUpdateStatusType::GetEnumerationValues();
    EXPECT_EQ(std::count(dyn.begin(), dyn.end(), L"downloadPreparation"), 1);
    EXPECT_EQ(std::count(web.begin(), web.end(), L"downloadPreparation"), 0);
}

TEST(Enumerations, TypesWithoutEnumerationGiveEmptyLists)
{
    // A type with no enumeration facet returns an empty list instead of failing.
    EXPECT_TRUE(ZRKovrXml::dd::CStringType::GetEnumerationValues().empty());
    EXPECT_TRUE(ZRKovrXml::xs::CstringType::GetEnumerationValues().empty());
    // Other facets are not literals.
    EXPECT_TRUE(ZRKovrXml::dd::CUUIDType::GetEnumerationValues().empty());
}

// GetEnumIndex gives the 0-based position of the element's exact text in
// cs:ConsumableSubscriptionStatus, or -1 when nothing matches.
TEST(Enumerations, EnumIndexIsExactAndZeroBased)
{
    // Five Status elements: two valid literals, one that differs only in case, the tenth literal,
    // and an empty element.
    auto doc = ZRConfigXml::CZRConfigXml::LoadFromBinary(
        Bytes("<ConsumableSubscriptionInfo><Status>unsubscribed</Status><Status>active</Status>"
              "<Status>Unsubscribed</Status><Status>subscriptionConsumableEndOfLife</Status><Status/></"
              "ConsumableSubscriptionInfo>"));
    auto info = doc.ConsumableSubscriptionInfo.first();
    ASSERT_EQ(info.Status.count(), 5);
    EXPECT_EQ(info.Status.at(0).GetEnumIndex(), 0);
    EXPECT_EQ(info.Status.at(1).GetEnumIndex(), 1);
    // Unsubscribed differs from unsubscribed only in its first letter and gives -1, so matching is
    // case-sensitive.
    EXPECT_EQ(info.Status.at(2).GetEnumIndex(), -1);
    // Index 9 is the tenth and last of the ten literals in the list.
    EXPECT_EQ(info.Status.at(3).GetEnumIndex(), 9);
    // An empty element matches no literal and also gives -1.
    EXPECT_EQ(info.Status.at(4).GetEnumIndex(), -1);
    // Asking for a sixth Status when count() is 5 raises E_POINTER, which ComErrorOf captures from
    // the lambda, instead of returning -1.
    EXPECT_EQ(ComErrorOf([&] { info.Status.at(5).GetEnumIndex(); }), E_POINTER);
}

// Find takes the document's byte text, decodes it as UTF-8 and compares it whole against the wide
// literals, returning a 0-based position or -1.
TEST(Enumerations, LookupByDocumentTextMatchesTheWideLiteral)
{
    // Repeated literals answer with their first position; non-ASCII text
    // compares as it reads, an invalid byte as U+FFFD.
    const ZRXmlBinding::EnumerationLiterals literals(
        {L"notConfigured", L"MANUAL", L"caf\u00e9", L"notConfigured", L"\uFFFD", L"MANUAL"});
    const struct {
        const char* text;
        int position;
    } cases[] = {
        {"notConfigured", 0}, {"MANUAL", 1}, {"manual", -1}, {" MANUAL", -1}, {"MANUAL\n", -1}, {"", -1},
        {"caf\xC3\xA9", 2},   {"cafe", -1},  {"caf", -1},    {"\xFF", 4},     {"\xC3\xA9", -1},
    };
    // Traced: notConfigured and MANUAL hit positions 0 and 1, although they recur at 3 and 5. A
    // difference in case, surrounding whitespace, empty text, cafe and the prefix caf all give -1.
    // The byte pair C3 A9 completes café at 2, but on its own it gives -1. The lone byte FF
    // becomes U+FFFD and finds position 4.
    for (const auto& c : cases) EXPECT_EQ(literals.Find(c.text), c.position) << c.text;
    // The duplicates stay in the list: six entries go in and six come out.
    EXPECT_EQ(literals.size(), 6u);
    // Indexing returns the stored wide literal unchanged.
    EXPECT_EQ(literals[2], L"caf\u00e9");
}
