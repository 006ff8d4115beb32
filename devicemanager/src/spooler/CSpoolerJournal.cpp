#include "spooler/CSpoolerJournal.h"

#include <algorithm>
#include <sstream>

#include "platform/utils/FileText.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/UniqueFd.h"

namespace ZRDeviceManager {
namespace {

constexpr char kFile[] = "undo";

std::vector<SpoolerUndo> Parse(const std::string& text)
{
    std::vector<SpoolerUndo> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos) continue;
        entries.push_back(
            {line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return entries;
}

// A field never ends its line.
std::string OneLine(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

}  // namespace

template <typename F>
bool CSpoolerJournal::Change(F change)
{
    std::lock_guard<std::mutex> lock(m_lock);
    ZRWinApi::IKernelApi& kernel = *ZRWinApi::g_pKernelApi;
    const ZRWinApi::CUniqueFd dir = ZRUtils::OpenFolderCreating(ZRUtils::Utf8ToWide(m_folder));
    if (!dir.IsValid()) return false;
    // Held until the file is replaced: another process's change waits.
    const ZRWinApi::CUniqueFd fileLock(
        kernel.OpenFileAt(dir.Get(), "undo.lock", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    if (!fileLock.IsValid() || !kernel.LockDescriptor(fileLock.Get())) return false;
    std::vector<SpoolerUndo> entries = Entries();
    if (!change(entries)) return true;
    std::string text;
    for (const SpoolerUndo& e : entries)
        text += OneLine(e.kind) + "\t" + OneLine(e.queue) + "\t" + OneLine(e.value) + "\n";
    return ZRUtils::ReplaceFileAt(dir.Get(), kFile, text);
}

bool CSpoolerJournal::Add(const SpoolerUndo& entry)
{
    return Change([&](std::vector<SpoolerUndo>& entries) {
        if (std::find(entries.begin(), entries.end(), entry) != entries.end()) return false;
        entries.push_back(entry);
        return true;
    });
}

void CSpoolerJournal::Remove(const SpoolerUndo& entry)
{
    Change([&](std::vector<SpoolerUndo>& entries) {
        const auto end = std::remove(entries.begin(), entries.end(), entry);
        if (end == entries.end()) return false;
        entries.erase(end, entries.end());
        return true;
    });
}

std::vector<SpoolerUndo> CSpoolerJournal::Entries() const
{
    std::string text;
    ZRUtils::ReadFileText(ZRUtils::Utf8ToWide(m_folder + "/" + kFile), text);  // none: nothing to undo
    return Parse(text);
}

}  // namespace ZRDeviceManager
