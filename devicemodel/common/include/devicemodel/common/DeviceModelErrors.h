// Result codes of the device document layer.
#pragma once

#include "platform/WinTypes.h"

namespace ZRDeviceModel {

constexpr HRESULT DM_E_ELEMENT_MISSING = MakeHResult(0x83E8E8EAu);  // an expected element is absent
constexpr HRESULT DM_E_NOT_INITIALIZED = MakeHResult(0x83E8E8F9u);
constexpr HRESULT DM_E_TYPE_NOT_REGISTERED = MakeHResult(0x83E8E8E8u);  // resource type unknown to the cache
constexpr HRESULT DM_E_NO_FACTORY = MakeHResult(0x83E8E8E9u);           // the aggregator has no factory
constexpr HRESULT DM_E_WRONG_ROOT = MakeHResult(0x83E8EEDBu);
constexpr HRESULT DM_E_PARSE = MakeHResult(0x83E8EEFFu);
constexpr HRESULT DM_E_SERIALIZE = MakeHResult(0x83E8EEE4u);
constexpr HRESULT DM_E_NOT_IN_CACHE = MakeHResult(0x83E8EEDAu);
constexpr HRESULT DM_E_HTTP_NO_CONTENT = MakeHResult(0x83E8EEEDu);    // 204
constexpr HRESULT DM_E_HTTP_NOT_MODIFIED = MakeHResult(0x83E8EEECu);  // 304
constexpr HRESULT DM_E_HTTP_BAD_REQUEST = MakeHResult(0x83E8EEEBu);   // 400
constexpr HRESULT DM_E_SESSION_OPEN_FAILED = MakeHResult(0x83E8E8FAu);
constexpr HRESULT DM_E_SESSION_BUSY = MakeHResult(0x83E8FFFCu);
constexpr HRESULT DM_E_DEVICE_NOT_INSTALLED = MakeHResult(0x83E8E8F8u);
constexpr HRESULT DM_E_CANCELLED = MakeHResult(0x83E8FFFEu);
constexpr HRESULT DM_E_NO_DISCOVERY_ROOT = MakeHResult(0x83E8EEFEu);
constexpr HRESULT DM_E_NO_DISCOVERY_DOCUMENT = MakeHResult(0x83E8EEFCu);
constexpr HRESULT DM_E_NO_MANIFEST_ROOT = MakeHResult(0x83E8EEF8u);  // no Manifest root, or unreadable
constexpr HRESULT DM_E_NO_RESOURCE_MAP = MakeHResult(0x83E8EEE3u);   // the manifest has no resource map
constexpr HRESULT DM_E_NO_RESOURCE_NODE = MakeHResult(0x83E8EEE1u);  // a resource map without nodes
constexpr HRESULT DM_E_NO_LINK_URI = MakeHResult(0x83E8EEE0u);       // a resource link without path
constexpr HRESULT DM_E_NO_RESOURCE_LINK = MakeHResult(0x83E8EEDDu);  // a resource node without link
// A capability or device job the printer does not support.
constexpr HRESULT ConfigError_NotSupported = MakeHResult(0x83E8FFF6u);
constexpr HRESULT DM_E_INTERFACE_UNAVAILABLE = MakeHResult(0x83E8E8FBu);  // the printer does not offer the interface

// HTTP statuses of writes outside 200..206: the HTTP facility form.
constexpr HRESULT HttpStatusResult(int status)
{
    return MakeHResult(0x80190000u + static_cast<unsigned>(status));
}
constexpr bool IsHttpStatusResult(HRESULT hr)
{
    return (static_cast<unsigned>(hr) & 0xFFFF0000u) == 0x80190000u;
}
constexpr int HttpStatusOf(HRESULT hr)
{
    return static_cast<int>(static_cast<unsigned>(hr) & 0xFFFFu);
}

}  // namespace ZRDeviceModel
