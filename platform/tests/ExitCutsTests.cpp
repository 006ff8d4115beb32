// The cut at an early end of the process: a socket listed for it reaches
// its peer as a reset when the process end closes it; one that is no longer
// listed still ends its stream in order.
#include <gtest/gtest.h>

#include "platform/winapi/ExitCuts.h"
#include "platform/winapi/testing/TestSockets.h"

namespace {

TEST(ExitCuts, AListedSocketEndsWithAResetAnUnlistedOneInOrder)
{
    ZRWinApi::IWinSockApi& sockets = *ZRWinApi::g_pWinSockApi;
    struct Case {
        const char* name;
        bool listed;
        void (*cut)();
    } cases[] = {
        {"listed, every channel cut", true, &ZRWinApi::CutListedChannels},
        {"listed, the sockets cut", true, &ZRWinApi::CutListedSockets},
        {"unlisted", false, &ZRWinApi::CutListedChannels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool listed = c.listed;
        unsigned short port = 0;
        const ZRWinApi::SOCKET listener = ZRWinApi::ListenTcp(1, &port);
        ASSERT_NE(listener, ZRWinApi::INVALID_SOCKET);
        const ZRWinApi::SOCKET sender = ZRWinApi::ConnectTcp("127.0.0.1", port);
        const ZRWinApi::SOCKET peer = ZRWinApi::AcceptWithin(listener, 5000);
        ASSERT_NE(peer, ZRWinApi::INVALID_SOCKET);
        ASSERT_TRUE(ZRWinApi::SendAll(sender, std::string(100000, 'x')));

        const int before = ZRWinApi::CountListedForExitCut();
        ZRWinApi::ListForExitCut(sender, ZRWinApi::ExitCutKind::Socket);
        EXPECT_EQ(before + 1, ZRWinApi::CountListedForExitCut());
        if (!listed) ZRWinApi::UnlistForExitCut(sender);
        c.cut();
        // The close the end of the process would make.
        ZRWinApi::UnlistForExitCut(sender);
        sockets.closesocket(sender);
        EXPECT_EQ(before, ZRWinApi::CountListedForExitCut());

        const ZRWinApi::StreamEnd end = ZRWinApi::ReadToEnd(peer, 5000);
        EXPECT_EQ(listed ? ZRWinApi::WSAECONNRESET : 0, end.error);
        if (!listed) {
            EXPECT_EQ(100000u, end.bytes);
        }
        sockets.closesocket(peer);
        sockets.closesocket(listener);
    }
}

}  // namespace
