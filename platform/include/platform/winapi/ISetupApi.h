// The device tree (device enumeration, properties, installation) facade, reached through ZRWinApi::g_pSetupApi.
// Its operations are added by the components that first call them, each
// with its forwarder in CSetupApiWrapper.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

// ---- device manager: types of the device-tree operations ----------------------
using DEVINST = DWORD;    // device-node handle; 0 = none
using CONFIGRET = DWORD;  // CR_* result of the CM_ operations
using HDEVINFO = void*;   // device information set
using DI_FUNCTION = UINT;

// The -1 goes through intptr_t before becoming a pointer, so the sentinel has every bit set on 32-
// and 64-bit builds alike and can never equal a null HDEVINFO; callers compare a returned set
// against this value.
#define INVALID_HDEVINFO (reinterpret_cast<HDEVINFO>(static_cast<std::intptr_t>(-1)))

// The CM_ operations report through these CONFIGRET values, with CR_SUCCESS as zero; the codes are
// not listed in numeric order, so compare them by name.
constexpr CONFIGRET CR_SUCCESS = 0x00;
constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
constexpr CONFIGRET CR_NO_SUCH_VALUE = 0x25;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
constexpr CONFIGRET CR_INVALID_PROPERTY = 0x35;

// Passed as the `flags` of CM_Locate_DevNodeW.
constexpr ULONG CM_LOCATE_DEVNODE_NORMAL = 0x0;
constexpr ULONG CM_LOCATE_DEVNODE_PHANTOM = 0x1;

// CM_Get_DevNode_Status: status bit "has a problem" and problem numbers.
constexpr ULONG DN_HAS_PROBLEM = 0x400;
constexpr ULONG DN_STARTED = 0x8;
// Unlike the DN_ values above, which are bits tested with & against *status, these problem numbers
// are whole values compared with == against *problemNumber.
constexpr ULONG CM_PROB_DISABLED = 22;
constexpr ULONG CM_PROB_DEVICE_NOT_THERE = 24;
constexpr ULONG CM_PROB_PHANTOM = 45;

// CM_Get_DevNode_Registry_PropertyW properties (CM_DRP_*).
constexpr ULONG CM_DRP_DEVICEDESC = 0x01;
// Passed as `property` to CM_Get_DevNode_Registry_PropertyW and CM_Set_DevNode_Registry_PropertyW;
// the data's type comes back in *regDataType as one of the REG_ types of the registry facade.
constexpr ULONG CM_DRP_HARDWAREID = 0x02;
constexpr ULONG CM_DRP_COMPATIBLEIDS = 0x03;
constexpr ULONG CM_DRP_SERVICE = 0x05;
constexpr ULONG CM_DRP_CLASS = 0x08;
constexpr ULONG CM_DRP_CLASSGUID = 0x09;
constexpr ULONG CM_DRP_DRIVER = 0x0A;
constexpr ULONG CM_DRP_CONFIGFLAGS = 0x0B;
constexpr ULONG CM_DRP_MFG = 0x0C;
constexpr ULONG CM_DRP_FRIENDLYNAME = 0x0D;
constexpr ULONG CM_DRP_LOCATION_INFORMATION = 0x0E;

// SetupDiGetClassDevsW flags.
constexpr DWORD DIGCF_DEFAULT = 0x01;
// These are bits and may be combined, e.g. DIGCF_PRESENT | DIGCF_ALLCLASSES gives 0x06.
constexpr DWORD DIGCF_PRESENT = 0x02;
constexpr DWORD DIGCF_ALLCLASSES = 0x04;
constexpr DWORD DIGCF_PROFILE = 0x08;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020Bu;

// The caller sets cbSize to sizeof(SP_DEVINFO_DATA) before passing it in; DevInst carries the
// DEVINST that the CM_ operations take.
struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
// As with SP_DEVINFO_DATA, the caller sets cbSize before SetupDiEnumDeviceInterfaces fills the
// rest.
struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
// Variable-length record: DevicePath runs past the end of the struct.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    // This is the fixed size of the struct, not of the whole buffer; the buffer's length is passed
    // separately as detailSize.
    DWORD cbSize;  // sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) on this platform
    // The array is declared with one element, but the path is written past it, up to detailSize
    // bytes, so the record must sit in a buffer of the size SetupDiGetDeviceInterfaceDetailW
    // reports.
    WCHAR DevicePath[1];
};
// Class installer (removal of device nodes).
constexpr DI_FUNCTION DIF_REMOVE = 5;
constexpr DWORD DI_REMOVEDEVICE_GLOBAL = 1;
// These are bits of SP_DEVINSTALL_PARAMS_W::Flags, read back through
// SetupDiGetDeviceInstallParamsW after the class installer has run.
constexpr DWORD DI_NEEDRESTART = 0x80;
constexpr DWORD DI_NEEDREBOOT = 0x100;

// Being the first member of SP_REMOVEDEVICE_PARAMS, the header lets the whole struct be passed as
// SP_CLASSINSTALL_HEADER* to SetupDiSetClassInstallParamsW, with size
// sizeof(SP_REMOVEDEVICE_PARAMS).
struct SP_CLASSINSTALL_HEADER {
    DWORD cbSize;
    DI_FUNCTION InstallFunction;
};
// Scope takes DI_REMOVEDEVICE_GLOBAL; ClassInstallHeader.InstallFunction must name DIF_REMOVE.
struct SP_REMOVEDEVICE_PARAMS {
    SP_CLASSINSTALL_HEADER ClassInstallHeader;
    DWORD Scope;
    DWORD HwProfile;
};
// Installation of root-enumerated nodes.
constexpr DWORD DICD_GENERATE_ID = 0x1;
constexpr DI_FUNCTION DIF_INSTALLDEVICE = 0x02;
constexpr DI_FUNCTION DIF_INSTALLDEVICEFILES = 0x15;
constexpr DI_FUNCTION DIF_SELECTBESTCOMPATDRV = 0x17;
constexpr DI_FUNCTION DIF_ALLOW_INSTALL = 0x18;
constexpr DI_FUNCTION DIF_REGISTERDEVICE = 0x19;
constexpr DI_FUNCTION DIF_INSTALLINTERFACES = 0x20;
constexpr DI_FUNCTION DIF_REGISTER_COINSTALLERS = 0x22;
// DI_QUIETINSTALL belongs in Flags, and the DI_FLAGSEX_ values go in the separate FlagsEx field;
// mixing the two fields sets unrelated bits.
constexpr DWORD DI_QUIETINSTALL = 0x00800000;
constexpr DWORD DI_FLAGSEX_ALLOWEXCLUDEDDRVS = 0x00000800;
constexpr DWORD DI_FLAGSEX_USECLASSFORCOMPAT = 0x00000200;
constexpr DWORD DI_FLAGSEX_ALWAYSWRITEIDS = 0x00002000;
// The driverType given to SetupDiBuildDriverInfoList and SetupDiDestroyDriverInfoList.
constexpr DWORD SPDIT_COMPATDRIVER = 2;
// DICS_FLAG_GLOBAL and the DIREG_ key types are the scope and keyType of SetupDiCreateDevRegKeyW.
constexpr DWORD DICS_FLAG_GLOBAL = 1;
constexpr DWORD DIREG_DEV = 1;
constexpr DWORD DIREG_DRV = 2;
constexpr CONFIGRET CR_FAILURE = 0x13;
constexpr CONFIGRET CR_ACCESS_DENIED = 0x33;
constexpr DWORD ERROR_NO_DRIVER_SELECTED = 0xE0000203u;
constexpr DWORD ERROR_INVALID_DEVINST_NAME = 0xE0000205u;
constexpr DWORD ERROR_DEVINST_ALREADY_EXISTS = 0xE0000207u;
constexpr DWORD ERROR_DI_DO_DEFAULT = 0xE000020Eu;
constexpr DWORD ERROR_NO_COMPAT_DRIVERS = 0xE0000228u;

// Change these by reading them with SetupDiGetDeviceInstallParamsW, setting cbSize first,
// adjusting Flags or FlagsEx, and writing them back with SetupDiSetDeviceInstallParamsW, so fields
// the caller doesn't touch keep their values.
struct SP_DEVINSTALL_PARAMS_W {
    DWORD cbSize;
    DWORD Flags;
    DWORD FlagsEx;
    HWND hwndParent;
    void* InstallMsgHandler;
    void* InstallMsgHandlerContext;
    void* FileQueue;
    ULONG_PTR ClassInstallReserved;
    DWORD Reserved;
    WCHAR DriverPath[260];
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;
using PSP_DEVICE_INTERFACE_DATA = SP_DEVICE_INTERFACE_DATA*;
using PSP_DEVICE_INTERFACE_DETAIL_DATA_W = SP_DEVICE_INTERFACE_DETAIL_DATA_W*;

namespace ZRWinApi {

// The CM_ operations answer a CONFIGRET; the SetupDi ones answer a BOOL or a handle, and each
// takes the arguments of the system function of the same name.
class ISetupApi {
public:
    virtual ~ISetupApi() = default;

    // device manager
    virtual CONFIGRET CM_Locate_DevNodeW(DEVINST* devInst, LPCWSTR deviceId, ULONG flags) = 0;
    // On success, *status holds DN_ bits and *problemNumber holds a CM_PROB_ value.
    virtual CONFIGRET CM_Get_DevNode_Status(ULONG* status, ULONG* problemNumber, DEVINST devInst, ULONG flags) = 0;
    virtual CONFIGRET CM_Get_Device_IDW(DEVINST devInst, LPWSTR buffer, ULONG bufferLength, ULONG flags) = 0;
    // *length goes in as the buffer's size in bytes and comes back as the size of the data.
    virtual CONFIGRET CM_Get_DevNode_Registry_PropertyW(DEVINST devInst, ULONG property, ULONG* regDataType,
                                                        void* buffer, ULONG* length, ULONG flags) = 0;
    // The set that comes back is released with SetupDiDestroyDeviceInfoList.
    virtual HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags) = 0;
    virtual BOOL SetupDiDestroyDeviceInfoList(HDEVINFO devInfo) = 0;
    // memberIndex counts up from 0, one member per call, until the call answers FALSE.
    virtual BOOL SetupDiEnumDeviceInfo(HDEVINFO devInfo, DWORD memberIndex, PSP_DEVINFO_DATA devInfoData) = 0;
    virtual BOOL SetupDiEnumDeviceInterfaces(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData,
                                             const GUID* interfaceClassGuid, DWORD memberIndex,
                                             PSP_DEVICE_INTERFACE_DATA interfaceData) = 0;
    // This is usually called twice: first with a null detail and detailSize 0 to learn
    // *requiredSize, then, after allocating that many bytes and setting detail->cbSize, to fill
    // the record.
    virtual BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO devInfo, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                  PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                                  LPDWORD requiredSize, PSP_DEVINFO_DATA devInfoData) = 0;
    virtual HDEVINFO SetupDiCreateDeviceInfoList(const GUID* classGuid, HWND parent) = 0;
    virtual BOOL SetupDiOpenDeviceInfoW(HDEVINFO devInfo, LPCWSTR instanceId, HWND parent, DWORD flags,
                                        PSP_DEVINFO_DATA devInfoData) = 0;
    // The removal runs in order: set these params, call SetupDiCallClassInstaller with DIF_REMOVE,
    // then read SetupDiGetDeviceInstallParamsW to see whether DI_NEEDRESTART or DI_NEEDREBOOT was
    // set.
    virtual BOOL SetupDiSetClassInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData,
                                               SP_CLASSINSTALL_HEADER* params, DWORD size) = 0;
    virtual BOOL SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData) = 0;
    virtual BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData,
                                                SP_DEVINSTALL_PARAMS_W* params) = 0;
    // network printer installation
    virtual BOOL SetupDiCreateDeviceInfoW(HDEVINFO devInfo, LPCWSTR deviceName, const GUID* classGuid,
                                          LPCWSTR description, HWND parent, DWORD flags,
                                          PSP_DEVINFO_DATA devInfoData) = 0;
    virtual CONFIGRET CM_Set_DevNode_Registry_PropertyW(DEVINST devInst, ULONG property, const void* buffer,
                                                        ULONG length, ULONG flags) = 0;
    virtual BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData,
                                                const SP_DEVINSTALL_PARAMS_W* params) = 0;
    // A list built here for a driverType is released with SetupDiDestroyDriverInfoList for the
    // same type.
    virtual BOOL SetupDiBuildDriverInfoList(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, DWORD driverType) = 0;
    virtual BOOL SetupDiDestroyDriverInfoList(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, DWORD driverType) = 0;
    // A key of the registry facade (g_pRegistryApi), or INVALID_HANDLE_VALUE.
    virtual HKEY SetupDiCreateDevRegKeyW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, DWORD scope, DWORD hwProfile,
                                         DWORD keyType) = 0;
};

// The process-wide device-tree facade.
extern ISetupApi* g_pSetupApi;

// This class passes every operation on to its target; a test double derives from it and overrides
// only the operations it fakes.
class CSetupApiWrapper : public ISetupApi {
public:
    // The default argument reads g_pSetupApi when the wrapper is built, so assigning g_pSetupApi
    // afterwards does not redirect an existing wrapper.
    explicit CSetupApiWrapper(ISetupApi* target = g_pSetupApi) : m_target(target) {}
    virtual ~CSetupApiWrapper() = default;

    // device manager
    CONFIGRET CM_Locate_DevNodeW(DEVINST* devInst, LPCWSTR deviceId, ULONG flags) override
    {
        // Each forwarder hands its arguments to the target unchanged and returns the target's
        // result.
        return m_target->CM_Locate_DevNodeW(devInst, deviceId, flags);
    }
    CONFIGRET CM_Get_DevNode_Status(ULONG* status, ULONG* problemNumber, DEVINST devInst, ULONG flags) override
    {
        return m_target->CM_Get_DevNode_Status(status, problemNumber, devInst, flags);
    }
    CONFIGRET CM_Get_Device_IDW(DEVINST devInst, LPWSTR buffer, ULONG bufferLength, ULONG flags) override
    {
        return m_target->CM_Get_Device_IDW(devInst, buffer, bufferLength, flags);
    }
    CONFIGRET CM_Get_DevNode_Registry_PropertyW(DEVINST devInst, ULONG property, ULONG* regDataType, void* buffer,
                                                ULONG* length, ULONG flags) override
    {
        return m_target->CM_Get_DevNode_Registry_PropertyW(devInst, property, regDataType, buffer, length, flags);
    }
    HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags) override
    {
        return m_target->SetupDiGetClassDevsW(classGuid, enumerator, parent, flags);
    }
    BOOL SetupDiDestroyDeviceInfoList(HDEVINFO devInfo) override
    {
        return m_target->SetupDiDestroyDeviceInfoList(devInfo);
    }
    BOOL SetupDiEnumDeviceInfo(HDEVINFO devInfo, DWORD memberIndex, PSP_DEVINFO_DATA devInfoData) override
    {
        return m_target->SetupDiEnumDeviceInfo(devInfo, memberIndex, devInfoData);
    }
    BOOL SetupDiEnumDeviceInterfaces(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, const GUID* interfaceClassGuid,
                                     DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData) override
    {
        return m_target->SetupDiEnumDeviceInterfaces(devInfo, devInfoData, interfaceClassGuid, memberIndex,
                                                     interfaceData);
    }
    BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO devInfo, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                          PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                          LPDWORD requiredSize, PSP_DEVINFO_DATA devInfoData) override
    {
        return m_target->SetupDiGetDeviceInterfaceDetailW(devInfo, interfaceData, detail, detailSize, requiredSize,
                                                          devInfoData);
    }
    HDEVINFO SetupDiCreateDeviceInfoList(const GUID* classGuid, HWND parent) override
    {
        return m_target->SetupDiCreateDeviceInfoList(classGuid, parent);
    }
    BOOL SetupDiOpenDeviceInfoW(HDEVINFO devInfo, LPCWSTR instanceId, HWND parent, DWORD flags,
                                PSP_DEVINFO_DATA devInfoData) override
    {
        return m_target->SetupDiOpenDeviceInfoW(devInfo, instanceId, parent, flags, devInfoData);
    }
    BOOL SetupDiSetClassInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, SP_CLASSINSTALL_HEADER* params,
                                       DWORD size) override
    {
        return m_target->SetupDiSetClassInstallParamsW(devInfo, devInfoData, params, size);
    }
    BOOL SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData) override
    {
        return m_target->SetupDiCallClassInstaller(function, devInfo, devInfoData);
    }
    BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData,
                                        SP_DEVINSTALL_PARAMS_W* params) override
    {
        return m_target->SetupDiGetDeviceInstallParamsW(devInfo, devInfoData, params);
    }
    // network printer installation
    BOOL SetupDiCreateDeviceInfoW(HDEVINFO devInfo, LPCWSTR deviceName, const GUID* classGuid, LPCWSTR description,
                                  HWND parent, DWORD flags, PSP_DEVINFO_DATA devInfoData) override
    {
        return m_target->SetupDiCreateDeviceInfoW(devInfo, deviceName, classGuid, description, parent, flags,
                                                  devInfoData);
    }
    CONFIGRET CM_Set_DevNode_Registry_PropertyW(DEVINST devInst, ULONG property, const void* buffer, ULONG length,
                                                ULONG flags) override
    {
        return m_target->CM_Set_DevNode_Registry_PropertyW(devInst, property, buffer, length, flags);
    }
    BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData,
                                        const SP_DEVINSTALL_PARAMS_W* params) override
    {
        return m_target->SetupDiSetDeviceInstallParamsW(devInfo, devInfoData, params);
    }
    BOOL SetupDiBuildDriverInfoList(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, DWORD driverType) override
    {
        return m_target->SetupDiBuildDriverInfoList(devInfo, devInfoData, driverType);
    }
    BOOL SetupDiDestroyDriverInfoList(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, DWORD driverType) override
    {
        return m_target->SetupDiDestroyDriverInfoList(devInfo, devInfoData, driverType);
    }
    HKEY SetupDiCreateDevRegKeyW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, DWORD scope, DWORD hwProfile,
                                 DWORD keyType) override
    {
        return m_target->SetupDiCreateDevRegKeyW(devInfo, devInfoData, scope, hwProfile, keyType);
    }

protected:
    // This lets a derived double pass the cases it doesn't fake on to the real operation.
    ISetupApi* Target() const { return m_target; }

private:
    // The target is not owned: the defaulted destructor leaves it alone, so it must outlive the
    // wrapper.
    ISetupApi* m_target;
};

}  // namespace ZRWinApi
