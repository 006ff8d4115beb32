// The decisions a printer waits for about its consumables, their
// acknowledgement document, the cartridge anti-theft setting, and the
// internal-print pages a client may start.
#include <functional>

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/XmlDocumentSender.h"
#include "devicemodel/configadaptors/ConfigDataAdaptorHelper.h"
#include "devicemodel/configadaptors/ConsumableConfigDynDataAdaptorHelper.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace dd = ZRConfigXml::dd;

namespace {

// Resource type under which the cache fetches the document, the payloads are created, and the PUT
// URI is looked up.
constexpr const wchar_t* kConsumableConfigDyn = L"kovr:qmKovrConsumableConfigDyn";
// Values exchanged with the enable/disable mapper. When reading, only kEnabled counts as on; when
// writing, one of the two is picked from the caller's flag.
constexpr LONG kEnabled = 1, kDisabled = 2;

// Fills the supported and default actions of an available-actions element;
// `hr` is the running result of the whole read.
template <class Available>
void ReadActions(const CEnumerationMapper& actions, const Available& available, PendingConsumableAction& entry,
                 HRESULT& hr)
{
    // Every supported action is mapped and each mapping overwrites `hr`, so after the loop it
    // holds only the last one's result. A failed middle action followed by a good last one leaves
    // success. A failed last action blocks the default read below and makes the caller drop the
    // entry. Unmappable actions are simply not inserted.
    if (available.SupportedActions.exists()) {
        const auto supported = available.SupportedActions.first();
        for (auto it = supported.ConsumableStateAction.all(); !it.atEnd(); it.next()) {
            LONG action = 0;
            hr = StringToEnum(actions, it.current().GetValue(), action);
            if (SUCCEEDED(hr)) entry.SupportedActions.insert(action);
        }
    }
    // The default is read only while the running result is a success. It is stored whatever its
    // own mapping returns.
    if (SUCCEEDED(hr) && available.DefaultAction.exists()) {
        LONG action = 0;
        hr = StringToEnum(actions, available.DefaultAction.first().GetValue(), action);
        entry.DefaultAction = action;
    }
}

// A new ConsumableConfigDyn payload with its root, filled by `build`;
// S_OK without a document when the cache hands out none. The payload stays
// with the caller once it was created.
HRESULT BuildPayload(IXmlDocumentCache* cache, IXmlDocument** payload,
                     const std::function<HRESULT(const ZRConfigXml::ccdyn::CConsumableConfigDyn&)>& build)
{
    // Both pointers are required before anything is created.
    if (payload == nullptr || cache == nullptr) return E_INVALIDARG;
    try {
        const HRESULT hr = cache->CreateEmptyDocument(kConsumableConfigDyn, payload);
        // A failed creation returns its code. A success with no document returns that success code
        // with nothing built, so callers must test *payload as well as the result.
        if (FAILED(hr) || *payload == nullptr) return hr;
        auto document = IXmlDocument::GetDocument<ZRConfigXml::CZRConfigXml>(*payload);
        // Reuses a root the empty document already has, otherwise appends one, so `build` receives
        // a root either way.
        return build(document.ConsumableConfigDyn.exists() ? document.ConsumableConfigDyn.first()
                                                           : document.ConsumableConfigDyn.append());
    } catch (const std::exception& e) {
        // Any std::exception from creation, access or `build` is logged and reported as
        // E_ACCESSDENIED. Exceptions of other types are not caught here.
        ZR_LOG_NOSCOPE(ZRLogging::LOG_EXCEPTION, L"Unable to build a ConsumableConfigDyn payload: %S", e.what());
        return E_ACCESSDENIED;
    }
}

}  // namespace

HRESULT CConsumableConfigDynDataAdaptorHelper::GetPendingConsumableActions(
    std::vector<PendingConsumableAction>& actions, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetPendingConsumableActions");
    return zrLog.SetResult(ExtractDocumentData(kConsumableConfigDyn, actions, false, progress));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::GetInkSupplyInfoAndActions(
    InkSupplyInfos& infos, std::vector<PendingConsumableAction>& actions, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetInkSupplyInfoAndActions");
    // Bundles both outputs so that one fetched document serves the supplies reader and the actions
    // reader.
    SuppliesAndActions both{infos, actions};
    return zrLog.SetResult(ExtractDocumentData(kConsumableConfigDyn, both, false, progress));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::GetAntiTheftMode(bool* enabled, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetAntiTheftMode");
    // A null output pointer fails before any fetch.
    if (enabled == nullptr) return zrLog.SetResult(E_POINTER);
    AntiTheftMode mode;
    const HRESULT hr = ExtractDocumentData(kConsumableConfigDyn, mode, false, progress);
    *enabled = mode.enabled;
    return zrLog.SetResult(hr);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document,
                                                                  std::vector<PendingConsumableAction>& actions)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    // The vector is emptied first, so a call replaces earlier results rather than adding to them.
    actions.clear();
    // One running result for the whole read, deliberately not reset per
    // entry: an entry is dropped when the last mapping before its append
    // failed, even when that mapping belonged to an earlier consumable.
    HRESULT hr = S_OK;
    // The dictionary helper supplies both the walk over consumable entries and the colour mapping
    // of label codes.
    CConfigDataAdaptorHelper dictionary(m_cache.Get());
    for (auto it = dictionary.AccessConsumableInfoSequence(document); !it.atEnd(); it.next()) {
        const auto info = it.current();
        // Entries without a label code are skipped, since every action is keyed by its colour.
        if (!info.ConsumableLabelCode.exists()) continue;
        const LONG color = dictionary.MapConsumableColor(info.ConsumableLabelCode.first());
        // One consumable can yield two entries, a support-message one and a consumable-state one,
        // both with the same colour.
        if (info.SupportMessageAvailableActions.exists()) {
            PendingConsumableAction entry;
            entry.Color = color;
            entry.Kind = ConsumableActionKinds::SupportMessage;
            ReadActions(m_stateActions, info.SupportMessageAvailableActions.first(), entry, hr);
            if (SUCCEEDED(hr)) actions.push_back(std::move(entry));
        }
        if (info.ConsumableStateAvailableActions.exists() &&
            info.ConsumableStateAvailableActions.first().ConsumableState.exists()) {
            const auto available = info.ConsumableStateAvailableActions.first();
            PendingConsumableAction entry;
            entry.Color = color;
            entry.Kind = ConsumableActionKinds::ConsumableState;
            // The state is mapped before any actions are read. An unknown state text skips this
            // entry and leaves `hr` failed for what follows.
            hr = StringToEnum(m_states, available.ConsumableState.first().GetValue(), entry.ConsumableState);
            if (FAILED(hr)) continue;
            ReadActions(m_stateActions, available, entry, hr);
            if (SUCCEEDED(hr)) actions.push_back(std::move(entry));
        }
    }
    return zrLog.SetResult(hr);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, SuppliesAndActions& both)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    // Runs the supplies reader, then the actions reader, on the same document. The supplies result
    // is not kept; only the actions result is returned.
    ExtractDataFromDoc(document, both.supplies);
    return zrLog.SetResult(ExtractDataFromDoc(document, both.actions));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, AntiTheftMode& mode)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    // Starts false so that an early return below reports disabled.
    mode.enabled = false;
    CConfigDataAdaptorHelper dictionary(m_cache.Get());
    const auto root = dictionary.AccessConsumableConfigDyn(document);
    // Without ProductConsumableInfo or its AntiTheftMode the result is DM_E_ELEMENT_MISSING with
    // false.
    if (!root.ProductConsumableInfo.exists() || !root.ProductConsumableInfo.first().AntiTheftMode.exists())
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    const CEnumerationMapper modes(dd::CEnableDisableType::GetEnumerationValues(), 2);
    LONG value = 0;
    const HRESULT hr =
        StringToEnum(modes, root.ProductConsumableInfo.first().AntiTheftMode.first().GetValue(), value);
    // True only when the mapped value equals kEnabled; kDisabled or any other value gives false.
    // The mapping's own result is what is returned.
    mode.enabled = value == kEnabled;
    return zrLog.SetResult(hr);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::GetConsumableActionAcknowledgmentPayload(
    const std::vector<ConsumableActionAcknowledgment>& actions, IXmlDocument** payload)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetConsumableActionAcknowledgmentPayload");
    return zrLog.SetResult(
        BuildPayload(m_cache.Get(), payload, [&](const ZRConfigXml::ccdyn::CConsumableConfigDyn& root) {
            const CEnumerationMapper colors(dd::CConsumableLabelCodesType::GetEnumerationValues(), 27);
            HRESULT hr = S_OK;
            // Each acknowledgement becomes one ConsumableInfo only if its colour, state and
            // selected action all map. A failing one is skipped and leaves `hr` failed until a
            // later one succeeds. The state is mapped for both kinds, so a support-message
            // acknowledgement with an unmappable state is dropped too.
            for (const ConsumableActionAcknowledgment& action : actions) {
                std::wstring color, state, selected;
                hr = EnumToString(action.Color, colors, color);
                if (SUCCEEDED(hr)) hr = EnumToString(action.ConsumableState, m_states, state);
                if (SUCCEEDED(hr)) hr = EnumToString(action.SelectedAction, m_stateActions, selected);
                if (FAILED(hr)) continue;
                // The label code is written for every kind. An action whose Kind matches neither
                // branch below keeps just that element.
                const auto info = root.ConsumableInfo.append();
                info.ConsumableLabelCode.append().SetValue(color);
                if (action.Kind == ConsumableActionKinds::ConsumableState) {
                    const auto available = info.ConsumableStateAvailableActions.append();
                    available.ConsumableState.append().SetValue(state);
                    available.SelectedAction.append().SetValue(selected);
                } else if (action.Kind == ConsumableActionKinds::SupportMessage) {
                    const auto available = info.SupportMessageAvailableActions.append();
                    available.SelectedAction.append().SetValue(selected);
                    std::wstring type;
                    // The support-message type is mapped after the info and its selected action
                    // are already appended. A failure here leaves that element in the payload
                    // without a type, and its code is what the lambda returns when this is the
                    // last action.
                    hr = EnumToString(action.SupportMessageType, m_supportMessageTypes, type);
                    if (SUCCEEDED(hr)) available.SupportMessageType.append().SetValue(type);
                }
            }
            // With no acknowledgements the root stays empty and the result is S_OK.
            return hr;
        }));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ConstructATheftEnablePayload(bool enable, IXmlDocument** payload)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::ConstructATheftEnablePayload");
    return zrLog.SetResult(
        BuildPayload(m_cache.Get(), payload, [&](const ZRConfigXml::ccdyn::CConsumableConfigDyn& root) {
            // The ProductConsumableInfo is appended before the mapping, so a failed mapping still
            // leaves an empty element in the payload while the error is returned.
            const auto product = root.ProductConsumableInfo.append();
            const CEnumerationMapper modes(dd::CEnableDisableType::GetEnumerationValues(), 2);
            std::wstring text;
            const HRESULT hr = EnumToString(enable ? kEnabled : kDisabled, modes, text);
            if (SUCCEEDED(hr)) product.AntiTheftMode.append().SetValue(text);
            return hr;
        }));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::SetAntiTheftMode(ZRIOStack::IHTTPClient* client, bool enable,
                                                                ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::SetAntiTheftMode");
    CXmlDocumentRef payload;
    HRESULT hr = ConstructATheftEnablePayload(enable, &payload);
    // A failure, or a success without a document because the cache handed out none, ends here
    // without sending anything; the latter returns the success code.
    if (FAILED(hr) || !payload) return zrLog.SetResult(hr);
    CXmlDocumentSender sender;
    // Unlike PutConfigDocument, no connection time-outs are changed around this PUT.
    sender.SetNoAutoDelete(true);
    hr = sender.Initialize(client);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    std::wstring etag;
    std::wstring location;
    ZRIOStack::ResponseHeaderMap headers;
    // The target URI is the cache's URI for the ConsumableConfigDyn type. ETag, Location and
    // headers are received into locals and discarded.
    hr = sender.PutDocument(payload.get(), m_cache->ResourceUris().GetURI(kConsumableConfigDyn), etag, location,
                            headers, progress);
    return zrLog.SetResult(hr);
}

// Reads from the Kovr document set rather than the configuration one, and adds to `pages` without
// clearing it first.
HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, std::set<int>& pages)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    // Stays DM_E_ELEMENT_MISSING when the capability or its job-type support element is absent,
    // and also when the support element lists no JobType at all.
    HRESULT hr = DM_E_ELEMENT_MISSING;
    const auto kovr = IXmlDocument::GetDocument<ZRKovrXml::CZRKovrXml>(document);
    if (!kovr.InternalPrintCap.exists() || !kovr.InternalPrintCap.first().JobTypesSupport.exists())
        return zrLog.SetResult(hr);
    // The page code of each JobType text (its 1-based position among the
    // job-type literals); an unknown text adds nothing and fails the mapping.
    const CEnumerationMapper jobTypes(ZRKovrXml::ipdyn::CJobTypeType::GetEnumerationValues(), 53);
    const auto support = kovr.InternalPrintCap.first().JobTypesSupport.first();
    for (auto it = support.JobType.all(); !it.atEnd(); it.next()) {
        LONG page = 0;
        // `hr` is overwritten for each JobType, so the result is that of the last one. [unknown,
        // known] gives S_OK with one page; [known, unknown] gives E_INVALIDARG with one page.
        hr = StringToEnum(jobTypes, it.current().GetValue(), page);
        if (SUCCEEDED(hr))
            pages.insert(static_cast<int>(page));
        else
            hr = E_INVALIDARG;
    }
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
