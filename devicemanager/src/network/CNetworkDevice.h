// A printer reached over the network: identity, network identity, search
// options and device functions at its address. Its state is kept between
// runs in a record file (see NetworkRecordFolder.h); a device is installed
// while that file exists. Used by one thread at a time (a search it started
// calls it from the discovery event thread while the starter waits).
#pragma once

#include <array>
#include <atomic>
#include <string>

#include "devicemanager/IDeviceDiscoveryCallback.h"
#include "devicemanager/INetworkDevice.h"
#include "devices/CDeviceT.h"
#include "discovery/IDiscoveredDevice.h"
#include "network/CFunctionDiscoveryNotificationWrapper.h"
#include "platform/logging/CLogFunction.h"
#include "platform/utils/IniFile.h"
#include "platform/utils/Progress.h"
#include "platform/winapi/ISetupApi.h"
#include "platform/winapi/UniqueHandle.h"
#include "pnp/CDevNode.h"

namespace ZRDeviceManager {

class CNetworkDevice : public CDeviceT<INetworkDevice>, public CFunctionDiscoveryNotificationWrapper {
public:
    // Creates (or opens) the four named events of the WSD install outcome.
    CNetworkDevice();
    // Closes the events.
    ~CNetworkDevice() override;
    CNetworkDevice(const CNetworkDevice&) = delete;
    CNetworkDevice& operator=(const CNetworkDevice&) = delete;

    // By record key (serial number) or spooler port name; falls back to a
    // search by the port's address. `onlineOnly` is ignored.
    HRESULT Init(const wchar_t* identifier, ZRUtils::IProgress* progress, bool onlineOnly) override;
    void Reset() override;
    // Copies identity and network identity and recreates the functions at the
    // address; the device becomes online. Always 0.
    virtual HRESULT Init(const CNetworkDevice& other);
    // From a discovery answer: the record file of its serial number, or the
    // answer itself when there is no readable record (or no records folder).
    virtual HRESULT Init(ZRDiscovery::IDiscoveredDevice* device, ZRUtils::IProgress* progress);
    // An empty path, with a device, is a device without a record.
    virtual HRESULT InitFromFile(const std::wstring& path, ZRDiscovery::IDiscoveredDevice* device,
                                 ZRUtils::IProgress* progress);
    virtual void SetOnline(bool online) { m_online = online; }
    virtual HRESULT InitModelName(const wchar_t* modelName);
    virtual bool IsWsdInstall() const { return m_wsdInstall; }
    virtual void SetForceSearchByAddress(bool force) { m_forceSearchByAddress = force; }
    virtual HRESULT CreateDefaultFunctions();

    // IDevice
    bool IsInstalled() const override;
    bool IsOnline() const override { return m_online; }
    DWORD GetConnectionType() const override { return DeviceConnection_Network; }
    HRESULT QueryNetworkDevice(INetworkDevice** out) override;
    HRESULT QueryUSBDevice(IUSBDevice** out) override { return out ? DMError_NoInterface : DMError_InvalidArgument; }
    HRESULT Refresh(ZRUtils::IProgress* progress) override;
    // Installs the printer in the system (NetworkDeviceInstall.cpp): the
    // record first, then per function a root node with a print queue, a fax
    // queue or a scanner, and the web server's port. A failure is rolled back
    // by a forced Uninstall. A serial number that is not a safe name (see
    // install/SafeNames.h) is refused with DMError_InvalidArgument.
    HRESULT Install(ZRUtils::IProgress* progress) override;
    // Removes what Install made (fax, print, scan, configuration) and then the
    // record; `flags` non-zero forces: single failures are passed over.
    HRESULT Uninstall(ZRUtils::IProgress* progress, DWORD flags) override;
    bool IsWSD() const override { return false; }

    // INetworkDevice
    const std::wstring& GetIPAddress() const override { return m_ipAddress; }
    const std::wstring& GetHostName() const override { return m_hostName; }
    const std::wstring& GetGUID() const override { return m_guid; }
    const std::wstring& GetMAC() const override { return m_mac; }
    DWORD GetNetworkType() const override { return m_networkType; }
    HRESULT SetIPAddress(const wchar_t* address) override;
    HRESULT SetHostName(const wchar_t* hostName) override;
    void SetMulticastEnabled(bool enabled) override;
    bool GetMulticastEnabled() const override { return m_multicastEnabled; }
    void SetDefaultToSearchByIP(bool byIp) override { m_defaultToSearchByIP = byIp; }
    bool GetDefaultToSearchByIP() const override { return m_defaultToSearchByIP; }
    void SetRediscoveryEnabled(bool enabled) override { m_rediscoveryEnabled = enabled; }
    bool GetRediscoveryEnabled() const override { return m_rediscoveryEnabled; }

    bool GetOffSubNet() const { return m_offSubNet; }
    bool GetForceSearchByAddress() const { return m_forceSearchByAddress; }
    std::wstring GetRecordPath() const { return m_recordFile.GetFilePath(); }

    // Forwards a search's progress to a progress sink (Refresh).
    class CDeviceDiscoveryProgress : public IDeviceDiscoveryCallback {
    public:
        explicit CDeviceDiscoveryProgress(ZRUtils::IProgress* progress) : m_progress(progress) {}
        void OnAddDevice(IDevice* device) override;
        void OnRemoveDevice(IDevice* device) override;
        void OnSearchComplete() override;
        void OnSearchFailed(HRESULT result) override;
        bool OnSearchProgress(double percent, DWORD code, ...) override;

    private:
        ZRUtils::IProgress* m_progress;
    };

    // Finishes the rollback of an install that its record says could not
    // finish it (the spooler did not answer); S_FALSE when there is none.
    HRESULT FinishRollback();

    // Installation steps (NetworkDeviceInstall.cpp).
    using ParamStep = HRESULT (CNetworkDevice::*)(HDEVINFO set, PSP_DEVINFO_DATA element);
    // The model name without a leading "QM " word, blanks as "_", reduced to
    // a safe name.
    std::wstring GetBaseName() const;
    HRESULT InstallPrint(const std::wstring& baseName, ZRUtils::CProgressAggregator& steps);
    HRESULT InstallScan(const std::wstring& baseName, ZRUtils::CProgressAggregator& steps);
    HRESULT InstallFax(const std::wstring& baseName, ZRUtils::CProgressAggregator& steps);
    HRESULT InstallConfig(const std::wstring& baseName, ZRUtils::CProgressAggregator& steps);
    virtual HRESULT UninstallPrint(ZRUtils::CProgressAggregator& steps, bool force);
    virtual HRESULT UninstallScan(ZRUtils::CProgressAggregator& steps, bool force);
    HRESULT UninstallFax(ZRUtils::CProgressAggregator& steps, bool force);
    // The print and fax steps: the function's jobs, node, driver and port.
    HRESULT UninstallQueue(ZRLogging::CLogFunction& zrLog, DWORD type, ZRUtils::CProgressAggregator& steps,
                           bool force);
    HRESULT UninstallConfig(ZRUtils::CProgressAggregator& steps, bool force);
    // Makes a root node and installs it; its instance ID goes to `section` of
    // the record before the node is stored.
    HRESULT InstallService(const GUID* classGuid, const wchar_t* className, const std::wstring& hardwareId,
                           const wchar_t* section, ParamStep step, std::wstring& instanceId,
                           ZRUtils::IProgress* progress);
    HRESULT UninstallService(const std::wstring& instanceId, ZRUtils::IProgress* progress);
    HRESULT CreatePrinterPort(const std::wstring& portName, bool local);
    HRESULT DeletePrinterPort(const std::wstring& portName, bool local);
    // Deletes the ports an install names after the printer that are still
    // listed, whether or not a function knows them: fails when one stays
    // for want of the records' lock (or, unless forced, for any reason).
    HRESULT DeleteNamedPorts(bool force);
    // The port of the maker's monitor that a recorded fax port name stands
    // for; empty when the fax has none of its own.
    std::wstring FaxPortOf(const std::wstring& recorded) const;
    HRESULT SetPrinterParams(HDEVINFO set, PSP_DEVINFO_DATA element);
    HRESULT SetFaxParams(HDEVINFO set, PSP_DEVINFO_DATA element);
    HRESULT SetScannerParams(HDEVINFO set, PSP_DEVINFO_DATA element);
    HRESULT SetPrinterContainerID(const std::wstring& printerName);
    // Removes the WSD stack's association of the printer, else its WSD queue.
    HRESULT UninstallWSDPrint(bool force);

    // WSD printers (NetworkDeviceWsd.cpp). DoWsdInstall associates the
    // printer of a function instance and waits (at most 299 pauses of 1 s on
    // the kernel facade's clock) for its queue to report its device node;
    // exactly one of the events "FDOperationSuccess", "FDOperationTimedOut",
    // "FDOperationCancelled" and "FDUnknownErrorEvent" is set at the end.
    bool DoWsdInstall(ZRWinApi::IFunctionInstance* instance);
    bool IsWsdPrinterReady();
    // The sink DoWsdInstall asks (Update(0)) after every pause; false cancels.
    void SetInstallProgress(ZRUtils::IProgress* progress) { m_installProgress = progress; }
    const std::wstring& GetWsdPrinterName() const { return m_wsdPrinterName; }

    // The notification sink; reference counting never deletes the device.
    HRESULT QueryInterface(const GUID& iid, void** out) override;
    ULONG AddRef() override { return static_cast<ULONG>(++m_refCount); }
    ULONG Release() override { return static_cast<ULONG>(--m_refCount); }
    HRESULT OnUpdate(DWORD action, ULONGLONG queryContext, ZRWinApi::IFunctionInstance* instance) override;
    HRESULT OnError(HRESULT hr, ULONGLONG queryContext, const wchar_t* provider) override;
    HRESULT OnEvent(DWORD eventId, ULONGLONG queryContext, const wchar_t* provider) override;

    const std::wstring& GetPrinterInstanceId() const { return m_printerInstanceId; }
    const std::wstring& GetPrinterPortName() const { return m_printerPortName; }
    const std::wstring& GetFaxInstanceId() const { return m_faxInstanceId; }
    const std::wstring& GetFaxPortName() const { return m_faxPortName; }
    const std::wstring& GetScannerInstanceId() const { return m_scannerInstanceId; }
    const std::wstring& GetConfigPortNumber() const { return m_configPortNumber; }

protected:
    // The record file (NetworkDeviceRecord.cpp).
    bool LoadDeviceInfo();
    bool SaveDeviceInfo();
    bool LoadPrinterInfo();
    bool LoadFaxInfo();
    bool LoadScannerInfo();
    bool LoadConfigInfo();
    bool SavePrinterInfo();

protected:
    // Texts a printer reports, without line breaks: in the record a break would
    // end the value and start a key of the printer's choosing, in the log a
    // line of its choosing.
    static std::wstring OneLine(std::wstring text);
    void RemoveFunction(DWORD type);
    // Creates the function when missing and sets its texts.
    void SetFunction(DWORD type, const std::wstring& friendlyName, const std::wstring& driverName,
                     const std::wstring& address);
    // A print or fax queue's section: its device node, and whether that node
    // still belongs to this printer.
    bool LoadQueueInfo(const wchar_t* section, DWORD type, std::wstring& instanceId, std::wstring& portName,
                       bool (CNetworkDevice::*belongs)(const CDevNode&) const);
    bool PrinterNodeBelongs(const CDevNode& node) const;
    // A node that this printer's unfinished install recorded: its own unless
    // another printer's record names it (the install was cut short before it
    // stored the node, whose number then went to another).
    bool NodeOfUnfinishedInstall(const CDevNode& node, const std::wstring& instanceId) const;
    // The driver removal of the print and fax uninstall steps.
    HRESULT UninstallDriver(const std::wstring& driverName, bool force, bool& restart);
    HRESULT SetQueuePort(HDEVINFO set, PSP_DEVINFO_DATA element, const std::wstring& port);
    bool FaxNodeBelongs(const CDevNode& node) const;
    // Writes the record of an installed device and reloads it.
    HRESULT Persist();
    void SetAddressFields(const std::wstring& address);
    void CreateFunctionsFromServices(int services);
    void SetContainerIdFromGuid();
    // Init by identifier: the addresses the port's registry key holds; false when none.
    bool ResolvePortAddress(const std::wstring& port, std::wstring& ip, std::wstring& ipv6);
    HRESULT SearchByAddresses(ZRUtils::IProgress* progress);
    // Asks the port's monitor through ",XcvPort": nothing for a port of the
    // maker's discovery monitor, else its configured address and host.
    void AskPortMonitor(const std::wstring& port, std::wstring& ip, std::wstring& host);

    std::wstring m_guid;
    std::wstring m_mac;
    std::wstring m_hostName;
    std::wstring m_ipAddress;
    DWORD m_networkType = NetworkType_Unknown;
    bool m_online = false;
    bool m_offSubNet = false;
    bool m_multicastEnabled = true;
    bool m_defaultToSearchByIP = true;
    bool m_forceSearchByAddress = false;
    bool m_rediscoveryEnabled = true;
    bool m_wsdInstall = false;
    ZRUtils::CIniFile m_recordFile;
    std::wstring m_printerInstanceId;
    std::wstring m_printerPortName;
    std::wstring m_faxInstanceId;
    std::wstring m_faxPortName;
    std::wstring m_scannerInstanceId;
    std::wstring m_configPortNumber;
    std::wstring m_wsdPrinterName;
    enum { Event_Success, Event_TimedOut, Event_Cancelled, Event_Unknown };
    std::array<ZRWinApi::CUniqueHandle, 4> m_events;
    ZRUtils::IProgress* m_installProgress = nullptr;
    std::atomic<long> m_refCount{1};
};

}  // namespace ZRDeviceManager
