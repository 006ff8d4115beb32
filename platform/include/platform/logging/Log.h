// Trace log: include this header to trace.
//
// Usage
//   1. Once per library, in one .cpp, define the library's module at namespace
//      scope, and declare its accessor in a header of the library:
//          ZR_LOG_DEFINE_MODULE(IOLogModule, L"IOCommon")   // .cpp
//          ZR_LOG_DECLARE_MODULE(IOLogModule)               // header
//      (the platform layer's own module is ZRLogging::UtilsLogModule, "Utils").
//   2. Once per source file, after the includes, at global namespace scope:
//          ZR_LOG_SOURCE_FILE(IOLogModule)
//      (a qualified accessor also works: ZR_LOG_SOURCE_FILE(ZRIOStack::IOLogModule))
//   3. On the first line of every public operation open a scope; it declares
//      the local tracer `zrLog`:
//          HRESULT CFoo::Bar(int n)
//          {
//              ZR_LOG_SCOPE(L"ZRIOStack::CFoo::Bar");            // or, with parameters:
//              // ZR_LOG_SCOPE_PARAMS(L"ZRIOStack::CFoo::Bar", L"n=%d", n);
//              ZR_LOG(ZRLogging::LOG_ERROR, L"open failed: %s", path.c_str());
//              ZR_LOG(ZRLogging::LogInfo(4), L"read %d bytes", n);
//              return zrLog.SetResult(hr);                      // exit line + error text when hr != 0
//          }
//      Typed results: ZR_LOG_SCOPE_BOOL(name) / ZR_LOG_SCOPE_INT(name), then
//      `return zrLog.SetReturn(value);` ("Return: TRUE"/"Return: %d" at exit).
//   4. Outside any scope (static helpers, threads without a tracer):
//          ZR_LOG_NOSCOPE(ZRLogging::LogInfo(4), L"text %d", n);
//
// Formats are MSVC-style wide formats: "%s" is a wide string (wchar_t*),
// "%S" a narrow one (char*), "%I64d" 64-bit. Pass .c_str(), never a std::wstring.
// Tracing never fails towards the caller and keeps the thread's last error.
#pragma once

#include "platform/logging/CLogFunction.h"
#include "platform/logging/CLogModule.h"
#include "platform/logging/CLogSourceFile.h"
#include "platform/logging/LogFlags.h"

// Defines `ZRLogging::CLogModule& accessor()`: the library's module, built on
// first use (so tracing from static initialisers is safe) and never destroyed:
// objects that trace from their destructors
// (static registries, the live-object set) may run after any other static
// has gone, and must still find their module.
#define ZR_LOG_DEFINE_MODULE(accessor, name)                           \
    ::ZRLogging::CLogModule& accessor()                                \
    {                                                                  \
        static ::ZRLogging::CLogModule* const s_zrLogModule =          \
            new ::ZRLogging::CLogModule(name, __DATE__, __TIME__, 30); \
        return *s_zrLogModule;                                         \
    }

#define ZR_LOG_DECLARE_MODULE(accessor) ::ZRLogging::CLogModule& accessor()

// The source file's tag, bound to its library's module.
#define ZR_LOG_SOURCE_FILE(accessor)                                                   \
    namespace {                                                                        \
    [[maybe_unused]] constinit ::ZRLogging::CLogSourceFile zrLogSourceFile_(__FILE__); \
    [[maybe_unused]] ::ZRLogging::CLogModule* zrLogModule_()                           \
    {                                                                                  \
        return &accessor();                                                            \
    }                                                                                  \
    }

#define ZR_LOG_SCOPE(qualifiedName) \
    ::ZRLogging::CLogFunction zrLog(zrLogModule_(), &zrLogSourceFile_, qualifiedName, __LINE__)

#define ZR_LOG_SCOPE_PARAMS(qualifiedName, paramFormat, ...)                                    \
    ::ZRLogging::CLogFunction zrLog(zrLogModule_(), &zrLogSourceFile_, qualifiedName, __LINE__, \
                                    paramFormat __VA_OPT__(, ) __VA_ARGS__)

#define ZR_LOG_SCOPE_BOOL(qualifiedName)                                                                   \
    ::ZRLogging::CLogFunctionT<bool> zrLog(&::ZRLogging::LogBoolReturn, zrLogModule_(), &zrLogSourceFile_, \
                                           qualifiedName, __LINE__)

#define ZR_LOG_SCOPE_INT(qualifiedName)                                                                  \
    ::ZRLogging::CLogFunctionT<int> zrLog(&::ZRLogging::LogIntReturn, zrLogModule_(), &zrLogSourceFile_, \
                                          qualifiedName, __LINE__)

// A record through the current scope `zrLog`.
#define ZR_LOG(flags, format, ...) zrLog.LogFormattedString((flags), __LINE__, format __VA_OPT__(, ) __VA_ARGS__)

// A record without scope (the module's default settings).
#define ZR_LOG_NOSCOPE(flags, format, ...) \
    zrLogModule_()->LogFormattedString(nullptr, (flags), format __VA_OPT__(, ) __VA_ARGS__)

namespace ZRLogging {
// The platform layer's own module ("Utils").
ZR_LOG_DECLARE_MODULE(UtilsLogModule);
}  // namespace ZRLogging
