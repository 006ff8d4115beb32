// The secrets the program sends or reads (passwords, pass phrases, keys,
// printer identifiers). The connections' byte dumps blank every occurrence of
// each, plain or escaped (XML or HTML entities, percent escapes), wherever the
// reads and the chunked framing cut it; so do the log lines that quote a
// printer's text (MaskTraceSecrets).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ZRIOStack {

// `bytes` as they go on the wire (or arrive).
void RegisterTraceSecret(std::string_view bytes);
// A text: its UTF-8 and code page 1252 bytes, their hex digits (the form of
// binary element values, either case) and their Base64 form.
void RegisterTraceSecret(const std::wstring& text);

// A printer's text (a location, a header value, a reason phrase) for a log
// line, with every registered secret in it, in any registered form, plain or
// escaped, replaced by "********".
std::wstring MaskTraceSecrets(const std::wstring& text);

// What is registered so far (the newest few hundred).
std::shared_ptr<const std::vector<std::string>> RegisteredTraceSecrets();
// Forgets every registered secret: for tests that check exact dumps.
void ForgetTraceSecrets();

}  // namespace ZRIOStack
