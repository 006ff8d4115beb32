// Every result code of the system's own (facility 0x3E8 with the severity
// bit: 0x83E8xxxx), each value defined here once. The layers name them
// through their own error headers (DeviceManagerErrors.h, IOErrors.h,
// DeviceModelErrors.h), which bring these names into their namespaces.
//
// Ranges: shared codes 0x83E8FFxx, device manager 0x83E8FAxx, connections
// 0x83E8F4xx, HTTP client 0x83E8F5xx, document layer and configuration
// service 0x83E8E8xx, 0x83E8ECxx and 0x83E8EExx.
#pragma once

#include "platform/WinTypes.h"

namespace ZRResult {

// ---- Shared by every layer (0x83E8FFxx) -------------------------------------
// A progress sink answered stop.
constexpr HRESULT Error_Cancelled = MakeHResult(0x83E8FFFEu);
// The job was cancelled on the printer.
constexpr HRESULT Error_CancelledOnDevice = MakeHResult(0x83E8FFFDu);
// The printer or its connection stayed busy for the whole retry period.
constexpr HRESULT Error_DeviceBusy = MakeHResult(0x83E8FFFCu);
constexpr HRESULT Error_NetworkDeviceUnreachable = MakeHResult(0x83E8FFFBu);
constexpr HRESULT Error_USBDeviceUnreachable = MakeHResult(0x83E8FFFAu);
constexpr HRESULT Error_JobNotFound = MakeHResult(0x83E8FFF9u);
// No device answered on the network.
constexpr HRESULT Error_NoNetworkDevices = MakeHResult(0x83E8FFF8u);
// While following a firmware download neither its session nor the state
// resource could be read: the same code as above.
constexpr HRESULT Error_DownloadStateUnreadable = Error_NoNetworkDevices;
// The printer does not support the capability or job asked for.
constexpr HRESULT Error_NotSupported = MakeHResult(0x83E8FFF6u);
// The program's configuration is unusable: the same code as above, which the
// user interface shows as "invalid configuration file".
constexpr HRESULT Error_InvalidConfiguration = Error_NotSupported;
// A printer-side operation did not finish in time.
constexpr HRESULT Error_OperationTimeout = MakeHResult(0x83E8FFF5u);
// The USB device has no function of the asked types installed.
constexpr HRESULT Error_DeviceNotInstalled = MakeHResult(0x83E8FFF4u);

// ---- Device manager (0x83E8FAxx) --------------------------------------------
namespace DeviceManager {
// The device exists but the configuration excludes it ("USBID" / "ModelName").
constexpr HRESULT DMError_FilteredOut = MakeHResult(0x83E8FAEFu);
// A discovery search ended without any device.
constexpr HRESULT DMError_NothingFound = MakeHResult(0x83E8FAF0u);
// The discovery search itself failed.
constexpr HRESULT DMError_DiscoveryFailed = MakeHResult(0x83E8FAF1u);
// The library is not initialised; also an unexpected exception in some calls.
constexpr HRESULT DMError_NotInitialized = MakeHResult(0x83E8FAF2u);
// A registry value or printer-data value does not exist.
constexpr HRESULT DMError_ValueNotFound = MakeHResult(0x83E8FAF3u);
// A registry value or printer-data value has another type than asked for.
constexpr HRESULT DMError_WrongValueType = MakeHResult(0x83E8FAF4u);
// Done; takes full effect only after a restart of the computer.
constexpr HRESULT DMError_RestartRequired = MakeHResult(0x83E8FAF5u);
// Missing/empty argument, index out of range, unknown object handed back,
// a device node that is no printer of interest.
constexpr HRESULT DMError_InvalidArgument = MakeHResult(0x83E8FAF7u);
// The device has functions but none of the asked type; cannot be installed.
constexpr HRESULT DMError_NotSupported = MakeHResult(0x83E8FAF8u);
// The device does not implement the asked interface.
constexpr HRESULT DMError_NoInterface = MakeHResult(0x83E8FAF9u);
// Access denied; also a printer driver still in use after every retry.
constexpr HRESULT DMError_AccessDenied = MakeHResult(0x83E8FAFAu);
// The device has no function at all / is not installed / node does not exist.
constexpr HRESULT DMError_NotPresent = MakeHResult(0x83E8FAFBu);
// Installing a device that is installed already.
constexpr HRESULT DMError_AlreadyInstalled = MakeHResult(0x83E8FAFCu);
// No device, device node, port, printer or driver matches.
constexpr HRESULT DMError_NotFound = MakeHResult(0x83E8FAFDu);
// Memory could not be allocated.
constexpr HRESULT DMError_OutOfMemory = MakeHResult(0x83E8FAFEu);
// Any other failure of the system.
constexpr HRESULT DMError_Unexpected = MakeHResult(0x83E8FAFFu);
}  // namespace DeviceManager

// ---- Connections (0x83E8F4xx) and HTTP client (0x83E8F5xx) ------------------
namespace IO {
constexpr HRESULT IOError_Fail = MakeHResult(0x83E8F4FFu);                // any other failure
constexpr HRESULT IOError_Timeout = MakeHResult(0x83E8F4FEu);             // nothing moved before the deadline
constexpr HRESULT IOError_Cancelled = MakeHResult(0x83E8F4FDu);           // the progress sink asked to stop
constexpr HRESULT IOError_Busy = MakeHResult(0x83E8F4FCu);                // USB channel held by another user
constexpr HRESULT IOError_DeviceNotAvailable = MakeHResult(0x83E8F4FBu);  // device or function unavailable
// A success: the peer reset a written stream instead of ending it, once it
// had acknowledged every byte (the end itself may not have gone out) or
// once the whole stream and its end went out with nothing left unsent,
// acknowledged or not (sent, not confirmed).
constexpr HRESULT IOResult_EndNotConfirmed = S_FALSE;

constexpr HRESULT HTTPError_Fail = MakeHResult(0x83E8F5FFu);
constexpr HRESULT HTTPError_InvalidCall = MakeHResult(0x83E8F5FEu);
constexpr HRESULT HTTPError_Timeout = MakeHResult(0x83E8F5FDu);
constexpr HRESULT HTTPError_OpenFail = MakeHResult(0x83E8F5FCu);
constexpr HRESULT HTTPError_CloseFail = MakeHResult(0x83E8F5FBu);
constexpr HRESULT HTTPError_IO_Read_Fail = MakeHResult(0x83E8F5FAu);
constexpr HRESULT HTTPError_IO_Write_Fail = MakeHResult(0x83E8F5F9u);
constexpr HRESULT HTTPError_OutOfMemory = MakeHResult(0x83E8F5F8u);
constexpr HRESULT HTTPError_NoLocation = MakeHResult(0x83E8F5F7u);   // redirect without "Location"
constexpr HRESULT HTTPError_BadLocation = MakeHResult(0x83E8F5F6u);  // "Location" or URI cannot be split
constexpr HRESULT HTTPError_ContentBufferFull = MakeHResult(0x83E8F5F5u);
constexpr HRESULT HTTPError_DeviceBusy = MakeHResult(0x83E8F5F4u);
constexpr HRESULT HTTPError_DeviceNotAvailable = MakeHResult(0x83E8F5F3u);
}  // namespace IO

// ---- Document layer and configuration service (0x83E8E8xx, ECxx, EExx) -------
namespace DeviceModel {
// The document layer.
constexpr HRESULT DM_E_TYPE_NOT_REGISTERED = MakeHResult(0x83E8E8E8u);  // resource type unknown to the cache
constexpr HRESULT DM_E_NO_FACTORY = MakeHResult(0x83E8E8E9u);           // the aggregator has no factory
constexpr HRESULT DM_E_ELEMENT_MISSING = MakeHResult(0x83E8E8EAu);      // an expected element is absent
constexpr HRESULT DM_E_DEVICE_NOT_INSTALLED = MakeHResult(0x83E8E8F8u);
constexpr HRESULT DM_E_NOT_INITIALIZED = MakeHResult(0x83E8E8F9u);
// The connection could not be opened: a session, or the device by its keys.
constexpr HRESULT DM_E_SESSION_OPEN_FAILED = MakeHResult(0x83E8E8FAu);
// The printer (or a new service object) does not offer the interface.
constexpr HRESULT DM_E_INTERFACE_UNAVAILABLE = MakeHResult(0x83E8E8FBu);
constexpr HRESULT DM_E_NOT_IN_CACHE = MakeHResult(0x83E8EEDAu);
constexpr HRESULT DM_E_WRONG_ROOT = MakeHResult(0x83E8EEDBu);
constexpr HRESULT DM_E_NO_RESOURCE_LINK = MakeHResult(0x83E8EEDDu);  // a resource node without link
constexpr HRESULT DM_E_NO_LINK_URI = MakeHResult(0x83E8EEE0u);       // a resource link without path
constexpr HRESULT DM_E_NO_RESOURCE_NODE = MakeHResult(0x83E8EEE1u);  // a resource map without nodes
constexpr HRESULT DM_E_NO_RESOURCE_MAP = MakeHResult(0x83E8EEE3u);   // the manifest has no resource map
constexpr HRESULT DM_E_SERIALIZE = MakeHResult(0x83E8EEE4u);
constexpr HRESULT DM_E_HTTP_BAD_REQUEST = MakeHResult(0x83E8EEEBu);   // 400
constexpr HRESULT DM_E_HTTP_NOT_MODIFIED = MakeHResult(0x83E8EEECu);  // 304
constexpr HRESULT DM_E_HTTP_NO_CONTENT = MakeHResult(0x83E8EEEDu);    // 204
constexpr HRESULT DM_E_NO_MANIFEST_ROOT = MakeHResult(0x83E8EEF8u);   // no Manifest root, or unreadable
constexpr HRESULT DM_E_NO_DISCOVERY_DOCUMENT = MakeHResult(0x83E8EEFCu);
constexpr HRESULT DM_E_NO_DISCOVERY_ROOT = MakeHResult(0x83E8EEFEu);
constexpr HRESULT DM_E_PARSE = MakeHResult(0x83E8EEFFu);

// The printer's jobs.
constexpr HRESULT JobError_ProcessingError = MakeHResult(0x83E8EEE8u);
constexpr HRESULT JobError_ActiveTimeout = MakeHResult(0x83E8EEE9u);  // never left Completed
constexpr HRESULT JobError_IdleTimeout = MakeHResult(0x83E8EEEAu);    // never reached Completed
constexpr HRESULT JobError_BadJobList = MakeHResult(0x83E8EEFBu);
constexpr HRESULT PrintError_TransientBusy = MakeHResult(0x83E8EECFu);  // 503 for the whole budget
constexpr HRESULT PrintError_PrinterBusy = MakeHResult(0x83E8EED0u);    // an active Print job

// Pen alignment.
constexpr HRESULT CalibrationError_ScanFailed = MakeHResult(0x83E8ECFAu);
constexpr HRESULT CalibrationError_NoSelectedPatterns = MakeHResult(0x83E8ECFBu);  // 404 on the chosen patterns
constexpr HRESULT CalibrationError_StillRequired = MakeHResult(0x83E8ECFCu);
constexpr HRESULT CalibrationError_UnexpectedState = MakeHResult(0x83E8ECFDu);
constexpr HRESULT CalibrationError_NoStateAccess = MakeHResult(0x83E8ECFEu);  // job without session state or link

// The configuration service and its registry.
constexpr HRESULT ConfigError_NoConnection = MakeHResult(0x83E8E8D6u);
constexpr HRESULT ConfigError_NoDocumentFactory = MakeHResult(0x83E8E8E3u);
constexpr HRESULT ConfigError_NoDataAdaptor = MakeHResult(0x83E8E8E4u);
constexpr HRESULT ConfigError_NoHttpClient = MakeHResult(0x83E8E8E6u);
constexpr HRESULT ConfigError_DocumentFactoryInit = MakeHResult(0x83E8E8E7u);
constexpr HRESULT ConfigError_NoDocumentCache = MakeHResult(0x83E8E8EBu);
constexpr HRESULT ConfigError_NoFileCache = MakeHResult(0x83E8E8ECu);
constexpr HRESULT ConfigError_NoFunctionType = MakeHResult(0x83E8E8FCu);
constexpr HRESULT ServiceError_NotRegistered = MakeHResult(0x83E8E8FDu);
}  // namespace DeviceModel

}  // namespace ZRResult
