// A connection that plays scripted response bytes and records the request
// bytes, for protocol tests of the HTTP client. Each request (writes after a
// read, or the first write) gets the next script; a script step is a piece
// of bytes served over as many reads as the caller's buffer needs, or an
// error. Reads past the script answer IOError_Timeout.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "io/IDeviceConnection.h"
#include "io/IOErrors.h"
#include "io/testing/NullDeviceConnection.h"

namespace ZRIOStack::testing {

struct Step {
    std::string bytes;
    HRESULT hr = S_OK;
};
using Script = std::vector<Step>;

class CScriptedConnection : public ZRTest::CNullDeviceConnection {
public:
    explicit CScriptedConnection(std::vector<Script> scripts = {}, std::wstring address = L"10.0.0.5",
                                 std::wstring port = L"8080")
        : m_scripts(std::move(scripts)), m_address(std::move(address)), m_port(std::move(port))
    {
        SetNoAutoDelete(true);
    }

    std::vector<std::string> requests;  // bytes written, one entry per request
    std::deque<HRESULT> openResults;    // answers of Open before it succeeds
    std::vector<ULONG> readTimeouts;    // every SetReadTimeout value
    int sessions = 0;
    int opens = 0;
    int closes = 0;

    HRESULT Open(ZRUtils::IProgress*) override
    {
        ++opens;
        if (!openResults.empty()) {
            HRESULT hr = openResults.front();
            openResults.pop_front();
            if (hr != S_OK) return hr;
        }
        ++sessions;
        return S_OK;
    }
    bool IsOpen() override { return sessions > 0; }
    HRESULT Close() override
    {
        ++closes;
        if (sessions > 0) --sessions;
        return S_OK;
    }
    HRESULT Write(const BYTE* buffer, ULONG count, ULONG* written, ZRUtils::IProgress*) override
    {
        if (!m_writing) {
            m_writing = true;
            requests.emplace_back();
            m_current = requests.size() - 1;
            m_step = 0;
            m_offset = 0;
        }
        requests.back().append(reinterpret_cast<const char*>(buffer), count);
        *written = count;
        return S_OK;
    }

    HRESULT Read(BYTE* buffer, ULONG size, ULONG* read, ZRUtils::IProgress*) override
    {
        *read = 0;
        m_writing = false;
        if (requests.empty() || m_current >= m_scripts.size()) return IOError_Timeout;
        Script& script = m_scripts[m_current];
        while (m_step < script.size() && script[m_step].hr == S_OK && m_offset >= script[m_step].bytes.size()) {
            ++m_step;
            m_offset = 0;
        }
        if (m_step >= script.size()) return IOError_Timeout;
        Step& step = script[m_step];
        if (step.hr != S_OK) {
            ++m_step;
            return step.hr;
        }
        ULONG take = static_cast<ULONG>(std::min<size_t>(size, step.bytes.size() - m_offset));
        std::copy_n(step.bytes.data() + m_offset, take, buffer);
        m_offset += take;
        *read = take;
        return S_OK;
    }

    const wchar_t* GetAddress() override { return m_address.empty() ? nullptr : m_address.c_str(); }
    const wchar_t* GetPort() override { return m_port.empty() ? nullptr : m_port.c_str(); }
    void SetPort(const wchar_t* port) override { m_port = port ? port : L""; }
    const wchar_t* GetServiceAddress() override { return nullptr; }
    ULONG GetReadTimeout() override { return m_readTimeout; }
    void SetReadTimeout(ULONG ms) override
    {
        readTimeouts.push_back(ms);
        m_readTimeout = ms;
    }

private:
    std::vector<Script> m_scripts;
    std::wstring m_address;
    std::wstring m_port;
    bool m_writing = false;
    size_t m_current = 0;
    size_t m_step = 0;
    size_t m_offset = 0;
    ULONG m_readTimeout = 30000;
};

}  // namespace ZRIOStack::testing
