// Our facade over libcurl: one HTTPS session (an easy handle that keeps its
// connection between requests) performing whole exchanges. Nothing above it
// sees a curl type or code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace ZRIOStack {

struct CurlExchange {
    // in
    std::string method;  // "GET", "PUT", "POST", "DELETE", "HEAD"
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    const BYTE* body = nullptr;
    size_t bodyLength = 0;
    bool hasBody = false;
    DWORD timeoutMs = 30000;
    size_t maxBody = 0;  // 0: no limit
    // out
    int status = 0;
    std::string rawHeader;  // the last response's header block, blank line included
    std::string content;
    DWORD error = 0;  // Win32-style error of a failed exchange
    std::string errorText;
    long verifyResult = 0;  // the certificate check's result (0: it would pass)
    std::string verifyText;
};

class CCurlSession {
public:
    // `verify`: fail on a certificate that does not pass the full check.
    CCurlSession(const std::string& host, bool verify);
    ~CCurlSession();
    CCurlSession(const CCurlSession&) = delete;
    CCurlSession& operator=(const CCurlSession&) = delete;

    bool IsValid() const;
    // True when the exchange completed (any HTTP status).
    bool Perform(CurlExchange& exchange);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ZRIOStack
