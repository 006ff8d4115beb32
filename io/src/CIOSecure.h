// The HTTPS connection: the addressing of the network connection with an
// HTTPS session in place of the socket. It carries HTTP itself
// (SupportsNavigate), so the HTTP client hands it whole requests.
#pragma once

#include <memory>

#include "CIONetwork.h"

namespace ZRIOStack {

class CCurlSession;

template <typename TBase>
class CIOSecureT : public TBase {
public:
    CIOSecureT();
    ~CIOSecureT() override;

    bool SupportsNavigate() override { return true; }
    HRESULT Navigate(IHTTPNavigateParams* params, IHTTPClient* client, ZRUtils::IProgress* progress) override;
    HRESULT Open(ZRUtils::IProgress* progress) override;
    bool IsOpen() override;
    HRESULT Close() override;
    HRESULT Init(const wchar_t* address) override;
    void Cleanup() override;
    virtual CIOSecureT* CreateInstance();

private:
    bool SendRequest(struct CurlExchange& exchange);

    std::unique_ptr<CCurlSession> m_connectionHandle;  // session + connection: one curl handle
    bool m_ignoreUnknownAuthority = true;
    bool m_verify = false;
    bool m_certificateWarned = false;
};

extern template class CIOSecureT<CIONetwork>;

}  // namespace ZRIOStack
