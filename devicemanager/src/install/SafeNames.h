// Texts a printer or a record file supplies (model name, serial number, host
// name, address, GUID text) become names of queues, ports, device nodes,
// registry keys and files only through these helpers: the result holds
// nothing that could climb out of a folder or key ("../", "/", "\"), end a
// line or a string (CR, LF, NUL), or mean something to a shell, and is
// length-checked.
#pragma once

#include <string>

namespace ZRDeviceManager {

// ASCII letters and digits, "-", "_", and "." when not `first`.
bool IsSafeNameChar(wchar_t c, bool first);
// The marks and embeddings of Unicode's bidirectional algorithm (U+061C,
// U+200E/F, U+202A-U+202E, U+2066-U+2069).
bool IsBidiControl(wchar_t c);
// Characters of IsSafeNameChar kept, bidirectional controls dropped, every
// other character becomes "_", cut at `maxLength`. Empty when nothing usable
// is left.
std::wstring SafeName(const std::wstring& text, size_t maxLength);
// A numeric IPv4 or IPv6 address (a port and IPv6 brackets removed), in its
// canonical form; false for anything else (host names included).
bool NumericAddress(const std::wstring& text, std::wstring& address, bool& ipv6);
// "socket://ADDRESS:9100" of a numeric address text; empty when it is none.
std::wstring SocketDeviceUri(const std::wstring& addressText);

}  // namespace ZRDeviceManager
