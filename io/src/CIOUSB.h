// The USB connection: one device function of a printer reached through its
// device path, over the vendor (WinUSB-class) interface or the printer-class
// channel with a 2048-byte read-ahead. An open channel is held machine-wide
// by a named event; a second opener gets IOError_Busy.
#pragma once

#include <string>
#include <vector>

#include "CIOCommon.h"
#include "platform/winapi/UniqueHandle.h"

namespace ZRDeviceManager {
class IUSBDevice;
class IDeviceFunction;
}  // namespace ZRDeviceManager

namespace ZRIOStack {

class CWinUsbChannel;

class CIOUSB : public IDisposableImpl, public CIOCommon {
public:
    struct ShadowBuffer {
        BYTE* storage = nullptr;  // null: inactive
        ULONG capacity = 0;
        ULONG position = 0;
        ULONG end = 0;
        HRESULT CopyData(BYTE* buffer, ULONG size, ULONG* copied);
        void Free();
        bool Allocate(ULONG size);
        ~ShadowBuffer() { Free(); }
    };

    CIOUSB();
    ~CIOUSB() override;

    IDeviceConnection* Clone(bool secure) override;
    HRESULT Initialize(const wchar_t* text, ZRUtils::IProgress* progress) override;
    HRESULT Initialize(ZRDeviceManager::IDevice* device, const std::vector<DWORD>& functionTypes) override;
    HRESULT Initialize(const wchar_t* address) override;
    bool SupportsNavigate() override { return false; }
    HRESULT Navigate(IHTTPNavigateParams*, IHTTPClient*, ZRUtils::IProgress*) override { return IOError_Fail; }
    HRESULT Open(ZRUtils::IProgress* progress) override;
    bool IsOpen() override;
    HRESULT Close() override;
    HRESULT Read(BYTE* buffer, ULONG bufferSize, ULONG* bytesRead, ZRUtils::IProgress* progress) override;
    DeviceConnectionType GetConnectionType() override { return DeviceConnectionType_USB; }
    const wchar_t* GetAddress() override { return nullptr; }
    const wchar_t* GetPort() override { return nullptr; }
    void SetPort(const wchar_t*) override {}
    const wchar_t* GetServiceAddress() override;
    bool WriteImpl(const BYTE* buffer, ULONG count, ULONG* transferred, IOOverlapped& overlapped) override;
    bool ReadImpl(BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped) override;

    virtual HRESULT Init(const wchar_t* path);
    virtual void Cleanup();
    virtual HRESULT LockChannel(ZRDeviceManager::IDeviceFunction** function);
    virtual HRESULT LockChannelObject(const std::wstring& name);
    virtual void UnlockChannelObject();

    bool IsWinUsb() const { return m_winUsb; }
    bool IsShadowBufferActive() const { return m_shadow.storage != nullptr; }
    int GetSelectedFunctionType() const { return m_selectedType; }
    LONG GetSessionCount() const { return m_sessionCount; }

private:
    void FreeWinUsb();
    void CloseHandle();

    ZRDeviceManager::IUSBDevice* m_device = nullptr;  // not owned
    std::vector<DWORD> m_functionTypes;
    int m_selectedType = 0;
    std::wstring m_path;
    ZRWinApi::CUniqueHandle m_channelLock;
    bool m_winUsb = false;
    CWinUsbChannel* m_winUsbInterface = nullptr;  // the claimed vendor interface (owned through m_hIO)
    BYTE m_bulkIn = 0;
    BYTE m_bulkOut = 0;
    ShadowBuffer m_shadow;
};

}  // namespace ZRIOStack
