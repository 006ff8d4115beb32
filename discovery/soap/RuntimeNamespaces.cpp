// The gSOAP runtime refers to a global default namespace table. Every context
// of ours replaces it with DiscoveryNamespaces(), so it stays empty; it lives
// beside the generated hooks so that it is linked wherever the runtime is.
#include "ZRDiscoverySoapH.h"

__attribute__((visibility("default"))) struct Namespace namespaces[] = {{nullptr, nullptr, nullptr, nullptr}};
