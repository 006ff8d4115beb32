// The vendor USB pipes facade, reached through ZRWinApi::g_pWinUsbApi: bulk
// pipes of a claimed vendor interface, backed by libusb-1.0. Each operation
// takes the arguments of the system function of its name and answers its
// result, failures in the thread's last error.
//
// Two operations have no Windows counterpart: there is no file handle to
// start from (OpenInterface claims the interface by its sysfs folder), and
// no kernel event signals a finished transfer (WaitForOverlapped drives
// libusb's event handling until the transfer ends or the time is up).
//
// An overlapped transfer started by a pipe operation is collected exactly
// once, by WinUsb_GetOverlappedResult with `wait` TRUE (after
// WinUsb_AbortPipe when it must stop early); until then its buffer and
// overlapped record stay in use. The record's hEvent is not used.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/winapi/KernelTypes.h"

using UCHAR = unsigned char;
using USHORT = unsigned short;
using WINUSB_INTERFACE_HANDLE = void*;

#define INVALID_WINUSB_INTERFACE_HANDLE (reinterpret_cast<WINUSB_INTERFACE_HANDLE>(static_cast<std::intptr_t>(-1)))

// The interface descriptor of the USB standard (its 9 bytes in order).
struct USB_INTERFACE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bInterfaceNumber;
    UCHAR bAlternateSetting;
    UCHAR bNumEndpoints;
    UCHAR bInterfaceClass;
    UCHAR bInterfaceSubClass;
    UCHAR bInterfaceProtocol;
    UCHAR iInterface;
};

enum USBD_PIPE_TYPE {
    UsbdPipeTypeControl = 0,
    UsbdPipeTypeIsochronous = 1,
    UsbdPipeTypeBulk = 2,
    UsbdPipeTypeInterrupt = 3
};

struct WINUSB_PIPE_INFORMATION {
    USBD_PIPE_TYPE PipeType;
    UCHAR PipeId;  // endpoint address; bit 7 set: in
    USHORT MaximumPacketSize;
    UCHAR Interval;
};

namespace ZRWinApi {

class IWinUsbApi {
public:
    // Opens the USB device of a sysfs interface folder ("<devices>/1-4:1.1")
    // and claims that interface (in place of CreateFileW and
    // WinUsb_Initialize). ERROR_FILE_NOT_FOUND when the folder names no
    // device, ERROR_DEVICE_NOT_CONNECTED without a USB library.
    virtual BOOL OpenInterface(LPCWSTR interfaceFolder, WINUSB_INTERFACE_HANDLE* interfaceHandle) = 0;
    virtual BOOL WinUsb_Free(WINUSB_INTERFACE_HANDLE interfaceHandle) = 0;
    virtual BOOL WinUsb_QueryInterfaceSettings(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR alternateSetting,
                                               USB_INTERFACE_DESCRIPTOR* descriptor) = 0;
    virtual BOOL WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR alternateSetting, UCHAR pipeIndex,
                                  WINUSB_PIPE_INFORMATION* pipeInformation) = 0;
    // With an overlapped record: FALSE with ERROR_IO_PENDING once started.
    virtual BOOL WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, UCHAR* buffer,
                                 ULONG bufferLength, ULONG* lengthTransferred, LPOVERLAPPED overlapped) = 0;
    virtual BOOL WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, UCHAR* buffer,
                                  ULONG bufferLength, ULONG* lengthTransferred, LPOVERLAPPED overlapped) = 0;
    // Asks every pending transfer of the pipe to stop.
    virtual BOOL WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId) = 0;
    // A transfer stopped by WinUsb_AbortPipe answers FALSE with
    // ERROR_OPERATION_ABORTED and the bytes it moved before.
    virtual BOOL WinUsb_GetOverlappedResult(WINUSB_INTERFACE_HANDLE interfaceHandle, LPOVERLAPPED overlapped,
                                            LPDWORD numberOfBytesTransferred, BOOL wait) = 0;
    // WAIT_OBJECT_0 once the transfer has ended, WAIT_TIMEOUT, or WAIT_FAILED.
    virtual DWORD WaitForOverlapped(WINUSB_INTERFACE_HANDLE interfaceHandle, LPOVERLAPPED overlapped,
                                    DWORD milliseconds) = 0;

protected:
    ~IWinUsbApi() = default;  // the facade has no destructor slot
};

extern IWinUsbApi* g_pWinUsbApi;

// Forwarding base: every operation calls the same operation of a target (by
// default the real facade). A test double overrides only what it fakes.
class CWinUsbApiWrapper : public IWinUsbApi {
public:
    explicit CWinUsbApiWrapper(IWinUsbApi* target = g_pWinUsbApi) : m_target(target) {}
    virtual ~CWinUsbApiWrapper() = default;

    BOOL OpenInterface(LPCWSTR interfaceFolder, WINUSB_INTERFACE_HANDLE* interfaceHandle) override
    {
        return m_target->OpenInterface(interfaceFolder, interfaceHandle);
    }
    BOOL WinUsb_Free(WINUSB_INTERFACE_HANDLE interfaceHandle) override
    {
        return m_target->WinUsb_Free(interfaceHandle);
    }
    BOOL WinUsb_QueryInterfaceSettings(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR alternateSetting,
                                       USB_INTERFACE_DESCRIPTOR* descriptor) override
    {
        return m_target->WinUsb_QueryInterfaceSettings(interfaceHandle, alternateSetting, descriptor);
    }
    BOOL WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR alternateSetting, UCHAR pipeIndex,
                          WINUSB_PIPE_INFORMATION* pipeInformation) override
    {
        return m_target->WinUsb_QueryPipe(interfaceHandle, alternateSetting, pipeIndex, pipeInformation);
    }
    BOOL WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, UCHAR* buffer, ULONG bufferLength,
                         ULONG* lengthTransferred, LPOVERLAPPED overlapped) override
    {
        return m_target->WinUsb_ReadPipe(interfaceHandle, pipeId, buffer, bufferLength, lengthTransferred,
                                         overlapped);
    }
    BOOL WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, UCHAR* buffer, ULONG bufferLength,
                          ULONG* lengthTransferred, LPOVERLAPPED overlapped) override
    {
        return m_target->WinUsb_WritePipe(interfaceHandle, pipeId, buffer, bufferLength, lengthTransferred,
                                          overlapped);
    }
    BOOL WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId) override
    {
        return m_target->WinUsb_AbortPipe(interfaceHandle, pipeId);
    }
    BOOL WinUsb_GetOverlappedResult(WINUSB_INTERFACE_HANDLE interfaceHandle, LPOVERLAPPED overlapped,
                                    LPDWORD numberOfBytesTransferred, BOOL wait) override
    {
        return m_target->WinUsb_GetOverlappedResult(interfaceHandle, overlapped, numberOfBytesTransferred, wait);
    }
    DWORD WaitForOverlapped(WINUSB_INTERFACE_HANDLE interfaceHandle, LPOVERLAPPED overlapped,
                            DWORD milliseconds) override
    {
        return m_target->WaitForOverlapped(interfaceHandle, overlapped, milliseconds);
    }

protected:
    IWinUsbApi* Target() const { return m_target; }

private:
    IWinUsbApi* m_target;
};

}  // namespace ZRWinApi
