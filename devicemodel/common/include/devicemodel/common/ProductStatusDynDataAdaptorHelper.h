// Reads the printer's status document into status entries and an alert
// table (enumerated values as 1-based schema positions) and builds the
// alert-acknowledgement document. Built on the caller's stack for one call.
// Every exception is caught here and turned into a result code.
#pragma once

#include <vector>

#include "devicemodel/ConfigServiceInterfaces.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

struct DeviceAlertAction {
    DeviceAlert Alert;
    LONG UserAction = 0;  // position in the user-action list
};

// Colour bits of alert marker colours and ink colours.
namespace MarkerColorBits {
constexpr std::uint32_t Black = 0x1, Blue = 0x2, BrightYellow = 0x4, Cyan = 0x8, DarkGray = 0x10, DarkMagenta = 0x20,
                        FlourescentPink = 0x40, FlourescentYellow = 0x80, GlossyBlack = 0x100, Gray = 0x200,
                        Green = 0x400, LightCyan = 0x800, LightGray = 0x1000, LightMagenta = 0x2000,
                        LightYellow = 0x4000, Magenta = 0x8000, MatteBlack = 0x10000, MediumCyan = 0x20000,
                        MediumGray = 0x40000, Orange = 0x80000, PhotoBlack = 0x100000, Red = 0x200000,
                        ReflexBlue = 0x400000, RhodamineRed = 0x800000, Transparent = 0x1000000, Violet = 0x2000000,
                        White = 0x4000000, Yellow = 0x8000000;
}
// Bits of a dd:MarkerColor literal (0 for the ones without a colour).
std::uint32_t MarkerColorToBits(const std::wstring& literal);
// The literal written for a bit set; false when none is written.
bool MarkerColorFromBits(std::uint32_t bits, std::wstring& literal);

class CProductStatusDynDataAdaptorHelper {
public:
    explicit CProductStatusDynDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CProductStatusDynDataAdaptorHelper();
    CProductStatusDynDataAdaptorHelper(const CProductStatusDynDataAdaptorHelper&) = delete;
    CProductStatusDynDataAdaptorHelper& operator=(const CProductStatusDynDataAdaptorHelper&) = delete;

    HRESULT GetStatusAndAlerts(std::vector<DeviceStatus>& statuses, AlertTable& alerts, ZRUtils::IProgress* progress);
    HRESULT GetStatus(std::vector<DeviceStatus>& statuses, ZRUtils::IProgress* progress);
    HRESULT GetAlerts(AlertTable& alerts, ZRUtils::IProgress* progress);
    HRESULT ParseStatus(std::vector<DeviceStatus>& statuses,
                        ZRXmlBinding::ElementIterator<ZRKovrXml::psdyn::CStatus> it);
    HRESULT ParseAlertTable(const ZRKovrXml::psdyn::CAlertTable& table, AlertTable& alerts);
    HRESULT GetAlertActionAcknowledgmentPayload(const std::vector<DeviceAlertAction>& actions, IXmlDocument** out);

private:
    HRESULT Read(std::vector<DeviceStatus>* statuses, AlertTable* alerts, ZRUtils::IProgress* progress);

    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    CEnumerationMapper m_statusCategory, m_alertId, m_severity, m_markerColor, m_locationType, m_outputBin,
        m_inputBin, m_mediaType, m_mediaSize, m_doorCover, m_jamLocation, m_jamClearAccess, m_userAction;
};

}  // namespace ZRDeviceModel
