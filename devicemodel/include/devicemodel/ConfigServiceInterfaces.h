// The configuration service as its clients see it: the service interfaces
// and the records they fill. The update application reads a printer's
// firmware revision, firmware download identifier and status through these.
//
// Every interface is reference counted through IDisposable: an out pointer
// answered by an operation carries one reference that the caller releases.
// The configuration service adds its further GetInterface overloads and the
// other capability operations to these declarations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/utils/Disposable.h"
#include "platform/utils/Progress.h"
#include "platform/utils/SystemTime.h"

namespace ZRDeviceManager {
class IDevice;
}
namespace ZRIOStack {
class IHTTPClient;
}

namespace ZRDeviceModel {

using FunctionTypeList = std::vector<int>;

// The configuration service's id in the service registry.
constexpr int ServiceId_ConfigService = 2;

// Answers of a service request that a caller treats as transient (retry).
constexpr HRESULT ConfigError_SessionOpenFailed = MakeHResult(0x83E8E8FAu);
constexpr HRESULT ConfigError_HttpTimeout = MakeHResult(0x83E8FFFCu);
constexpr HRESULT ConfigError_DeviceNotInstalled = MakeHResult(0x83E8E8F8u);

// Status categories that count as idle.
constexpr std::int32_t StatusCategory_InPowerSave = 71;
constexpr std::int32_t StatusCategory_Ready = 130;

// The printer's identity from its product configuration. Built empty
// (Date all zero, RegionSetupCode -1); the caller owns it.
struct ProductInformation {
    std::wstring MakeAndModel;
    std::wstring ProductNumber;
    std::wstring SerialNumber;
    std::wstring ServiceID;
    std::wstring Revision;  // the installed firmware version
    ZRUtils::SystemTimeWrapper Date{};
    std::wstring UUID;
    bool PasswordSet = false;
    std::int32_t SuccessfulAttemptsRemaining = 0;
    std::int32_t FailedAttemptsRemaining = 0;
    std::int32_t RegionSetupCode = -1;
    std::wstring MakeAndModelAppend;
};

// One status record of the printer's status list.
struct DeviceStatus {
    std::int32_t StatusCategory = 0;
    std::wstring LocString;
    std::wstring Lang;
    std::wstring EnglishString;
    std::int32_t StringId = 0;
};

struct AlertDetail {
    std::int32_t Kind = 0;
    std::uint32_t MarkerColor = 0;
    std::int32_t MarkerLocationType = 0;
    std::int32_t MarkerLocationNumber = -1;
    std::int32_t OutputBin = 0;
    std::int32_t InputBin = 0;
    std::int32_t MediaType = 0;
    std::int32_t MediaSize = 0;
    std::wstring Text;
    std::int32_t DoorCoverLocation = 0;
    std::int32_t JamLocation = 0;
    std::int32_t JamClearAccessLocation = 0;
    std::int32_t UserAction = 0;
};

struct DeviceAlert {
    std::int32_t ProductStatusAlertID = 0;
    std::int32_t StringId = 0;
    std::int32_t SequenceNumber = 0;
    std::int32_t AlertPriority = 0;
    std::int32_t Severity = 0;
    std::vector<AlertDetail> AlertDetails;
    std::wstring ResourceURI;
    std::wstring ResourceType;
};

struct AlertTable {
    std::int32_t ModificationNumber = 0;
    std::vector<DeviceAlert> Alerts;
};

class IProductInfo : public virtual IDisposable {
public:
    virtual HRESULT GetProductInfo(ProductInformation& info, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT SetTimeStamp(const SYSTEMTIME& time, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetFirmwareDownloadId(std::vector<std::uint8_t>& id, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IProductInfo() = default;
};

class IProductStatusInfo : public virtual IDisposable {
public:
    // Fills both lists from the printer's status document, in its order.
    virtual HRESULT GetStatusAndAlerts(std::vector<DeviceStatus>& statuses, AlertTable& alerts,
                                       ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IProductStatusInfo() = default;
};

// What every service offers.
class IServiceModelBase : public virtual IDisposable {
public:
    virtual HRESULT Initialize(ZRDeviceManager::IDevice* device, ZRUtils::IProgress* progress,
                               FunctionTypeList functionTypes) = 0;
    virtual HRESULT OpenSession(ZRUtils::IProgress* progress, int retryPeriodMs) = 0;
    virtual HRESULT CloseSession() = 0;
    virtual HRESULT GetDevice(ZRDeviceManager::IDevice** out) = 0;
    virtual HRESULT GetHTTPClient(ZRIOStack::IHTTPClient** out) = 0;
    virtual HRESULT GetFriendlyName(std::wstring& out) = 0;
    virtual HRESULT GetFunctionTypes(FunctionTypeList& out) = 0;
    virtual HRESULT PurgeXmlFileCache() = 0;

protected:
    virtual ~IServiceModelBase() = default;
};

// The configuration service (service id 2). Interfaces it hands out stay
// usable after CloseSession.
class IConfigService : public IServiceModelBase, public virtual IDisposable {
public:
    virtual HRESULT GetInterface(IProductInfo** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IProductStatusInfo** out, ZRUtils::IProgress* progress) = 0;

protected:
    ~IConfigService() override = default;
};

}  // namespace ZRDeviceModel
