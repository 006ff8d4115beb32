// Settings of the discovery library.
//
// Whether a discovery answer may move a device to another address:
// Any host that answers a search can name a different address for the
// printer it describes (dd:SimAddress), which would send firmware and
// credentials there. Such addresses are ignored unless this setting is on.
// It comes from the environment variable TESSFOLD_HONOUR_SIM_ADDRESS ("1"
// turns it on), read once.
#pragma once

namespace ZRDiscovery {

bool GetHonourSimAddress();

// The network interfaces that searches by type and by id may use, by name,
// separated by commas or spaces; null: every interface. A list that names no
// interface of the machine leaves such searches without local address (they
// fail at once). It starts from the environment variable
// TESSFOLD_DISCOVERY_INTERFACES and applies to the searches started after a
// change; test runs use it to keep discovery off the machine's own network.
void SetDiscoveryInterfaces(const char* names);
bool DiscoveryInterfaceAllowed(const char* name);

}  // namespace ZRDiscovery
