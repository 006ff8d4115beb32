// The trace-log module: construction, destruction and the record entry points.
#include "platform/logging/CLogModule.h"

#include <unistd.h>

#include "logging/LogPlatform.h"
#include "logging/LogSettings.h"
#include "platform/logging/CLogFunction.h"
#include "platform/utils/StringUtils.h"

namespace ZRLogging {

namespace {
std::wstring WidenAscii(const char* text)
{
    std::wstring out;
    for (const char* p = text; p && *p; ++p) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return out;
}
}  // namespace

CLogModule::CLogModule(const wchar_t* moduleName, const char* buildDate, const char* buildTime, DWORD pollSeconds)
{
    Construct(moduleName ? std::wstring(moduleName) : std::wstring(), buildDate, buildTime, pollSeconds);
}

CLogModule::CLogModule(const char* moduleName, const char* buildDate, const char* buildTime, DWORD pollSeconds)
{
    Construct(moduleName ? ZRUtils::Utf8ToWide(moduleName) : std::wstring(), buildDate, buildTime, pollSeconds);
}

void CLogModule::Construct(std::wstring moduleName, const char* buildDate, const char* buildTime, DWORD pollSeconds)
{
    CLastErrorRestore keepError;
    m_previousLineCounter = 0;
    m_builtOn = WidenAscii(buildDate) + L" " + WidenAscii(buildTime);
    m_moduleName = moduleName.empty() ? HoldingFileBaseName() : std::move(moduleName);
    m_pollPeriod = (pollSeconds ? pollSeconds : 30) * 1000;
    m_processText = ZRUtils::FormatW(L"[%ld] ", static_cast<LONG>(getpid()));
    m_programFileName = ProgramFileName();
    m_defaults = std::make_unique<CLogSettings>();
    m_enabled.store(true, std::memory_order_release);
}

CLogModule::~CLogModule()
{
    CLastErrorRestore keepError;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_enabled.store(false, std::memory_order_release);
        m_defaults.reset();
        m_unwrittenLines.clear();
    }
}

void CLogModule::ResetSettings()
{
    if (!m_defaults) return;
    m_defaults->lastWriteTime = 0;
    m_defaults->logInfoDetailLevel = 0;
    m_defaults->logCategories = 0;
    m_defaults->logOptions = 0;
    m_defaults->logFile = nullptr;
}

void CLogModule::LogSimpleString(CLogFunction*, DWORD, const wchar_t*, bool)
{
    // Interim: records are accepted and dropped until the writer lands.
}

void CLogModule::LogFormattedString(CLogFunction* scope, DWORD flags, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormattedStringV(scope, flags, format, args);
    va_end(args);
}

void CLogModule::LogFormattedStringV(CLogFunction*, DWORD, const wchar_t*, va_list) {}

bool CLogModule::IsEnabled(const CLogSourceFile*, DWORD, CLogSettings** settings)
{
    if (settings) *settings = nullptr;
    return false;
}

void CLogModule::RefreshSettings(CSettingsBlock&) {}

}  // namespace ZRLogging
