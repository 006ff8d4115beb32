// The printer's usage document: page counts tagged with numeric PEID
// attributes, the subscription impressions, and per-consumable usage (ink
// used, cartridges seen) matched to the installed supplies. Built on the
// caller's stack for one call; no exception leaves it. Numbers are read
// independently of the process locale.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "devicemodel/ConfigDataAdaptorTypes.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "platform/utils/Ref.h"

struct _xmlNode;

namespace ZRDeviceModel {

// One consumable of the usage document.
struct InkUsageEntry {
    std::uint32_t MarkerColor = 0;  // MarkerColorBits, never 0 in a stored entry
    std::int32_t Color = 0;         // the same colour as a dd:ConsumableLabelCodes position
    std::wstring ColorText;
    double MarkingAgentUsed = -1.0;  // milliliters; -1 when absent
    std::int32_t ConsumableType = 0;
    std::int32_t CumulativeCount = 0;
};

// Colour bits of a dd:ConsumableLabelCodes position (0 for codes without a colour).
std::uint32_t MapInkSupplyColorToMarkerColor(LONG labelCode);
// The label code whose bits are exactly `bits`; 27 ("unknown") otherwise.
LONG MapMarkerColorToInkSupplyColor(std::uint32_t bits);

class CProductUsageDynDataAdaptorHelper_Config {
public:
    // Takes a reference on the cache (may be null: the reads then answer 0
    // with their outputs untouched).
    explicit CProductUsageDynDataAdaptorHelper_Config(IXmlDocumentCache* cache);
    ~CProductUsageDynDataAdaptorHelper_Config();
    CProductUsageDynDataAdaptorHelper_Config(const CProductUsageDynDataAdaptorHelper_Config&) = delete;
    CProductUsageDynDataAdaptorHelper_Config& operator=(const CProductUsageDynDataAdaptorHelper_Config&) = delete;

    // The value tagged PEID 5000 (-1 before the read, 0 when none carries it).
    HRESULT GatherPageCount(LONGLONG& pageCount, ZRUtils::IProgress* progress);
    // The subscription impressions and the value tagged PEID 5082.
    HRESULT GatherSubscriptionPageCountAndPPPCOunt(LONGLONG& subscriptionPageCount, LONG& pppCount,
                                                   ZRUtils::IProgress* progress);
    HRESULT GatherInkUsageInformation(std::vector<InkUsageEntry>& entries, ZRUtils::IProgress* progress);
    // Sets each matching supply's ink used for its colour.
    HRESULT GetCumulativeInkUsage(std::vector<InkSupplyInfo>& supplies, ZRUtils::IProgress* progress);
    HRESULT GetCartridgeCounts(std::vector<CartridgeCountEntry>& counts, ZRUtils::IProgress* progress);

    HRESULT ExtractMarkerColor(const std::wstring& text, std::uint32_t& bits);
    // dd:ValueFloat converted to milliliters by dd:Unit.
    template <class ValueWithUnit>
    HRESULT ProcessValueAndUnit(const ValueWithUnit& element, double& value);
    // PEID -> value of the first text in document order carrying it.
    HRESULT ScanForConformingPEIDAttributes(const _xmlNode* node, std::map<LONG, LONG>& values);
    HRESULT CorrelateInkUsageToConsumables(std::vector<InkSupplyInfo>& supplies,
                                           const std::vector<InkUsageEntry>& entries);

private:
    // Fetches the usage document and runs `read` on its root; see the .cpp.
    template <class Read>
    HRESULT ReadUsage(ZRUtils::IProgress* progress, Read read);

    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    CEnumerationMapper m_volumeUnits;
    CEnumerationMapper m_markerColors;
    CEnumerationMapper m_labelCodes;
};

}  // namespace ZRDeviceModel
