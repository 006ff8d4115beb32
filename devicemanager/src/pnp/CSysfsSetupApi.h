// The setup facade over the synthetic device tree (CDeviceTree). It answers
// the device-tree operations the device manager calls, with the results and
// last errors those operations have on Windows.
#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "platform/winapi/ISetupApi.h"
#include "pnp/DeviceTree.h"

namespace ZRDeviceManager {

class CSysfsSetupApi : public ZRWinApi::ISetupApi {
public:
    explicit CSysfsSetupApi(CDeviceTree& tree) : m_tree(tree) {}

    CONFIGRET CM_Locate_DevNodeW(DEVINST* devInst, LPCWSTR deviceId, ULONG flags) override;
    CONFIGRET CM_Get_DevNode_Status(ULONG* status, ULONG* problemNumber, DEVINST devInst, ULONG flags) override;
    CONFIGRET CM_Get_Device_IDW(DEVINST devInst, LPWSTR buffer, ULONG bufferLength, ULONG flags) override;
    CONFIGRET CM_Get_DevNode_Registry_PropertyW(DEVINST devInst, ULONG property, ULONG* regDataType, void* buffer,
                                                ULONG* length, ULONG flags) override;
    HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags) override;
    BOOL SetupDiDestroyDeviceInfoList(HDEVINFO devInfo) override;
    BOOL SetupDiEnumDeviceInfo(HDEVINFO devInfo, DWORD memberIndex, PSP_DEVINFO_DATA devInfoData) override;
    BOOL SetupDiEnumDeviceInterfaces(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, const GUID* interfaceClassGuid,
                                     DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData) override;
    BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO devInfo, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                          PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                          LPDWORD requiredSize, PSP_DEVINFO_DATA devInfoData) override;
    // Removing a node makes the tree forget it; a device still on the bus
    // comes back at the next listing, as after a hardware rescan.
    HDEVINFO SetupDiCreateDeviceInfoList(const GUID* classGuid, HWND parent) override;
    BOOL SetupDiOpenDeviceInfoW(HDEVINFO devInfo, LPCWSTR instanceId, HWND parent, DWORD flags,
                                PSP_DEVINFO_DATA devInfoData) override;
    BOOL SetupDiSetClassInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, SP_CLASSINSTALL_HEADER* params,
                                       DWORD size) override;
    BOOL SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData) override;
    BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData,
                                        SP_DEVINSTALL_PARAMS_W* params) override;

    // Root-enumerated nodes (CSysfsSetupApiInstall.cpp): a created element
    // is a node of the tree at once and is stored by DIF_REGISTERDEVICE;
    // DIF_INSTALLDEVICE runs the class installer of the node's class.
    BOOL SetupDiCreateDeviceInfoW(HDEVINFO devInfo, LPCWSTR deviceName, const GUID* classGuid, LPCWSTR description,
                                  HWND parent, DWORD flags, PSP_DEVINFO_DATA devInfoData) override;
    CONFIGRET CM_Set_DevNode_Registry_PropertyW(DEVINST devInst, ULONG property, const void* buffer, ULONG length,
                                                ULONG flags) override;
    BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData,
                                        const SP_DEVINSTALL_PARAMS_W* params) override;
    BOOL SetupDiBuildDriverInfoList(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, DWORD driverType) override;
    BOOL SetupDiDestroyDriverInfoList(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, DWORD driverType) override;
    HKEY SetupDiCreateDevRegKeyW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, DWORD scope, DWORD hwProfile,
                                 DWORD keyType) override;

private:
    struct InfoSet;
    BOOL CallInstaller(DI_FUNCTION function, InfoSet* set, PSP_DEVINFO_DATA devInfoData);
    DWORD RemoveRootDevice(const DeviceTreeNode& node);
    InfoSet* Lookup(HDEVINFO devInfo);
    HDEVINFO Register(std::unique_ptr<InfoSet> set);

    CDeviceTree& m_tree;
    std::mutex m_lock;
    std::set<InfoSet*> m_sets;
};

// The process-wide facade over CDeviceTree::Instance(), the back end the
// device manager installs as g_pSetupApi.
ZRWinApi::ISetupApi* SysfsSetupApi();
// The setup facade the device manager calls: g_pSetupApi.
ZRWinApi::ISetupApi* SetupApi();

}  // namespace ZRDeviceManager
