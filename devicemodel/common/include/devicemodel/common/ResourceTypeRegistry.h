// The process-wide table of resource-type keys with their default paths and
// volatility, and the per-printer table of the paths a printer announced.
//
// The process-wide table is fixed after static initialisation and only read
// afterwards. The paths a printer announces are kept per printer (one
// CResourceUriTable per service instance, owned by its document cache), so
// printers queried at the same time on different threads never see each
// other's paths. A table is locked; readers get copies.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/WinTypes.h"

namespace ZRDeviceModel {

// Volatility: 0 fetched on every request, 2 kept in the on-disk cache.
constexpr LONG Volatile_Dynamic = 0;
constexpr LONG Volatile_Session = 2;

class ResourceTypeDescriptor {
public:
    // Registers the descriptor under `name` (when not empty).
    ResourceTypeDescriptor(const wchar_t* name, const wchar_t* defaultUri, LONG isVolatile);
    ResourceTypeDescriptor(const ResourceTypeDescriptor&) = delete;
    ResourceTypeDescriptor& operator=(const ResourceTypeDescriptor&) = delete;

    const wchar_t* Name() const noexcept { return m_name; }
    const wchar_t* DefaultURI() const noexcept { return m_defaultUri; }
    LONG Volatile() const noexcept { return m_volatile; }

private:
    const wchar_t* m_name;
    const wchar_t* m_defaultUri;
    LONG m_volatile;
};

// The descriptor of a key, or null (case-sensitive lookup).
const ResourceTypeDescriptor* LookupResourceType(const std::wstring& name);
// Number of registered keys.
std::size_t ResourceTypeCount();

// The paths one printer announced, by resource-type key.
class CResourceUriTable {
public:
    // Unknown keys are ignored with 0; otherwise the path replaces the previous one.
    HRESULT SetResourceURI(const std::wstring& name, const std::wstring& uri);
    // The announced path, else the key's default path, else empty.
    std::wstring GetURI(const std::wstring& name) const;

private:
    mutable std::mutex m_lock;
    std::map<const ResourceTypeDescriptor*, std::wstring> m_uris;  // only paths other than the default
};

HRESULT SetResourceURI(CResourceUriTable& table, const std::wstring& name, const std::wstring& uri);

// Turns the job URL of a Location header into its path, in place: an
// absolute URL loses scheme and authority. E_FAIL (unchanged) for an empty
// text, a text that already is a path (begins with "/"), a control character
// or an URL without path.
HRESULT GetJobUrlPath(std::wstring& url);

// Descriptors read by name elsewhere in the layer.
namespace ResourceTypes {
extern const ResourceTypeDescriptor DiscoveryTree;
extern const ResourceTypeDescriptor ProductConfigDyn;
extern const ResourceTypeDescriptor ProductConfigCap;
extern const ResourceTypeDescriptor ProductStatusDyn;
extern const ResourceTypeDescriptor ConsumableConfigDyn;
extern const ResourceTypeDescriptor InternalPrintDyn;
extern const ResourceTypeDescriptor InternalPrintCap;
extern const ResourceTypeDescriptor Jobs;
extern const ResourceTypeDescriptor Job;
}  // namespace ResourceTypes

}  // namespace ZRDeviceModel
