// The text form of one hive file, in the layout of "Windows Registry Editor
// Version 5.00" files, UTF-8 encoded:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\QM]
//   ;LastWrite=133790000000000000
//   "Name"="text"
//   "Flags"=dword:0000001f
//   "Data"=hex:01,02
//   "Path"=hex(2):25,00,00,00
//
// Every key is written with its last-write time (a comment line, so other
// readers skip it). Text of the string types that cannot be written as a
// quoted string (embedded NUL or control characters, missing terminator) and
// the REG_EXPAND_SZ / REG_MULTI_SZ types are written as hex(n) UTF-16LE bytes.
//
// The parser takes outside input: it never fails and never throws on
// malformed text; lines it cannot read are skipped, keys of another hive
// root are ignored.
#pragma once

#include <string>
#include <string_view>

#include "winapi/registry/RegTree.h"

namespace ZRWinApi::Registry {

// `rootName` is the hive's root as written in key headers ("HKEY_CURRENT_USER").
void ParseHiveText(std::string_view text, std::wstring_view rootName, RegKey& root);
std::string FormatHiveText(const RegKey& root, std::wstring_view rootName);

// Key and value names that the text form can hold: no line breaks (and no
// backslash in a key name).
bool IsStorableKeyName(std::wstring_view name);
bool IsStorableValueName(std::wstring_view name);

}  // namespace ZRWinApi::Registry
