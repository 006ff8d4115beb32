// Certificate checking of the HTTPS connection.
//
// Printers present self-signed certificates, so by default every server
// certificate is accepted and each one that would fail a full check (chain,
// dates, name) is reported by a warning line in the trace log. Turning the
// check on makes such a connection fail instead. The setting starts from the
// environment variable TESSFOLD_VERIFY_TLS ("1" turns it on) and may be
// changed at any time; it applies from the next HTTPS connection opened.
#pragma once

namespace ZRIOStack {

void SetVerifyServerCertificates(bool verify);
bool GetVerifyServerCertificates();

}  // namespace ZRIOStack
