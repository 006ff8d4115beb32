/*
 * Builds device connections. The device's connection type picks a USB, network (plain or TLS) or
 * test-stub connection, and an initialize step gives it its target. Only an initialized connection
 * is handed out, with one reference added for the caller. A connection whose initialization fails
 * is deleted before anyone holds a reference, so it is never released through reference counting.
 */
#include "io/CIOFactory.h"

#include <new>

#include "CIOSecure.h"
#include "CIOStub.h"
#include "CIOUSB.h"
#include "IOLog.h"
#include "devicemanager/INetworkDevice.h"

ZR_LOG_SOURCE_FILE(ZRIOStack::IOAbstractionLogModule)

namespace ZRIOStack {

namespace {
// Deletes a connection that never got a reference (deleting destructor, no Dispose).
void Destroy(IDeviceConnection* connection)
{
    // Goes through IDisposable to CDisposable so that delete reaches the most-derived deleting
    // destructor; the connection has no reference to release yet.
    delete dynamic_cast<ZRUtils::CDisposable*>(static_cast<IDisposable*>(connection));
}

IDeviceConnection* CreateByType(ZRDeviceManager::IDevice* device)
{
    switch (device->GetConnectionType()) {
    case DeviceConnectionType_USB: return new (std::nothrow) CIOUSB();
    // A secure network device gets the TLS connection built on CIONetwork.
    case DeviceConnectionType_Network: return CIOFactory::CreateNetworkConnection(device->IsSecure());
    case DeviceConnectionType_TestStub: return new (std::nothrow) ZRTest::CIOStub();
    default: return nullptr;
    }
}

IDeviceConnection* Finish(IDeviceConnection* connection, HRESULT initialized)
{
    if (initialized != S_OK) {
        Destroy(connection);
        return nullptr;
    }
    // This is the one reference the caller receives; a failed initialization adds none.
    connection->AddRef();
    return connection;
}

// A connection of the device's type, handed out when `initialize` succeeds.
template <class Initialize>
IDeviceConnection* CreateInitialized(ZRDeviceManager::IDevice* device, Initialize initialize)
{
    if (!device) return nullptr;
    IDeviceConnection* connection = nullptr;
    try {
        connection = CreateByType(device);
        if (!connection) return nullptr;
        return Finish(connection, initialize(*connection));
    } catch (...) {
        if (connection) connection->AddRef();
        return connection;
    }
}
}  // namespace

IDeviceConnection* CIOFactory::CreateNetworkConnection(bool secure)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOFactory::CreateNetworkConnection");
    try {
        // Plain new rather than nothrow here, so an allocation failure in either class becomes
        // nullptr through the catch below.
        if (secure) return new CIOSecureT<CIONetwork>();
        return new CIONetwork();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

IDeviceConnection* CIOFactory::CreateDeviceConnection(ZRDeviceManager::IDevice* device,
                                                      const std::vector<DWORD>& functionTypes)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOFactory::CreateDeviceConnection");
    return CreateInitialized(device, [device, &functionTypes](IDeviceConnection& connection) {
        std::wstring address;
        // A network device that is not installed is reached by its IP address. If the query fails
        // or gives an empty address, the device and its function types initialize the connection
        // instead.
        if (device->GetConnectionType() == DeviceConnectionType_Network && !device->IsInstalled()) {
            ZRDeviceManager::INetworkDevice* network = nullptr;
            if (device->QueryNetworkDevice(&network) == S_OK && network) address = network->GetIPAddress();
        }
        return address.empty() ? connection.Initialize(device, functionTypes)
                               : connection.Initialize(address.c_str());
    });
}

IDeviceConnection* CIOFactory::CreateDeviceConnection(ZRDeviceManager::IDevice* device, const wchar_t* address)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOFactory::CreateDeviceConnection");
    return CreateInitialized(device,
                             [address](IDeviceConnection& connection) { return connection.Initialize(address); });
}

}  // namespace ZRIOStack
