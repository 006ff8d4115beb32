#include "discovery/DiscoverySettings.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ZRDiscovery {

namespace {

std::atomic<int>& HonourSimAddress()
{
    static std::atomic<int> honour{[] {
        const char* value = std::getenv("TESSFOLD_HONOUR_SIM_ADDRESS");
        return value && std::strcmp(value, "1") == 0 ? 1 : 0;
    }()};
    return honour;
}

} // namespace

void SetHonourSimAddress(bool honour) { HonourSimAddress() = honour ? 1 : 0; }
bool GetHonourSimAddress() { return HonourSimAddress() != 0; }

} // namespace ZRDiscovery
