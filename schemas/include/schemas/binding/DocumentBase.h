// Base of the generated document classes: a TypeBase over the document node
// with loading, saving and the schema location.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "schemas/binding/TypeBase.h"

namespace ZRXmlBinding {

class DocumentBase : public TypeBase {
public:
    using TypeBase::TypeBase;

    // Clears bytes, then writes an XML declaration with the given encoding
    // name followed by the document in that encoding. Throws
    // ComError(E_POINTER) on an empty document, ComError(E_FAIL) when the
    // encoding is unknown.
    void SaveToBinary(std::vector<std::uint8_t>& bytes, const std::wstring& encoding) const;
    // Writes xsi:schemaLocation ("<namespace> <location>") on a root in a
    // namespace, xsi:noNamespaceSchemaLocation otherwise. Throws
    // InvalidOperationException when the document has no root element.
    void SetSchemaLocation(const std::wstring& location);
    // Releases this object's reference; other objects keep the tree alive.
    void DestroyDocument();

protected:
    // A new document without root element.
    static NodeRef CreateDocumentNode();
    // Parse errors throw DataSourceUnavailableException. Documents are
    // parsed without DTD loading, entity substitution or network access,
    // and whitespace-only text nodes are dropped.
    static NodeRef LoadFileNode(const std::wstring& pathOrUrl);
    // Zero bytes give a null reference (an empty document object).
    static NodeRef LoadBinaryNode(std::span<const std::uint8_t> bytes);
};

}  // namespace ZRXmlBinding
