// The instances the device-tree and spooler facades start with. The back ends
// live above the platform (the device manager installs its own when it
// starts); until then every call fails cleanly, with a last error that says
// the service is not there.
#include "platform/winapi/ISetupApi.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelObjects.h"

namespace ZRWinApi {

namespace {

// Sets the thread's last error and passes the result through, so each stub is a single return
// expression.
template <class T>
T Unavailable(T result, DWORD error)
{
    SetLastError(error);
    return result;
}

// CM_ calls fail with CR_FAILURE and leave the last error alone, because CONFIGRET functions
// report through their return value. The SetupDi calls return their failure value and set
// ERROR_NOT_SUPPORTED.
class CUnavailableSetupApi : public ISetupApi {
public:
    CONFIGRET CM_Locate_DevNodeW(DEVINST*, LPCWSTR, ULONG) override { return CR_FAILURE; }
    CONFIGRET CM_Get_DevNode_Status(ULONG*, ULONG*, DEVINST, ULONG) override { return CR_FAILURE; }
    CONFIGRET CM_Get_Device_IDW(DEVINST, LPWSTR, ULONG, ULONG) override { return CR_FAILURE; }
    CONFIGRET CM_Get_DevNode_Registry_PropertyW(DEVINST, ULONG, ULONG*, void*, ULONG*, ULONG) override
    {
        return CR_FAILURE;
    }
    CONFIGRET CM_Set_DevNode_Registry_PropertyW(DEVINST, ULONG, const void*, ULONG, ULONG) override
    {
        return CR_FAILURE;
    }
    HDEVINFO SetupDiGetClassDevsW(const GUID*, LPCWSTR, HWND, DWORD) override { return Fail(INVALID_HDEVINFO); }
    HDEVINFO SetupDiCreateDeviceInfoList(const GUID*, HWND) override { return Fail(INVALID_HDEVINFO); }
    BOOL SetupDiDestroyDeviceInfoList(HDEVINFO) override { return Fail(FALSE); }
    BOOL SetupDiEnumDeviceInfo(HDEVINFO, DWORD, PSP_DEVINFO_DATA) override { return Fail(FALSE); }
    BOOL SetupDiEnumDeviceInterfaces(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD,
                                     PSP_DEVICE_INTERFACE_DATA) override
    {
        return Fail(FALSE);
    }
    BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_W,
                                          DWORD, LPDWORD, PSP_DEVINFO_DATA) override
    {
        return Fail(FALSE);
    }
    BOOL SetupDiOpenDeviceInfoW(HDEVINFO, LPCWSTR, HWND, DWORD, PSP_DEVINFO_DATA) override { return Fail(FALSE); }
    BOOL SetupDiSetClassInstallParamsW(HDEVINFO, PSP_DEVINFO_DATA, SP_CLASSINSTALL_HEADER*, DWORD) override
    {
        return Fail(FALSE);
    }
    BOOL SetupDiCallClassInstaller(DI_FUNCTION, HDEVINFO, PSP_DEVINFO_DATA) override { return Fail(FALSE); }
    BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO, PSP_DEVINFO_DATA, SP_DEVINSTALL_PARAMS_W*) override
    {
        return Fail(FALSE);
    }
    BOOL SetupDiCreateDeviceInfoW(HDEVINFO, LPCWSTR, const GUID*, LPCWSTR, HWND, DWORD, PSP_DEVINFO_DATA) override
    {
        return Fail(FALSE);
    }
    BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO, PSP_DEVINFO_DATA, const SP_DEVINSTALL_PARAMS_W*) override
    {
        return Fail(FALSE);
    }
    BOOL SetupDiBuildDriverInfoList(HDEVINFO, PSP_DEVINFO_DATA, DWORD) override { return Fail(FALSE); }
    BOOL SetupDiDestroyDriverInfoList(HDEVINFO, PSP_DEVINFO_DATA, DWORD) override { return Fail(FALSE); }
    // A failed HKEY is INVALID_HANDLE_VALUE cast to the key type, the value the Win32 function
    // returns on failure.
    HKEY SetupDiCreateDevRegKeyW(HDEVINFO, PSP_DEVINFO_DATA, DWORD, DWORD, DWORD) override
    {
        return Fail(static_cast<HKEY>(INVALID_HANDLE_VALUE));
    }

private:
    // Fixes the one last error that every failing SetupDi stub in this class reports.
    template <class T>
    static T Fail(T result)
    {
        return Unavailable(result, ERROR_NOT_SUPPORTED);
    }
};

// BOOL and HANDLE calls fail with last error RPC_S_SERVER_UNAVAILABLE. The two printer-data calls
// return that code directly instead, since those functions report errors through their return
// value.
class CUnavailableSpoolerApi : public ISpoolerApi {
public:
    BOOL OpenPrinterW(LPWSTR, HANDLE*, PRINTER_DEFAULTSW*) override { return Fail(FALSE); }
    BOOL ClosePrinter(HANDLE) override { return Fail(FALSE); }
    BOOL EnumPrintersW(DWORD, LPWSTR, DWORD, BYTE*, DWORD, LPDWORD, LPDWORD) override { return Fail(FALSE); }
    DWORD GetPrinterDataExW(HANDLE, LPCWSTR, LPCWSTR, LPDWORD, BYTE*, DWORD, LPDWORD) override
    {
        return RPC_S_SERVER_UNAVAILABLE;
    }
    DWORD SetPrinterDataExW(HANDLE, LPCWSTR, LPCWSTR, DWORD, const BYTE*, DWORD) override
    {
        return RPC_S_SERVER_UNAVAILABLE;
    }
    BOOL GetPrinterDriverW(HANDLE, LPWSTR, DWORD, BYTE*, DWORD, LPDWORD) override { return Fail(FALSE); }
    BOOL DeletePrinterDriverExW(LPWSTR, LPWSTR, LPWSTR, DWORD, DWORD) override { return Fail(FALSE); }
    BOOL GetPrinterDriverDirectoryW(LPWSTR, LPWSTR, DWORD, BYTE*, DWORD, LPDWORD) override { return Fail(FALSE); }
    BOOL EnumPrinterDriversW(LPWSTR, LPWSTR, DWORD, BYTE*, DWORD, LPDWORD, LPDWORD) override { return Fail(FALSE); }
    BOOL GetPrinterW(HANDLE, DWORD, BYTE*, DWORD, LPDWORD) override { return Fail(FALSE); }
    BOOL SetPrinterW(HANDLE, DWORD, BYTE*, DWORD) override { return Fail(FALSE); }
    BOOL EnumJobsW(HANDLE, DWORD, DWORD, DWORD, BYTE*, DWORD, LPDWORD, LPDWORD) override { return Fail(FALSE); }
    BOOL DeleteMonitorW(LPWSTR, LPWSTR, LPWSTR) override { return Fail(FALSE); }
    BOOL EnumPorts(LPWSTR, DWORD, BYTE*, DWORD, LPDWORD, LPDWORD) override { return Fail(FALSE); }
    // AddPrinterW fails with a null handle, not INVALID_HANDLE_VALUE.
    HANDLE AddPrinterW(LPWSTR, DWORD, BYTE*) override { return Fail(HANDLE{}); }
    BOOL DeletePrinter(HANDLE) override { return Fail(FALSE); }
    BOOL XcvDataW(HANDLE, LPCWSTR, const BYTE*, DWORD, BYTE*, DWORD, LPDWORD, LPDWORD) override
    {
        return Fail(FALSE);
    }
    // Job 0 is the failure value, the value CPrinterGdi::StartDocW tests for.
    DWORD StartDocPrinterW(HANDLE, DWORD, BYTE*) override { return Fail(DWORD{0}); }
    BOOL StartPagePrinter(HANDLE) override { return Fail(FALSE); }
    BOOL WritePrinter(HANDLE, const void*, DWORD, LPDWORD) override { return Fail(FALSE); }
    BOOL EndPagePrinter(HANDLE) override { return Fail(FALSE); }
    BOOL EndDocPrinter(HANDLE) override { return Fail(FALSE); }
    BOOL GetJobW(HANDLE, DWORD, DWORD, BYTE*, DWORD, LPDWORD) override { return Fail(FALSE); }

private:
    template <class T>
    static T Fail(T result)
    {
        return Unavailable(result, RPC_S_SERVER_UNAVAILABLE);
    }
};

// constinit makes the globals below point at objects that are fully built before any dynamic
// initialization runs.
constinit CUnavailableSetupApi s_unavailableSetupApi;
constinit CUnavailableSpoolerApi s_unavailableSpoolerApi;

}  // namespace

// Returns the same instance that g_pSetupApi starts with, so a caller can set the pointer back to
// it.
ISetupApi* UnavailableSetupApi()
{
    return &s_unavailableSetupApi;
}

// Returns the instance that g_pSpoolerApi starts with.
ISpoolerApi* UnavailableSpoolerApi()
{
    return &s_unavailableSpoolerApi;
}

ISetupApi* g_pSetupApi = &s_unavailableSetupApi;
ISpoolerApi* g_pSpoolerApi = &s_unavailableSpoolerApi;

}  // namespace ZRWinApi
