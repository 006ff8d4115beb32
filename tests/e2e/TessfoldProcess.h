// Starts a private copy of the Tessfold program from a whole-program test:
// its own runtime folder (single-instance lock), registry and home inside the
// copy's folder, the test's environment on top, never a search on the
// machine's own network unless the test names interfaces itself, and the
// file-backed spooler store unless the test names its spooler.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace ZRTest {

struct TessfoldRun {
    std::string folder;                 // holds the copy "Tessfold" and its files
    std::vector<std::string> args;      // after the program's path
    std::vector<std::string> env;       // NAME=value, over the defaults and the test's environment
    std::vector<std::string> launcher;  // put before the program (e.g. timeout, ip netns exec)
    bool withDisplay = true;            // false: no DISPLAY / WAYLAND_DISPLAY
    bool inFolder = false;              // start in the copy's folder
    std::string stderrPath;             // not empty: standard error goes to this file
};

inline pid_t StartTessfold(const TessfoldRun& run)
{
    std::vector<std::string> env = run.env;
    const auto has = [&env](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const std::string& e : env)
            if (e.rfind(name, 0) == 0) return true;
        return false;
    };
    for (const std::string& entry :
         {"XDG_RUNTIME_DIR=" + run.folder + "/runtime", "TESSFOLD_REGISTRY_DIR=" + run.folder + "/registry",
          "HOME=" + run.folder, std::string("TESSFOLD_DISCOVERY_INTERFACES=none"),
          std::string("TESSFOLD_SPOOLER=file")})
        if (!has(entry)) env.push_back(entry);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (has(entry)) continue;
        if (!run.withDisplay && (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0))
            continue;
        env.push_back(entry);
    }
    std::vector<std::string> args = run.launcher;
    args.push_back(run.folder + "/Tessfold");
    args.insert(args.end(), run.args.begin(), run.args.end());

    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (run.inFolder) posix_spawn_file_actions_addchdir_np(&actions, run.folder.c_str());
    if (!run.stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, run.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// The whole text of a file the program wrote ("" when there is none).
inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// How often `part` occurs in `text`.
inline size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A signal set of /proc/PID/status ("SigCgt": signals the process catches,
// "ShdPnd": signals sent to it and not yet taken); 0 once it has ended.
inline unsigned long long SignalSet(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    return 0;
}

inline bool HasSignal(unsigned long long set, int signal)
{
    return (set & (1ull << (signal - 1))) != 0;
}

// The exit code, or -1 when the process did not end by itself.
inline int WaitForTessfold(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace ZRTest
