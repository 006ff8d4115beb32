// Record flags of the trace log. The same bits form the LogCategories mask
// that an administrator sets in the registry: a record is written when
// (its flags AND LogCategories) is not 0.
#pragma once

#include "platform/WinTypes.h"

namespace ZRLogging {

constexpr DWORD LOG_INFO = 0x10;               // + detail level 0..15 in the low four bits
constexpr DWORD LOG_EXCEPTION = 0x20;          // "(EX) "
constexpr DWORD LOG_WARNING = 0x40;            // "(WN) "
constexpr DWORD LOG_ERROR = 0x80;              // "(##) "
constexpr DWORD LOG_DEBUG = 0x200;             // "(DB) "
constexpr DWORD LOG_ENTRY = 0x400;             // "(->) " scope entry (written by CLogFunction)
constexpr DWORD LOG_EXIT = 0x800;              // "(<-) " scope exit (written by CLogFunction)
constexpr DWORD LOG_ENTRY_PARAMS = 0x4000000;  // "(IP) " entry with parameters, with LOG_ENTRY
constexpr DWORD LOG_RETURN = 0x10000000;       // return value line, no tag
constexpr DWORD LOG_ERROR_TEXT = 0x20000000;   // "(**) " error text after an exit
constexpr DWORD LOG_HEADER = 0x40000000;       // "(++) " log-file header line

constexpr DWORD LOG_LEVEL_MASK = 0xF;

// Information record of a detail level: LogInfo(4) == 0x14.
constexpr DWORD LogInfo(unsigned level)
{
    return LOG_INFO | (level & LOG_LEVEL_MASK);
}

}  // namespace ZRLogging
