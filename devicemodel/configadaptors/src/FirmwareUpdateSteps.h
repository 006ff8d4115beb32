// Steps the two firmware-update helpers share: the PUT of a small document
// under time-outs of the caller's choice, the building of a one-child
// payload on an empty document, and the update check with its polling.
#pragma once

#include <string>

#include "devicemodel/ConfigDataAdaptorTypes.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"
#include "platform/logging/CLogFunction.h"
#include "platform/logging/Log.h"
#include "platform/utils/Progress.h"
#include "platform/utils/TickCountHelper.h"
#include "platform/winapi/IKernelApi.h"

namespace ZRDeviceModel::FirmwareUpdate {

// The printer's service is polled every 4 s; a check, and a download that
// shows no progress, give up after 2 min.
constexpr DWORD kPollIntervalMs = 4000;
constexpr DWORD kStateTimeoutMs = 120000;
constexpr unsigned kCheckSteps = 68;

constexpr HRESULT E_TIMED_OUT = Error_OperationTimeout;
constexpr HRESULT E_STATE_UNREADABLE = ZRResult::Error_DownloadStateUnreadable;

// The mapper of a generated enumeration type whose literals must number
// `expected`, made once.
template <class Enumeration, LONG expected>
const CEnumerationMapper& MapperOf()
{
    static const CEnumerationMapper mapper(Enumeration::GetEnumerationValues(), expected);
    return mapper;
}

// PUTs `document` to `uri` with the connection's read and write time-outs
// set to the given values where they are not 0, and puts the old ones back.
// E_UNEXPECTED without a client or connection.
HRESULT PutDocument(ZRIOStack::IHTTPClient* client, const std::wstring& uri, IXmlDocument* document,
                    DWORD readTimeoutMs, DWORD writeTimeoutMs, ZRUtils::IProgress* progress);

// An empty document of `type` from the cache whose `root` gets one child
// made by `append(root)`; handed to `out` with one reference.
// 0x83E8E8F9 without a cache, the cache's failure, E_ACCESSDENIED for no
// document or a document without that root.
template <class Root, class Append>
HRESULT BuildPayload(IXmlDocumentCache* cache, const wchar_t* type, Root root, Append append, IXmlDocument** out)
{
    *out = nullptr;
    if (cache == nullptr) return DM_E_NOT_INITIALIZED;
    CXmlDocumentRef document;
    const HRESULT hr = cache->CreateEmptyDocument(type, &document);
    if (FAILED(hr)) return hr;
    if (!document) return E_ACCESSDENIED;
    try {
        const auto config = IXmlDocument::GetDocument<ZRConfigXml::CZRConfigXml>(document.get());
        const auto& element = config.*root;
        if (!element.exists()) return E_ACCESSDENIED;
        append(element.first());
    } catch (const std::exception&) {
        return E_ACCESSDENIED;
    }
    *out = document.get();
    (*out)->AddRef();
    return S_OK;
}

// Fetches the configuration document of `type` (at `uri` when it is not
// empty) and returns `read(document)`. 0x83E8E8F9 without a cache; a failed
// fetch is logged as `fetchFailure` and returned; no document gives
// E_ACCESSDENIED, a missing element 0x83E8E8EA, a malformed value 0x83E8EEFF.
template <class Read>
HRESULT ReadDocument(ZRLogging::CLogFunction& zrLog, IXmlDocumentCache* cache, const std::wstring& type,
                     const std::wstring& uri, ZRUtils::IProgress* progress, const wchar_t* fetchFailure, Read read)
{
    if (cache == nullptr) return DM_E_NOT_INITIALIZED;
    CXmlDocumentRef document;
    const HRESULT hr = uri.empty() ? cache->GetDocument(type, &document, progress)
                                   : cache->GetDocument(type, uri, &document, progress);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"%s", fetchFailure);
        return hr;
    }
    if (!document) return E_ACCESSDENIED;
    try {
        return read(IXmlDocument::GetDocument<ZRConfigXml::CZRConfigXml>(document.get()));
    } catch (const CXmlNotAccessibleException&) {
        return DM_E_ELEMENT_MISSING;
    } catch (const std::exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while reading %s", e.what(), type.c_str());
        return DM_E_PARSE;
    }
}

// The literals of a flavour's state document.
struct StateLiterals {
    const CEnumerationMapper& status;
    const CEnumerationMapper& type;
    const CEnumerationMapper& error;
    LONG available;
    LONG failed[3];                // the statuses that carry an Error
    const wchar_t* unknownStatus;  // the line logged for a status that does not map
};

// Reads Status, and then Type (while available), Error (into `lastError`,
// while failed) and ProgressPercentage of a state element of either flavour.
// The last mapping's result; 0x83E8E8EA without Status.
template <class Root>
HRESULT ReadStateElement(ZRLogging::CLogFunction& zrLog, const Root& root, const StateLiterals& literals,
                         FWUpdateStateInfo& state, LONG& lastError)
{
    if (!root.Status.exists()) return DM_E_ELEMENT_MISSING;
    state.Status = 0;
    LONG status = 0;
    HRESULT hr = StringToEnum(literals.status, root.Status.first().GetValue(), status);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"%s", literals.unknownStatus);
        return hr;
    }
    state.Status = status;
    if (status == literals.available && root.Type.exists()) {
        LONG type = 0;
        hr = StringToEnum(literals.type, root.Type.first().GetValue(), type);
        state.Type = type;
    }
    const bool failed = status == literals.failed[0] || status == literals.failed[1] || status == literals.failed[2];
    if (failed && root.Error.exists()) hr = StringToEnum(literals.error, root.Error.first().GetValue(), lastError);
    if (root.ProgressPercentage.exists())
        state.ProgressPercentage = static_cast<std::int32_t>(root.ProgressPercentage.first().GetIntValue());
    return hr;
}

// What an update check needs of its flavour.
struct CheckStatuses {
    LONG idle;
    LONG finals[3];  // the answers that end the polling

    bool IsFinal(LONG status) const
    {
        for (LONG s : finals)
            if (s == status) return true;
        return false;
    }
};

// Asks the printer to check for an update and polls until it answers:
// read the state, reset a service that is not idle, request the check,
// then read every 4 s, stepping a 68-step aggregator around each poll,
// until a final status or 2 min. `read(state, progress)`,
// `reset(state, progress)` and `requestCheck(progress)` do the I/O.
template <class Read, class Reset, class RequestCheck>
HRESULT RunUpdateCheck(ZRLogging::CLogFunction& zrLog, FWUpdateStateInfo& state, ZRUtils::IProgress* progress,
                       bool hasClient, const CheckStatuses& statuses, Read read, Reset reset,
                       RequestCheck requestCheck)
{
    state = FWUpdateStateInfo();
    ZRUtils::CProgressAggregator steps(progress, kCheckSteps);
    if (!hasClient) return DM_E_NOT_INITIALIZED;
    HRESULT hr = read(state, &steps);
    if (FAILED(hr)) return hr;
    if (!steps.Step(0)) return DM_E_CANCELLED;
    if (state.Status != statuses.idle) {
        hr = reset(state, &steps);
        if (FAILED(hr)) return hr;
        if (!steps.Step(0)) return DM_E_CANCELLED;
    }
    hr = requestCheck(&steps);
    if (FAILED(hr)) return hr;
    if (!steps.Step(0)) return DM_E_CANCELLED;

    state.Status = 0;
    ZRUtils::CTickCountHelper timer(kStateTimeoutMs);
    while (!statuses.IsFinal(state.Status)) {
        if (!steps.Step(0)) return DM_E_CANCELLED;
        hr = read(state, &steps);
        if (FAILED(hr) || statuses.IsFinal(state.Status)) break;
        if (timer.IsPeriodElapsed()) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"The update check did not finish in time, last result 0x%08X",
                   static_cast<unsigned>(hr));
            return E_TIMED_OUT;
        }
        ZRWinApi::g_pKernelApi->Sleep(kPollIntervalMs);
        if (!steps.Step(0)) return DM_E_CANCELLED;
    }
    return hr;
}

}  // namespace ZRDeviceModel::FirmwareUpdate
