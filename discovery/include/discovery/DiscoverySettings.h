// Whether a discovery answer may move a device to another address.
//
// Any host that answers a search can name a different address for the
// printer it describes (dd:SimAddress), which would send firmware and
// credentials there. Such addresses are ignored unless this setting is on.
// It starts from the environment variable TESSFOLD_HONOUR_SIM_ADDRESS ("1"
// turns it on) and applies to the searches started after a change.
#pragma once

namespace ZRDiscovery {

void SetHonourSimAddress(bool honour);
bool GetHonourSimAddress();

} // namespace ZRDiscovery
