// A scripted discovery library for the device manager's discovery client:
// every search records what it was asked and delivers the prepared answers
// as the real server does (Add / Remove on the client, then exactly one
// SearchComplete or SearchFailed).
#pragma once

#include <string>
#include <vector>

#include "discovery/CDiscoveredDevice.h"
#include "search/CDiscoveryClient.h"

namespace ZRDeviceManager::testing {

// Sets the protected fields of CDiscoveredDevice directly in the constructor, and the optional
// fields through setters that return this object, so a test can chain them after construction as
// in record.Mfg(...).Host(...).Mac(...).Adapter(...).
class CRecord : public ZRDiscovery::CDiscoveredDevice {
public:
    CRecord(std::wstring id, std::wstring serial, std::wstring mdl, std::wstring ip, int services = 0)
    {
        m_id = std::move(id);
        m_serialNumber = std::move(serial);
        m_mdl = std::move(mdl);
        m_ipAddress = std::move(ip);
        m_services = services;
    }
    // The comma operator assigns the field first and then yields *this, which is what lets the
    // setters chain.
    CRecord& Mfg(std::wstring mfg) { return m_mfg = std::move(mfg), *this; }
    CRecord& Host(std::wstring host) { return m_hostName = std::move(host), *this; }
    CRecord& Mac(std::wstring mac) { return m_hardwareAddress = std::move(mac), *this; }
    CRecord& Adapter(int type) { return m_adapterType = type, *this; }
};

// One scripted answer: with bye false Run delivers the record through Add and counts it, with bye
// true through Remove. Run passes the address of the record stored in the vector, so that record
// lives as long as the vector entry does.
struct FakeAnswer {
    CRecord record;
    bool bye = false;
};

// All of its state is static inline, so the library callbacks and every CServer read the same
// script. Constructing an instance resets the script and the counters and installs the library
// table, and destroying it passes null to SetLibrary.
class CFakeDiscovery {
public:
    // The scripted state of the next searches.
    static inline std::vector<FakeAnswer> answers;
    // The result a search gives when it delivers no Add; Run turns DiscoveryOk and
    // DiscoveryStopped into DiscoveryNothingFound, and passes any other value on to SearchFailed.
    static inline ZRDiscovery::DiscoveryResult engineResult = ZRDiscovery::DiscoveryOk;
    static inline ZRDiscovery::DiscoveryResult initResult = ZRDiscovery::DiscoveryOk;
    // What the searches were asked.
    static inline std::vector<std::wstring> searches;  // "id:...", "address:...", "type:..."
    // servers goes up in Create and down in Destroy, so after a test it is the number of servers
    // still alive.
    static inline int initCalls = 0, termCalls = 0, servers = 0;

    CFakeDiscovery()
    {
        answers.clear();
        searches.clear();
        engineResult = initResult = ZRDiscovery::DiscoveryOk;
        initCalls = termCalls = servers = 0;
        // A function-local static is built once and outlives the constructor, so the pointer
        // handed to SetLibrary stays valid for later instances too.
        static const DiscoveryLibrary library = {&Init, &Term, &Create, &Destroy};
        CDiscoveryClient::SetLibrary(&library);
    }
    ~CFakeDiscovery() { CDiscoveryClient::SetLibrary(nullptr); }

private:
    class CServer : public ZRDiscovery::IDiscoveryServer {
    public:
        // At most one client at a time: null gives DiscoveryInvalidArgument and a second client
        // gives DiscoveryClientRegistered until the first one unregisters.
        ZRDiscovery::DiscoveryResult RegisterClient(ZRDiscovery::IDiscoveryClient* client) override
        {
            if (!client) return ZRDiscovery::DiscoveryInvalidArgument;
            if (m_client) return ZRDiscovery::DiscoveryClientRegistered;
            m_client = client;
            return ZRDiscovery::DiscoveryOk;
        }
        ZRDiscovery::DiscoveryResult UnregisterClient(ZRDiscovery::IDiscoveryClient* client) override
        {
            // Any pointer other than the registered one is refused; clearing the field lets
            // another client register afterwards.
            if (client != m_client) return ZRDiscovery::DiscoveryClientNotRegistered;
            m_client = nullptr;
            return ZRDiscovery::DiscoveryOk;
        }
        ZRDiscovery::DiscoveryResult SearchById(const wchar_t* id, const wchar_t* tag) override
        {
            return Run(L"id:", id, tag);
        }
        ZRDiscovery::DiscoveryResult SearchByAddress(const wchar_t* address, const wchar_t* tag) override
        {
            return Run(L"address:", address, tag);
        }
        ZRDiscovery::DiscoveryResult SearchByType(const wchar_t* type, const wchar_t* tag) override
        {
            return Run(L"type:", type, tag);
        }

    private:
        // The completion rule of the real server: a delivered Add makes the
        // search a success; nothing delivered gives the engine's failure or 11.
        ZRDiscovery::DiscoveryResult Run(const wchar_t* kind, const wchar_t* text, const wchar_t* tag)
        {
            // The query is recorded before anything is delivered, with a null text written as
            // "(null)", so a test can compare the exact sequence of searches.
            searches.push_back(std::wstring(kind) + (text ? text : L"(null)"));
            int added = 0;
            for (FakeAnswer& answer : answers) {
                // The client is asked at 50 before each answer, and a false reply stops delivery
                // of that answer and all later ones. The final report and the completion callback
                // still follow, so with two answers and a client that refuses at once, added stays
                // 0 and the result is DiscoveryNothingFound.
                if (!m_client->SearchProgress(50, tag)) break;
                if (answer.bye) {
                    m_client->Remove(&answer.record, tag);
                } else {
                    m_client->Add(&answer.record, tag);
                    ++added;
                }
            }
            // The final report is sent whether or not delivery stopped, and its reply is ignored.
            m_client->SearchProgress(100, tag);
            ZRDiscovery::DiscoveryResult result = engineResult;
            // Worked cases: one Add with any engineResult gives DiscoveryOk; only Remove answers
            // with engineResult DiscoveryOk gives DiscoveryNothingFound; no answers with some
            // other failure passes that failure on.
            if (added > 0)
                result = ZRDiscovery::DiscoveryOk;
            else if (result == ZRDiscovery::DiscoveryOk || result == ZRDiscovery::DiscoveryStopped)
                result = ZRDiscovery::DiscoveryNothingFound;
            // Exactly one of the two callbacks is made, and the value returned matches the one the
            // client was given.
            if (result == ZRDiscovery::DiscoveryOk)
                m_client->SearchComplete(tag);
            else
                m_client->SearchFailed(result, tag);
            return result;
        }

        // Not owned; only set and cleared by RegisterClient and UnregisterClient.
        ZRDiscovery::IDiscoveryClient* m_client = nullptr;
    };

    static ZRDiscovery::DiscoveryResult Init()
    {
        ++initCalls;
        // Lets a test make the start of the library fail while initCalls still counts the attempt.
        return initResult;
    }
    static ZRDiscovery::DiscoveryResult Term()
    {
        ++termCalls;
        return ZRDiscovery::DiscoveryOk;
    }
    static ZRDiscovery::DiscoveryResult Create(ZRDiscovery::IDiscoveryServer** server)
    {
        ++servers;
        *server = new CServer();
        return ZRDiscovery::DiscoveryOk;
    }
    static ZRDiscovery::DiscoveryResult Destroy(ZRDiscovery::IDiscoveryServer* server)
    {
        --servers;
        delete server;
        return ZRDiscovery::DiscoveryOk;
    }
};

}  // namespace ZRDeviceManager::testing
