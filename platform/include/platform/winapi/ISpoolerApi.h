// The print spooler facade, reached through ZRWinApi::g_pSpoolerApi.
// Its operations are added by the components that first call them, each
// with its forwarder in CSpoolerApiWrapper.
#pragma once

#include "platform/WinTypes.h"

// ---- device manager: records of the spooler operations --------------------
constexpr DWORD PRINTER_ENUM_LOCAL = 0x2;
constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x4;
constexpr DWORD PRINTER_ACCESS_USE = 0x8;
constexpr DWORD SERVER_ACCESS_ADMINISTER = 0x1;
constexpr DWORD PRINTER_CONTROL_PURGE = 3;
constexpr DWORD DPD_DELETE_UNUSED_FILES = 0x1;
constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;
constexpr DWORD ERROR_UNKNOWN_PRINT_MONITOR = 3000;
constexpr DWORD ERROR_PRINTER_DRIVER_IN_USE = 3001;
constexpr DWORD ERROR_PRINT_MONITOR_IN_USE = 3008;
constexpr DWORD ERROR_SUCCESS_REBOOT_REQUIRED = 3010;
constexpr DWORD ERROR_SUCCESS_RESTART_REQUIRED = 3011;

struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    void* pDevMode;
    DWORD DesiredAccess;
};
struct PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};
struct PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    void* pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
struct DRIVER_INFO_1W {
    LPWSTR pName;
};
struct DRIVER_INFO_6W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
    LPWSTR pszzPreviousNames;
    FILETIME ftDriverDate;
    ULONGLONG dwlDriverVersion;
    LPWSTR pszMfgName;
    LPWSTR pszOEMUrl;
    LPWSTR pszHardwareID;
    LPWSTR pszProvider;
};
struct JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};
struct PORT_INFO_2W {
    LPWSTR pPortName;
    LPWSTR pMonitorName;
    LPWSTR pDescription;
    DWORD fPortType;
    DWORD Reserved;
};

namespace ZRWinApi {

class ISpoolerApi {
public:
    virtual ~ISpoolerApi() = default;

    // device manager
    virtual BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) = 0;
    virtual BOOL ClosePrinter(HANDLE printer) = 0;
    virtual BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, BYTE* buffer,
                               DWORD bufferSize, LPDWORD needed, LPDWORD returned) = 0;
    virtual DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName,
                                    LPDWORD type, BYTE* data, DWORD size, LPDWORD needed) = 0;
    virtual DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type,
                                    const BYTE* data, DWORD size) = 0;
    virtual BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, BYTE* buffer,
                                   DWORD bufferSize, LPDWORD needed) = 0;
    virtual BOOL DeletePrinterDriverExW(LPWSTR server, LPWSTR environment, LPWSTR driverName,
                                        DWORD deleteFlag, DWORD versionFlag) = 0;
    virtual BOOL GetPrinterDriverDirectoryW(LPWSTR server, LPWSTR environment, DWORD level,
                                            BYTE* buffer, DWORD bufferSize, LPDWORD needed) = 0;
    virtual BOOL EnumPrinterDriversW(LPWSTR server, LPWSTR environment, DWORD level, BYTE* buffer,
                                     DWORD bufferSize, LPDWORD needed, LPDWORD returned) = 0;
    virtual BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD bufferSize,
                             LPDWORD needed) = 0;
    virtual BOOL SetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD command) = 0;
    virtual BOOL EnumJobsW(HANDLE printer, DWORD firstJob, DWORD jobCount, DWORD level,
                           BYTE* buffer, DWORD bufferSize, LPDWORD needed, LPDWORD returned) = 0;
    virtual BOOL DeleteMonitorW(LPWSTR server, LPWSTR environment, LPWSTR monitorName) = 0;
    virtual BOOL EnumPorts(LPWSTR server, DWORD level, BYTE* buffer, DWORD bufferSize,
                           LPDWORD needed, LPDWORD returned) = 0;
};

extern ISpoolerApi* g_pSpoolerApi;

class CSpoolerApiWrapper : public ISpoolerApi {
public:
    explicit CSpoolerApiWrapper(ISpoolerApi* target = g_pSpoolerApi) : m_target(target) {}
    virtual ~CSpoolerApiWrapper() = default;

    // device manager
    BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) override {
        return m_target->OpenPrinterW(printerName, printer, defaults);
    }
    BOOL ClosePrinter(HANDLE printer) override { return m_target->ClosePrinter(printer); }
    BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, BYTE* buffer, DWORD bufferSize,
                       LPDWORD needed, LPDWORD returned) override {
        return m_target->EnumPrintersW(flags, name, level, buffer, bufferSize, needed, returned);
    }
    DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type,
                            BYTE* data, DWORD size, LPDWORD needed) override {
        return m_target->GetPrinterDataExW(printer, keyName, valueName, type, data, size, needed);
    }
    DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type,
                            const BYTE* data, DWORD size) override {
        return m_target->SetPrinterDataExW(printer, keyName, valueName, type, data, size);
    }
    BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, BYTE* buffer,
                           DWORD bufferSize, LPDWORD needed) override {
        return m_target->GetPrinterDriverW(printer, environment, level, buffer, bufferSize, needed);
    }
    BOOL DeletePrinterDriverExW(LPWSTR server, LPWSTR environment, LPWSTR driverName,
                                DWORD deleteFlag, DWORD versionFlag) override {
        return m_target->DeletePrinterDriverExW(server, environment, driverName, deleteFlag,
                                                versionFlag);
    }
    BOOL GetPrinterDriverDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, BYTE* buffer,
                                    DWORD bufferSize, LPDWORD needed) override {
        return m_target->GetPrinterDriverDirectoryW(server, environment, level, buffer, bufferSize,
                                                    needed);
    }
    BOOL EnumPrinterDriversW(LPWSTR server, LPWSTR environment, DWORD level, BYTE* buffer,
                             DWORD bufferSize, LPDWORD needed, LPDWORD returned) override {
        return m_target->EnumPrinterDriversW(server, environment, level, buffer, bufferSize, needed,
                                             returned);
    }
    BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD bufferSize,
                     LPDWORD needed) override {
        return m_target->GetPrinterW(printer, level, buffer, bufferSize, needed);
    }
    BOOL SetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD command) override {
        return m_target->SetPrinterW(printer, level, info, command);
    }
    BOOL EnumJobsW(HANDLE printer, DWORD firstJob, DWORD jobCount, DWORD level, BYTE* buffer,
                   DWORD bufferSize, LPDWORD needed, LPDWORD returned) override {
        return m_target->EnumJobsW(printer, firstJob, jobCount, level, buffer, bufferSize, needed,
                                   returned);
    }
    BOOL DeleteMonitorW(LPWSTR server, LPWSTR environment, LPWSTR monitorName) override {
        return m_target->DeleteMonitorW(server, environment, monitorName);
    }
    BOOL EnumPorts(LPWSTR server, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                   LPDWORD returned) override {
        return m_target->EnumPorts(server, level, buffer, bufferSize, needed, returned);
    }

protected:
    ISpoolerApi* Target() const { return m_target; }

private:
    ISpoolerApi* m_target;
};

}  // namespace ZRWinApi
