// Points the registry store at a folder of the test's own (the
// TESSFOLD_REGISTRY_DIR variable) until Restore() or the end of the object,
// then back at the folder the process named before, or at none.
//
//     ZRWinApi::CScopedRegistryFolder registry(folder + "/registry");
#pragma once

#include <stdlib.h>

#include <string>

namespace ZRWinApi {

class CScopedRegistryFolder {
public:
    explicit CScopedRegistryFolder(const std::string& folder)
    {
        const char* previous = std::getenv(kVariable);
        m_hadFolder = previous != nullptr;
        if (previous) m_previous = previous;
        ::setenv(kVariable, folder.c_str(), 1);
    }
    CScopedRegistryFolder(const CScopedRegistryFolder&) = delete;
    CScopedRegistryFolder& operator=(const CScopedRegistryFolder&) = delete;
    ~CScopedRegistryFolder() { Restore(); }

    void Restore()
    {
        if (m_restored) return;
        m_restored = true;
        if (m_hadFolder)
            ::setenv(kVariable, m_previous.c_str(), 1);
        else
            ::unsetenv(kVariable);
    }

private:
    static constexpr const char* kVariable = "TESSFOLD_REGISTRY_DIR";
    bool m_hadFolder = false;
    bool m_restored = false;
    std::string m_previous;
};

}  // namespace ZRWinApi
