// The descriptor and socket owners close what they hold exactly once, and
// through the facades, so a test double sees every close.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/UniqueFd.h"
#include "platform/winapi/UniqueSocket.h"

using namespace ZRWinApi;

namespace {

// Records each descriptor it is asked to close, then forwards the call to the real wrapper, so the
// descriptor is truly closed.
struct CCloseCountingKernel : CKernelApiWrapper {
    std::vector<int> closed;
    BOOL CloseDescriptor(int fd) override
    {
        closed.push_back(fd);
        return CKernelApiWrapper::CloseDescriptor(fd);
    }
};

// Records each socket it is asked to close and still closes it through the base wrapper.
struct CCloseCountingSockets : CWinSockApiWrapper {
    std::vector<SOCKET> closed;
    int closesocket(SOCKET s) override
    {
        closed.push_back(s);
        return CWinSockApiWrapper::closesocket(s);
    }
};

}  // namespace

TEST(OwnersTest, DescriptorIsClosedOnceThroughTheKernelFacadeWhereverItMoves)
{
    CCloseCountingKernel kernel;
    CScopedApi<IKernelApi> swap(g_pKernelApi, &kernel);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        CUniqueFd reader(ends[0]);
        CUniqueFd writer(ends[1]);
        CUniqueFd moved(std::move(reader));
        EXPECT_FALSE(reader.IsValid());
        moved = std::move(moved);  // self-assignment keeps it
        EXPECT_TRUE(moved.IsValid());
        EXPECT_TRUE(writer.Close());
        EXPECT_FALSE(writer.IsValid());
        // Only the writer's end is recorded here; moving the reader closed nothing.
        EXPECT_EQ(kernel.closed, std::vector<int>{ends[1]});
        // Release gives up ownership without a close, and Reset takes it back, so the descriptor
        // is closed just once when the block ends.
        const int released = moved.Release();
        EXPECT_EQ(released, ends[0]);
        moved.Reset(released);
    }
    // The writer's end comes first because it was closed explicitly; the reader's end follows from
    // the destructor.
    EXPECT_EQ(kernel.closed, (std::vector<int>{ends[1], ends[0]}));
    // Both are gone for the system too.
    EXPECT_EQ(::fcntl(ends[0], F_GETFD), -1);
}

TEST(OwnersTest, SocketIsClosedOnceThroughTheSocketsFacade)
{
    CCloseCountingSockets sockets;
    CScopedApi<IWinSockApi> swap(g_pWinSockApi, &sockets);
    const SOCKET s = g_pWinSockApi->WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    {
        CUniqueSocket first(s);
        CUniqueSocket second;
        second = std::move(first);
        EXPECT_FALSE(first.IsValid());
        EXPECT_EQ(second.Get(), s);
        CUniqueSocket none;
        EXPECT_TRUE(none.Close());  // nothing held, nothing closed
    }
    // The moved-from first and the empty none add no entries, so s appears exactly once.
    EXPECT_EQ(sockets.closed, std::vector<SOCKET>{s});
}
