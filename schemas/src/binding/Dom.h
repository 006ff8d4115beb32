// The libxml2 operations behind the binding runtime, in one place.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "schemas/binding/NodeRef.h"

namespace ZRXmlBinding::Dom {

// The node of a reference; throws ComError(E_POINTER) for a null reference.
xmlNodePtr RequireNode(const NodeRef& ref);

// A new, empty document. Throws DataTargetUnavailableException.
NodeRef NewDocument();

// Parse a document safely: no DTD loading, no entity substitution, no
// network, whitespace-only text dropped. Parse errors throw
// DataSourceUnavailableException with errorPrefix + "Parse error while
// loading: " + the parser's reason.
NodeRef ParseMemory(const char* data, std::size_t size);
NodeRef ParseFile(const std::string& pathUtf8, const std::wstring& errorPrefix);

// The text and CDATA content below a node in document order. Entity
// references are left out, never expanded.
std::string TextOf(const xmlNode* node);
// The same text: a view of the node's own content when it is one text or
// CDATA node (or an element with only one such child), else of scratch.
std::string_view TextView(const xmlNode* node, std::string& scratch);

// Replaces the node's children by one text node (none for empty text).
void ReplaceText(const NodeRef& ref, const std::string& textUtf8);

}  // namespace ZRXmlBinding::Dom
