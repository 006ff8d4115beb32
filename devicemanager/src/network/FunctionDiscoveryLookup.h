// The Function Discovery lookups of WSD-installed printers: the property keys
// of PnP-X and a walk over the Plug-and-Play provider's function instances.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/winapi/IFunctionDiscoveryApi.h"

namespace ZRDeviceManager {

constexpr GUID kPnpxPropertySet = {0x656A3BB3, 0xECC0, 0x43FD, {0x84, 0x77, 0x4A, 0xE0, 0x40, 0x4A, 0x96, 0xCD}};
constexpr GUID kDeviceNamePropertySet = {
    0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}};
constexpr PROPERTYKEY PKEY_PNPX_GlobalIdentity = {kPnpxPropertySet, 4096};
constexpr PROPERTYKEY PKEY_PNPX_Types = {kPnpxPropertySet, 4097};
constexpr PROPERTYKEY PKEY_PNPX_SerialNumber = {kPnpxPropertySet, 12290};
constexpr PROPERTYKEY PKEY_PNPX_IpAddress = {kPnpxPropertySet, 12297};
constexpr PROPERTYKEY PKEY_Device_FriendlyName = {kDeviceNamePropertySet, 14};
constexpr wchar_t kPnpProviderCategory[] = L"Provider\\Microsoft.Base.PnP";

// The first text of a property, at most 255 characters; false when unreadable.
bool ReadTextProperty(ZRWinApi::IFunctionPropertyStore& store, const PROPERTYKEY& key, std::wstring& text);

}  // namespace ZRDeviceManager
