// What the fuzz targets of the HTTP response reader share: a way into the
// reader, and a connection that serves the input in pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "CHTTPClient.h"
#include "io/IDeviceConnection.h"
#include "io/testing/NullDeviceConnection.h"

namespace ZRIOStack {

struct CHTTPClientFuzzAccess {
    static HRESULT ReadResponse(CHTTPClient& client, IHTTPNavigateParams* params)
    {
        client.ResetRequest();
        client.m_currentParams = params;
        return client.ReadResponse(nullptr);
    }
};

// Serves `size` bytes at `data` in reads of at most `piece` bytes, then
// times out; takes every write whole.
class CFuzzConnection : public ZRTest::CNullDeviceConnection {
public:
    CFuzzConnection(const uint8_t* data, size_t size, size_t piece) : m_data(data), m_size(size), m_piece(piece)
    {
        SetNoAutoDelete(true);
    }
    HRESULT Navigate(IHTTPNavigateParams*, IHTTPClient*, ZRUtils::IProgress*) override { return IOError_Fail; }
    HRESULT Read(BYTE* buffer, ULONG size, ULONG* read, ZRUtils::IProgress*) override
    {
        *read = 0;
        if (m_position >= m_size) return IOError_Timeout;
        size_t take = std::min({static_cast<size_t>(size), m_piece, m_size - m_position});
        std::copy_n(m_data + m_position, take, buffer);
        m_position += take;
        *read = static_cast<ULONG>(take);
        Delivered(buffer, take);
        return S_OK;
    }
    HRESULT Write(const BYTE*, ULONG count, ULONG* written, ZRUtils::IProgress*) override
    {
        *written = count;
        return S_OK;
    }
    const wchar_t* GetAddress() override { return L"10.0.0.5"; }
    const wchar_t* GetPort() override { return L"8080"; }
    const wchar_t* GetServiceAddress() override { return nullptr; }

protected:
    // Each read's bytes, once served.
    virtual void Delivered(const BYTE*, size_t) {}
    size_t Position() const { return m_position; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_piece;
    size_t m_position = 0;
};

}  // namespace ZRIOStack
