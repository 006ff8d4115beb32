// Linked into every test program: unless the environment names one already,
// the process gets a private temporary folder in place of /var/lib and
// /var/cache (TESSFOLD_DATA_DIR), removed when it ends, so no test run
// leaves data or cache folders behind on the machine. CTest runs each test
// in a process of its own, so each test has its own folder; programs the
// test starts inherit it unless the test names another.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class CPrivateDataFolder {
public:
    CPrivateDataFolder()
    {
        const char* set = std::getenv("TESSFOLD_DATA_DIR");
        if (set != nullptr && set[0] == '/') return;
        std::string pattern = std::filesystem::temp_directory_path().string() + "/tessfold-data-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;
        m_folder = pattern;
        m_owner = ::getpid();
        ::setenv("TESSFOLD_DATA_DIR", m_folder.c_str(), 1);
    }
    ~CPrivateDataFolder()
    {
        // A forked child that exits normally must not take the parent's folder.
        if (m_folder.empty() || ::getpid() != m_owner) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::string m_folder;
    pid_t m_owner = 0;
};

const CPrivateDataFolder s_folder;

}  // namespace
