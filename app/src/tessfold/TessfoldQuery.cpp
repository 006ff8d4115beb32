// The per-device query: firmware revision, download identifier and status.
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "AppLog.h"
#include "platform/winapi/IComApi.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/UniqueHandle.h"
#include "tessfold/ServicePoll.h"
#include "tessfold/TessfoldMediator.h"
#include "tessfold/WaitCut.h"

ZR_LOG_SOURCE_FILE(ZRTessfold::AppLogModule)

using namespace ZRDeviceModel;

namespace ZRTessfold {

namespace {

// Handed to each query thread as its start argument. The thread owns it once CreateThread succeeds
// and frees it; a failed CreateThread leaves SpawnKovrQueries to delete it.
struct ThreadData {
    CTessfoldMediator* mediator;
    DeviceEntry* entry;
};

// Turns each byte into two uppercase hex digits, high nibble first, so the bytes {0x1A, 0xF0} give
// L"1AF0". This text is compared with the candidates listed in m_downloadIdsByVersion.
std::wstring DownloadIdText(const std::vector<std::uint8_t>& bytes)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// Waits for every thread together (no limit on their number), then closes them.
void JoinAll(std::vector<ZRWinApi::CUniqueHandle>& threads)
{
    // Only valid handles are collected for the wait; an invalid one is logged and skipped.
    std::vector<HANDLE> handles;
    for (const ZRWinApi::CUniqueHandle& thread : threads) {
        if (thread.IsValid())
            handles.push_back(thread.Get());
        else
            ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING, L"Unable to perform CloseHandle as handle is NULL!");
    }
    if (!handles.empty())
        ZRWinApi::g_pKernelApi->WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE,
                                                       INFINITE);
    // Clearing after the wait releases the handle objects only once every waited thread has ended.
    threads.clear();
}

}  // namespace

// Shared with the update run.
void JoinThreads(std::vector<ZRWinApi::CUniqueHandle>& threads)
{
    // Returns only after the thread of each valid handle has ended, and leaves the vector empty.
    JoinAll(threads);
}

void CTessfoldMediator::SpawnKovrQueries()
{
    ZR_LOG_SCOPE(L"ZRTessfold::CTessfoldMediator::SpawnKovrQueries");
    // From here a stopped silent run ends by its own road, with its report.
    m_printersReached = true;
    DeviceList entries;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        // The list is copied under the lock and walked without it. The copy holds the same
        // DeviceEntry pointers, so each thread writes into the entries the mediator keeps.
        entries = m_deviceList;
    }
    // An empty list returns before NotifyDeviceListChanged, so the UI hears nothing from this
    // call.
    if (entries.empty()) {
        ZR_LOG(ZRLogging::LOG_WARNING, L"No device to query!");
        return;
    }
    std::vector<ZRWinApi::CUniqueHandle> threads;
    for (DeviceEntry* entry : entries) {
        {
            std::lock_guard<std::mutex> lock(m_listLock);
            // Status is read under the lock because query threads write it under the same lock.
            // Printers marked not found get no thread.
            if (entry->status == DeviceStatus_NotFound) continue;
        }
        auto* data = new (std::nothrow) ThreadData{this, entry};
        if (data == nullptr) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Allocate memory for thread data failed.");
            continue;
        }
        ZRWinApi::CUniqueHandle thread(
            ZRWinApi::g_pKernelApi->CreateThread(nullptr, 0, &QueryThread, data, 0, nullptr));
        if (!thread.IsValid()) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"CreateThread failed.");
            delete data;
            continue;
        }
        threads.push_back(std::move(thread));
    }
    // Joining first means the UI is notified only once every started query has ended, whatever its
    // outcome.
    JoinAll(threads);
    NotifyDeviceListChanged();
}

DWORD CTessfoldMediator::QueryThread(LPVOID argument)
{
    // Taking ownership first frees the ThreadData on every return path.
    std::unique_ptr<ThreadData> data(static_cast<ThreadData*>(argument));
    // Each query thread enters its own single-threaded apartment. CoUninitialize runs below only
    // when this call succeeded, keeping the pair balanced.
    const HRESULT com = ZRWinApi::g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Failed in CoInitializeEx ()!");
    CTessfoldMediator* mediator = data->mediator;
    if (mediator->QueryKovr(data->entry)) {
        ZR_LOG_NOSCOPE(ZRLogging::LogInfo(4), L"KOVR query passed!");
    } else {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"KOVR query failed on %s", data->entry->serialNumber.c_str());
        // Also with the download-identifier check off: a printer that did not
        // answer is not offered for an update it could not be verified for.
        mediator->SetStatus(data->entry, DeviceStatus_NotApplicable);
        // The stop check made at the failure picks the recorded reason, so a query ended by a
        // silent run's stop is told apart from a printer that did not answer.
        mediator->NoteNotOffered(data->entry, mediator->IsStopCutDue(ZRWinApi::g_pKernelApi->GetTickCount())
                                                  ? "stopped while it was queried"
                                                  : "the printer could not be queried");
    }
    if (SUCCEEDED(com)) ZRWinApi::g_pComApi->CoUninitialize();
    // The exit code is 1 whatever the outcome; results travel through the entry and the mediator's
    // records.
    return 1;
}

bool CTessfoldMediator::QueryKovr(DeviceEntry* entry)
{
    ZR_LOG_SCOPE_BOOL(L"ZRTessfold::CTessfoldMediator::QueryKovr");
    if (entry == nullptr || entry->device == nullptr) return zrLog.SetReturn(false);
    const wchar_t* serial = entry->serialNumber.c_str();
    // Read once here and used by every branch below.
    const bool checkOn = DownloadIdCheckOn();
    if (!checkOn) {
        // Without the download-identifier check every printer gets the
        // configuration's file and version.
        std::lock_guard<std::mutex> lock(m_listLock);
        // Set before any request, so a printer that fails later still carries the configured file
        // and version.
        entry->updateFile = m_updateFile;
        entry->targetFirmwareVersion = m_firmwareVersion;
    }

    // A silent run stopped while it queries ends its requests at the stop's cut.
    CWaitCut cut(*this, L"request to the printer");
    CRef<IServiceModelBase> service;
    HRESULT hr = E_UNEXPECTED;
    // Up to three tries, sleeping 300 ms after each transient failure, the third included, so two
    // transient errors then a success cost 600 ms. An unregistered service ends the loop at once;
    // if that happens on the first try, hr stays E_UNEXPECTED.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!g_pConfigServiceAccess->IsRegistered()) break;
        hr = g_pConfigServiceAccess->CreateServiceAccess(ServiceId_ConfigService, entry->device, &cut, service.Out(),
                                                         m_functionTypes);
        if (!IsTransientServiceError(hr)) break;
        ZRWinApi::g_pKernelApi->Sleep(300);
    }
    if (FAILED(hr) || !service) {
        // A success that produced no service is turned into a failure code so the log shows an
        // error value.
        if (SUCCEEDED(hr)) hr = E_UNEXPECTED;
        service.Reset();
        ZR_LOG(ZRLogging::LOG_ERROR, L"Failure in CreateServiceAccess, 0x%8x, %s", hr, serial);
        return zrLog.SetReturn(false);
    }

    CRef<IConfigService> config;
    hr = QueryInterface<IConfigService>(service.Get(), config.Out());
    // The base reference is dropped once the config interface holds its own.
    service.Reset();
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"QueryInterface failed,  HR = 0x%08X, %s", hr, serial);
        return zrLog.SetReturn(false);
    }
    // Any failed OpenSession is retried, up to three tries with 300 ms between. With the test
    // fakes, two scripted failures still open the session and three fail the query.
    for (int attempt = 0; attempt < 3; ++attempt) {
        hr = config->OpenSession(&cut, 1500);
        if (SUCCEEDED(hr)) break;
        ZRWinApi::g_pKernelApi->Sleep(300);
    }
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"OpenSession failed,  HR = 0x%08X, %s", hr, serial);
        return zrLog.SetReturn(false);
    }

    // A product-info problem does not stop the status read below. It makes the function return
    // false, after which QueryThread sets the printer NotApplicable.
    bool failed = false;
    // Set only when the check is on and the printer's identifier text equals one listed for a
    // version. The entry then takes that version and its mapped update file, or an empty file when
    // none is mapped.
    bool matched = false;
    {
        CRef<IProductInfo> productInfo;
        hr = config->GetInterface(productInfo.Out(), &cut);
        if (FAILED(hr)) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"GetProductInfo failed,  HR = 0x%08X, %s", hr, serial);
            failed = true;
        } else {
            ProductInformation info;
            hr = productInfo->GetProductInfo(info, &cut);
            if (SUCCEEDED(hr)) {
                std::lock_guard<std::mutex> lock(m_listLock);
                entry->firmwareVersion = info.Revision;
                // Without a configured version only a new revision shows the
                // update: an empty one now leaves nothing to compare with.
                if (!CanBeVerified(checkOn, entry->targetFirmwareVersion, info.Revision)) {
                    m_installLog.Log(
                        L"%s: the firmware revision reads empty and no firmware version is configured: "
                        L"an update could not be verified, not offered\n",
                        serial);
                    m_notOfferedWhy.emplace(entry,
                                            "its firmware revision read empty, no firmware version configured");
                    failed = true;
                }
            } else {
                ZR_LOG(ZRLogging::LOG_ERROR, L"GetProductInfo failed,  HR = 0x%08X, %s", hr, serial);
                failed = true;
            }
            if (checkOn) {
                std::vector<std::uint8_t> id;
                hr = productInfo->GetFirmwareDownloadId(id, &cut);
                if (FAILED(hr)) {
                    ZR_LOG(ZRLogging::LOG_ERROR, L"GetFirmwareDowloadId failed,  HR = 0x%08X", hr);
                    failed = true;
                } else {
                    const std::wstring text = DownloadIdText(id);
                    for (const auto& [version, ids] : m_downloadIdsByVersion) {
                        for (const std::wstring& candidate : ids) {
                            if (candidate != text) continue;
                            std::lock_guard<std::mutex> lock(m_listLock);
                            entry->targetFirmwareVersion = version;
                            const auto file = m_updateFileByVersion.find(version);
                            entry->updateFile = file != m_updateFileByVersion.end() ? file->second : std::wstring();
                            matched = true;
                            break;
                        }
                    }
                }
            }
        }
    }

    CRef<IProductStatusInfo> statusInfo;
    hr = config->GetInterface(statusInfo.Out(), &cut);
    // The session is closed before the result is checked, so neither return below leaves it open.
    // The status read that follows goes through statusInfo alone.
    config->CloseSession();
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"GetProductStatusInfo failed,  HR = 0x%08X, %s", hr, serial);
        return zrLog.SetReturn(false);
    }
    std::vector<DeviceStatus> statuses;
    AlertTable alerts;
    hr = statusInfo->GetStatusAndAlerts(statuses, alerts, &cut);
    statusInfo.Reset();
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"GetStatusAndAlerts failed,  HR = 0x%08X, %s", hr, serial);
        return zrLog.SetReturn(false);
    }

    {
        std::lock_guard<std::mutex> lock(m_listLock);
        // Without a match, a firmware version that is a key of m_downloadIdsByVersion makes the
        // printer up to date. Otherwise, with the check on, it becomes NotApplicable and joins
        // m_noFolderFits. With the check off, its status comes from the status categories, as
        // after a match.
        bool categoryRule = matched;
        if (!matched) {
            if (m_downloadIdsByVersion.count(entry->firmwareVersion) != 0) entry->status = DeviceStatus_UpToDate;
            if (entry->status != DeviceStatus_UpToDate) {
                if (checkOn) {
                    entry->status = DeviceStatus_NotApplicable;
                    m_noFolderFits.insert(entry);
                } else {
                    categoryRule = true;
                }
            }
        }
        if (categoryRule) {
            // The last record decides; an empty list leaves the status.
            for (const DeviceStatus& status : statuses)
                entry->status = IsIdle(status.StatusCategory) ? DeviceStatus_Ready : DeviceStatus_Busy;
        }
    }
    return zrLog.SetReturn(!failed);
}

}  // namespace ZRTessfold
