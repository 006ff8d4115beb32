// The registry of the secrets the program sends or reads (passwords, pass
// phrases, keys, printer identifiers). The connections' byte dumps blank
// every occurrence of each, plain or escaped (XML or HTML entities, percent
// escapes), wherever the reads and the chunked framing cut it; so do the log
// lines that quote a printer's text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ZRIOStack {

// `bytes` as they go on the wire (or arrive), as they are.
void RegisterTraceSecret(std::string_view bytes);
// A text, in these forms: its UTF-8 bytes, their hex digits in either case
// (the form of binary element values) and their Base64 form; and when the
// text has a code page 1252 form, those bytes and their Base64 form (not
// their hex digits).
void RegisterTraceSecret(const std::wstring& text);

// What is registered so far (the newest few thousand).
std::shared_ptr<const std::vector<std::string>> RegisteredTraceSecrets();
// Forgets every registered secret: for tests that check exact dumps.
void ForgetTraceSecrets();

}  // namespace ZRIOStack
