// The update run: one worker per selected printer that checks readiness,
// streams the firmware file over a raw connection and polls for the new
// firmware revision.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "AppLog.h"
#include "devicemanager/INetworkDevice.h"
#include "io/IOErrors.h"
#include "platform/utils/StringHelpers.h"
#include "platform/winapi/IComApi.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/UniqueHandle.h"
#include "tessfold/ServicePoll.h"
#include "tessfold/TessfoldMediator.h"
#include "tessfold/WaitCut.h"

ZR_LOG_SOURCE_FILE(ZRTessfold::AppLogModule)

using namespace ZRDeviceModel;

namespace ZRTessfold {

void JoinThreads(std::vector<ZRWinApi::CUniqueHandle>& threads);

namespace {

constexpr DWORD kChunkSize = 2048;
constexpr DWORD kReadinessWindowMs = 1000;
constexpr DWORD kVerifyIntervalMs = 30000;
// The install log's result of a printer that a stop kept from its transfer.
constexpr wchar_t kNotSentStopped[] = L"Not sent: stopped before its transfer";
// A whole transfer, its writes and its end, may take this many write
// time-outs, plus one for every kBoundBytesPerTimeout bytes of the file: at
// 10 s, 10 minutes and 26 KB/s, half the pace of the slowest printer that
// must get any file.
constexpr ULONGLONG kBoundTimeouts = 60;
constexpr ULONGLONG kBoundBytesPerTimeout = 256 * 1024;

struct ThreadData {
    CTessfoldMediator* mediator;
    DeviceEntry* entry;
};

// True once `now` is past `deadline` on the wrapping tick count.
bool IsPast(DWORD now, DWORD deadline)
{
    return static_cast<std::int32_t>(now - deadline) > 0;
}

// Opens a session on the printer's configuration service (one request, no
// retries); the trace lines carry the code and the serial number.
bool OpenConfigSession(ZRDeviceManager::IDevice* device, const std::vector<int>& functionTypes, const wchar_t* serial,
                       ZRUtils::IProgress& cut, CRef<IConfigService>& config)
{
    CRef<IServiceModelBase> service;
    HRESULT hr = E_UNEXPECTED;
    if (g_pConfigServiceAccess->IsRegistered()) {
        hr = g_pConfigServiceAccess->CreateServiceAccess(ServiceId_ConfigService, device, &cut, service.Out(),
                                                         functionTypes);
        if (IsTransientServiceError(hr)) ZRWinApi::g_pKernelApi->Sleep(250);
    }
    if (FAILED(hr) || !service) {
        if (SUCCEEDED(hr)) hr = E_UNEXPECTED;
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Failure in CreateServiceAccess, 0x%8x, %s", hr, serial);
        return false;
    }
    hr = QueryInterface<IConfigService>(service.Get(), config.Out());
    if (FAILED(hr)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"QueryInterface failed,  HR = 0x%08X, %s", hr, serial);
        return false;
    }
    hr = config->OpenSession(&cut, 1500);
    if (FAILED(hr)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"OpenSession failed,  HR = 0x%08X, %s", hr, serial);
        return false;
    }
    return true;
}

// What a poll reads once its session is open. Apart from the polls so that
// their results are not on the stack while the session opens, the deepest
// stretch of a worker thread.
[[gnu::noinline]] bool ReadRevision(IProductInfo& productInfo, const wchar_t* serial, ZRUtils::IProgress& cut,
                                    std::wstring& revision)
{
    ProductInformation info;
    const HRESULT hr = productInfo.GetProductInfo(info, &cut);
    if (FAILED(hr)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"ProductInfo::GetProductInfo failed,  HR = 0x%08X, %s", hr, serial);
        return false;
    }
    revision = info.Revision;
    return true;
}

[[gnu::noinline]] bool ReportsReady(IProductStatusInfo& statusInfo, const wchar_t* serial, ZRUtils::IProgress& cut)
{
    std::vector<DeviceStatus> statuses;
    AlertTable alerts;
    const HRESULT hr = statusInfo.GetStatusAndAlerts(statuses, alerts, &cut);
    if (FAILED(hr)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"GetStatusAndAlerts failed,  HR = 0x%08X, %s", hr, serial);
        return false;
    }
    return std::any_of(statuses.begin(), statuses.end(),
                       [](const DeviceStatus& status) { return IsIdle(status.StatusCategory); });
}

// The bound of a transfer of `size` bytes with the write time-out `timeoutMs`.
DWORD TransferBoundMs(ULONGLONG size, DWORD timeoutMs)
{
    const ULONGLONG ms = timeoutMs * (kBoundTimeouts + size / kBoundBytesPerTimeout);
    // The tick count wraps after 49 days; a deadline must stay within half of that.
    return static_cast<DWORD>(std::min<ULONGLONG>(ms, 0x7FFFFFFF));
}

}  // namespace

int CTessfoldMediator::Pellwright()
{
    ZR_LOG_SCOPE_INT(L"ZRTessfold::CTessfoldMediator::Pellwright");
    DeviceList selected;
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        count = m_devicesToFlash;
        for (DeviceEntry* entry : m_deviceList) {
            if (entry->selected) selected.push_back(entry);
        }
    }
    m_installLog.Log(L"User selected <Update> button\n");
    m_installLog.Log(L"Total devices to flash: %d\n", count);
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        m_outcomes.clear();
        m_updateRunning = count != 0;
    }
    if (count == 0) {
        m_colleagueObject.NotifyCloseOverallProgress();
        m_colleagueObject.NotifyUpdateFinished();
        ZR_LOG(ZRLogging::LOG_WARNING, L"No device to flash!");
        return zrLog.SetReturn(55);
    }

    // One slot per started worker, however many are selected.
    std::vector<ZRWinApi::CUniqueHandle> threads;
    for (DeviceEntry* entry : selected) {
        if (IsStopRequested()) {
            // Stopped: nothing new starts.
            FlashOutcome outcome;
            {
                std::lock_guard<std::mutex> lock(m_listLock);
                outcome = {entry->address, entry->firmwareVersion, entry->firmwareVersion,
                           "not updated (stopped before its transfer)", false};
            }
            // Untouched: it is as ready as it was, not failed.
            SetStatus(entry, DeviceStatus_Ready);
            m_installLog.Log(L"Updating %s: %s\n", outcome.address.c_str(), kNotSentStopped);
            RecordOutcome(std::move(outcome));
            continue;
        }
        auto* data = new (std::nothrow) ThreadData{this, entry};
        if (data == nullptr) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Allocate memory for thread data failed.");
            continue;
        }
        ZRWinApi::CUniqueHandle thread(
            ZRWinApi::g_pKernelApi->CreateThread(nullptr, 0, &WorkerThread, data, 0, nullptr));
        if (!thread.IsValid()) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"CreateThread failed.");
            delete data;
            // The entry is not updated: it must not stay "updating".
            SetStatus(entry, DeviceStatus_UpdateFailed);
            continue;
        }
        threads.push_back(std::move(thread));
    }
    JoinThreads(threads);
    m_installLog.Log(L"All threads ended\n");
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        m_devicesToFlash = 0;
        m_updateRunning = false;
    }
    // A stopped windowed run ends here, without the summary: its advice
    // would be wrong for printers that were stopped or got the whole file,
    // and it would wait for a click.
    if (IsStopRequested() && !m_silent) FinishStopped();
    m_colleagueObject.NotifyCloseOverallProgress();
    m_colleagueObject.NotifyUpdateFinished();
    return zrLog.SetReturn(0);
}

DWORD CTessfoldMediator::WorkerThread(LPVOID argument)
{
    std::unique_ptr<ThreadData> data(static_cast<ThreadData*>(argument));
    const HRESULT com = ZRWinApi::g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Failed in CoInitializeEx ()!");
    if (data->mediator != nullptr && data->entry != nullptr) data->mediator->WorkerRun(data->entry);
    if (SUCCEEDED(com)) ZRWinApi::g_pComApi->CoUninitialize();
    return 1;
}

void CTessfoldMediator::WorkerRun(DeviceEntry* entry)
{
    FlashOutcome outcome;
    std::wstring updateFile;
    bool verifiable = false;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        outcome.address = entry->address;
        outcome.oldVersion = outcome.newVersion = entry->firmwareVersion;
        updateFile = entry->updateFile;
        verifiable = CanBeVerified(DownloadIdCheckOn(), entry->targetFirmwareVersion, entry->firmwareVersion);
    }
    if (entry->device == nullptr) {
        // A selected entry without a printer (not found) cannot be updated;
        // it must not stay "updating" and block the closing of the window.
        SetStatus(entry, DeviceStatus_UpdateFailed);
        NotifyDeviceListChanged();
        outcome.result = "not updated (printer not found)";
        RecordOutcome(std::move(outcome));
        return;
    }
    int status = DeviceStatus_UpdateFailed;
    {
        // The printer's line goes to the log whole, never between the
        // pieces of another printer's line.
        const CInstallLog::CLineUnit line(m_installLog);
        m_installLog.Log(L"Updating %s: ", outcome.address.c_str());
        if (!verifiable) {
            // Never sent: no revision could show that the firmware arrived.
            m_installLog.Log(L"Not sent: the firmware revision read empty and no firmware version is configured\n");
            status = DeviceStatus_NotApplicable;
            outcome.result = "not updated (its firmware revision read empty, no firmware version configured)";
        } else if (!IsDeviceReady(entry) && !IsStopCutDue(ZRWinApi::g_pKernelApi->GetTickCount())) {
            m_installLog.Log(L"Sent failed: Device not ready!\n");
            outcome.result = "not updated (printer not ready)";
        } else if (IsStopRequested()) {
            // A stop lets a transfer under way end whole but starts none
            // (and cuts a readiness check still under way at its cut):
            // this printer is untouched, not failed.
            m_installLog.Log(L"%s\n", kNotSentStopped);
            outcome.result = "not updated (stopped before its transfer)";
            status = DeviceStatus_Ready;
        } else {
            const SendResult result = FlashDevice(entry->device, updateFile);
            const bool sent = result != SendResult::Failed;
            // Unconfirmed, the file is verified as any sent one: the
            // printer's version decides.
            const bool confirmed = result != SendResult::NotConfirmed;
            if (!confirmed)
                m_installLog.Log(
                    L"Sent, not confirmed: the printer reset the connection after the whole file went out, ");
            else
                m_installLog.Log(L"Sent %s, ", sent ? L"successful" : L"failed");
            const std::string sentText = confirmed ? "sent" : "sent, not confirmed";
            std::wstring revision;
            if (!sent) {
                outcome.result = "not updated (transfer failed)";
            } else if (Validate(entry, revision)) {
                status = DeviceStatus_UpdateSuccessful;
                outcome.updated = true;
                outcome.result = "updated";
            } else if (IsStopRequested()) {
                // It got the whole file and installs it without us.
                status = DeviceStatus_SendingSuccessful;
                outcome.result = sentText + ", not verified (stopped while waiting for the new version)";
            } else {
                outcome.result = sentText + ", not updated (the new version was not reported in time)";
            }
            if (!revision.empty()) outcome.newVersion = revision;
            if (status == DeviceStatus_UpdateSuccessful) {
                std::lock_guard<std::mutex> lock(m_listLock);
                entry->selected = false;
            }
            // Not a failed update: the log says what standard error says.
            if (status == DeviceStatus_SendingSuccessful)
                m_installLog.Log(L"not verified: stopped while waiting for the new version\n");
            else
                m_installLog.Log(L"Device update %s\n",
                                 status == DeviceStatus_UpdateSuccessful ? L"successful" : L"failed");
        }
    }
    SetStatus(entry, status);
    NotifyDeviceListChanged();
    RecordOutcome(std::move(outcome));
}

bool CTessfoldMediator::PollDeviceReady(DeviceEntry* entry)
{
    const wchar_t* serial = entry->serialNumber.c_str();
    CWaitCut cut(*this, L"request to the printer");
    CRef<IConfigService> config;
    if (!OpenConfigSession(entry->device, m_functionTypes, serial, cut, config)) return false;
    CRef<IProductStatusInfo> statusInfo;
    HRESULT hr = config->GetInterface(statusInfo.Out(), &cut);
    config->CloseSession();
    if (FAILED(hr)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"GetProductStatusInfo failed,  HR = 0x%08X, %s", hr, serial);
        return false;
    }
    return ReportsReady(*statusInfo.Get(), serial, cut);
}

bool CTessfoldMediator::IsDeviceReady(DeviceEntry* entry)
{
    ZR_LOG_SCOPE_BOOL(L"ZRTessfold::CTessfoldMediator::IsDeviceReady");
    if (entry == nullptr || entry->device == nullptr) return zrLog.SetReturn(false);
    const DWORD deadline = ZRWinApi::g_pKernelApi->GetTickCount() + kReadinessWindowMs;
    bool ready = false;
    DWORD now = 0;
    do {
        ready = PollDeviceReady(entry);
        now = ZRWinApi::g_pKernelApi->GetTickCount();
    } while (!IsPast(now, deadline) && !IsStopCutDue(now));
    return zrLog.SetReturn(ready);
}

CTessfoldMediator::SendResult CTessfoldMediator::FlashDevice(ZRDeviceManager::IDevice* device,
                                                             const std::wstring& path)
{
    ZR_LOG_SCOPE_BOOL(L"ZRTessfold::CTessfoldMediator::FlashDevice");
    // Traced as whether the file went: unconfirmed, it went.
    const auto answer = [&zrLog](SendResult result) {
        zrLog.SetReturn(result != SendResult::Failed);
        return result;
    };
    if (device == nullptr) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"NULL pointer in pIDevice");
        return answer(SendResult::Failed);
    }
    CRef<ZRIOStack::IDeviceConnection> connection;
    switch (device->GetConnectionType()) {
    case ZRDeviceManager::DeviceConnection_USB:
        connection.Reset(g_pFlashConnector->CreateDeviceConnection(device, std::vector<DWORD>{5}));
        break;
    case ZRDeviceManager::DeviceConnection_Network: {
        ZRDeviceManager::INetworkDevice* network = nullptr;
        if (FAILED(device->QueryNetworkDevice(&network)) || network == nullptr) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"NULL pointer in pIDevice");
            return answer(SendResult::Failed);
        }
        // An IPv6 literal is bracketed so that the port is not read as part of it.
        const std::wstring& ip = network->GetIPAddress();
        const std::wstring address = (ZRUtils::IsIPv6Literal(ip) ? L"[" + ip + L"]" : ip) + L":9100";
        connection.Reset(g_pFlashConnector->CreateDeviceConnection(device, address.c_str()));
        break;
    }
    default:
        ZR_LOG(ZRLogging::LOG_ERROR, L"pIDevice is neither usb nor network device");
        return answer(SendResult::Failed);
    }
    if (!connection) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CreateDeviceConnection failed");
        return answer(SendResult::Failed);
    }
    HRESULT hr = connection->Open(nullptr);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"IDeviceConnection::Open failed with ErrorCode = %d", hr);
        return answer(SendResult::Failed);
    }
    connection->SetOpenTimeout(500);
    const DWORD writeTimeout = FlashWriteTimeout();
    connection->SetWriteWaitInterval(1000);
    connection->SetWriteTimeout(writeTimeout);
    // What a printer says on its raw port is thrown away, and its file
    // counts as sent only once the printer has acknowledged every byte (a
    // reset after that, or once the whole file and its end went out, leaves
    // it sent but not confirmed).
    connection->SetWriteOnly();

    ZRWinApi::CUniqueHandle file(ZRWinApi::g_pKernelApi->CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CreateFile failed!");
        connection->Close();
        return answer(SendResult::Failed);
    }
    LARGE_INTEGER size{};
    const bool sized = ZRWinApi::g_pKernelApi->GetFileSizeEx(file.Get(), &size) != FALSE;
    // One bound for the writes and the end together: each alone only ends a
    // printer that took nothing for the write time-out, never one that
    // trickles.
    CWaitCut bound(*this, L"transfer",
                   TransferBoundMs(sized ? static_cast<ULONGLONG>(size.QuadPart) : 0, writeTimeout));

    std::unique_ptr<BYTE[]> buffer(new BYTE[kChunkSize]);
    ULONGLONG total = 0;
    for (;;) {
        DWORD read = 0;
        const BOOL readOk = ZRWinApi::ReadFile(file.Get(), buffer.get(), kChunkSize, &read, nullptr);
        if (read == 0) break;
        ULONG written = 0;
        hr = connection->Write(buffer.get(), read, &written, &bound);
        total += written;
        // A chunk that did not go whole ends the transfer: the printer must
        // never get a file with a gap.
        if (FAILED(hr) || written != read) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"IDeviceConnection::Write failed with ErrorCode = %d", hr);
            break;
        }
        if (!readOk) break;
    }
    const bool whole = sized && total == static_cast<ULONGLONG>(size.QuadPart);

    // The end may wait long for a slow printer: the buffer and the file go first.
    buffer.reset();
    if (!file.Close()) ZR_LOG(ZRLogging::LOG_ERROR, L"CloseHandle failed.");
    // Over the raw port the end of the stream is the end of the job: a
    // transfer cut short is reset, so the printer never takes it for a
    // whole firmware. The close of a whole one waits while the printer
    // takes the rest; a printer that stopped taking it, or reset the
    // connection with bytes unacknowledged before the whole file and its end
    // went out, is not sent the file.
    if (!whole) {
        connection->Abort();
        return answer(SendResult::Failed);
    }
    connection->SetEndProgress(&bound);
    hr = connection->Close();
    connection->SetEndProgress(nullptr);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"The printer did not take the whole file, ErrorCode = %d", hr);
        return answer(SendResult::Failed);
    }
    return answer(hr == ZRIOStack::IOResult_EndNotConfirmed ? SendResult::NotConfirmed : SendResult::Sent);
}

bool CTessfoldMediator::PollProductInfo(DeviceEntry* entry, std::wstring& revision)
{
    const wchar_t* serial = entry->serialNumber.c_str();
    CWaitCut cut(*this, L"request to the printer");
    CRef<IConfigService> config;
    if (!OpenConfigSession(entry->device, m_functionTypes, serial, cut, config)) return false;
    CRef<IProductInfo> productInfo;
    HRESULT hr = config->GetInterface(productInfo.Out(), &cut);
    config->CloseSession();
    if (FAILED(hr)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"ConfigService::GetProductInfo failed,  HR = 0x%08X, %s", hr, serial);
        return false;
    }
    return ReadRevision(*productInfo.Get(), serial, cut, revision);
}

bool CTessfoldMediator::ValidateFlashing(DeviceEntry* entry)
{
    std::wstring revision;
    return Validate(entry, revision);
}

bool CTessfoldMediator::Validate(DeviceEntry* entry, std::wstring& lastRevision)
{
    ZR_LOG_SCOPE_BOOL(L"ZRTessfold::CTessfoldMediator::ValidateFlashing");
    std::wstring target, before;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        target = entry->targetFirmwareVersion;
        before = entry->firmwareVersion;
    }
    // Without the download-identifier check and without a configured
    // version, any new non-empty revision counts as the update (a printer
    // without a revision from before is never sent anything).
    const bool anyNewRevision = !DownloadIdCheckOn() && target.empty();
    const long minutes = m_timeOut.empty() ? 0 : std::wcstol(m_timeOut.c_str(), nullptr, 10);
    const DWORD deadline = ZRWinApi::g_pKernelApi->GetTickCount() + static_cast<DWORD>(minutes) * 60000u;
    for (;;) {
        // A stop ends the wait: the firmware went whole, the printer
        // installs it without us.
        if (WaitForStop(kVerifyIntervalMs)) return zrLog.SetReturn(false);
        std::wstring revision;
        const bool polled = PollProductInfo(entry, revision);
        if (polled && !revision.empty()) lastRevision = revision;
        if (polled && !revision.empty() && (anyNewRevision ? revision != before : revision == target)) {
            std::lock_guard<std::mutex> lock(m_listLock);
            entry->firmwareVersion = revision;
            return zrLog.SetReturn(true);
        }
        if (IsPast(ZRWinApi::g_pKernelApi->GetTickCount(), deadline)) {
            m_installLog.Log(L"FW validation timeout!\n");
            return zrLog.SetReturn(false);
        }
    }
}

}  // namespace ZRTessfold
