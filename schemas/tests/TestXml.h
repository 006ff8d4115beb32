// Helpers of the schema tests: documents written with {prefix} placeholders
// for the namespace URIs of a set, and byte/text conversions.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "schemas/binding/Binding.h"

namespace ZRSchemasTest {

// The URI of a namespace prefix in the set's namespace table.
inline std::string Uri(const ZRXmlBinding::Binder& binder, const std::string& prefix)
{
    for (std::size_t i = 0; i < binder.namespaceCount; ++i) {
        if (prefix == binder.namespaces[i].prefix) return binder.namespaces[i].uri;
    }
    throw std::invalid_argument("no namespace " + prefix);
}

// Replaces every {prefix} by the prefix's namespace URI.
inline std::string Expand(const ZRXmlBinding::Binder& binder, std::string text)
{
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open)) {
        const std::size_t close = text.find('}', open);
        const std::string uri = Uri(binder, text.substr(open + 1, close - open - 1));
        text.replace(open, close - open + 1, uri);
        open += uri.size();
    }
    return text;
}

inline std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

template <class Document>
std::string Save(const Document& doc, const std::wstring& encoding = L"UTF-8")
{
    std::vector<std::uint8_t> bytes;
    doc.SaveToBinary(bytes, encoding);
    return std::string(bytes.begin(), bytes.end());
}

// Runs f and returns the COM error code it throws, 0 when it throws none.
template <class F>
HRESULT ComErrorOf(F&& f)
{
    try {
        f();
    } catch (const ZRXmlBinding::ComError& e) {
        return e.Error();
    }
    return 0;
}

}  // namespace ZRSchemasTest

namespace ZRSchemasTest {

// Saves, reloads and checks that saving again gives the same bytes.
template <class Document>
Document RoundTrip(const Document& doc)
{
    const std::string first = Save(doc);
    Document again = Document::LoadFromBinary(Bytes(first));
    if (Save(again) != first)
        throw std::runtime_error("saving the reloaded document changed it:\n" + first + "\n" + Save(again));
    return again;
}

}  // namespace ZRSchemasTest
