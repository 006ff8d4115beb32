// The one owner of a socket, closed through the sockets facade (a failed
// close leaves the facade's error).
#pragma once

#include "platform/winapi/IWinSockApi.h"
#include "platform/winapi/UniqueResource.h"

namespace ZRWinApi {

struct SocketTraits {
    using Value = SOCKET;
    static constexpr SOCKET None() { return INVALID_SOCKET; }
    static bool IsValid(SOCKET socket) { return socket != INVALID_SOCKET; }
    static bool Close(SOCKET socket) { return g_pWinSockApi->closesocket(socket) == 0; }
};

using CUniqueSocket = TUniqueResource<SocketTraits>;

}  // namespace ZRWinApi
