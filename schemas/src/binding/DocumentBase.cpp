/*
 * Implements the document operations over the libxml2 tree owned by the DocumentHolder behind
 * m_node. Saving checks the encoding name before asking libxml2 to write the tree into a buffer,
 * which is then copied into the caller's vector. The schema location goes on the first element
 * child of the document node, using an existing declaration of the schema-instance namespace or
 * adding one there. Creation and loading return bare NodeRefs that the generated document classes
 * wrap.
 */
#include "schemas/binding/DocumentBase.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <memory>

#include "DocumentHolder.h"
#include "Dom.h"
#include "platform/utils/StringUtils.h"
#include "schemas/binding/Exceptions.h"

namespace ZRXmlBinding {
namespace {

const xmlChar* kSchemaInstance = BAD_CAST "http://www.w3.org/2001/XMLSchema-instance";

// Deleter for the unique_ptr below, so the dump buffer is freed on every path, including the throw
// after it.
struct XmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

}  // namespace

void DocumentBase::SaveToBinary(std::vector<std::uint8_t>& bytes, const std::wstring& encoding) const
{
    // Cleared before RequireNode, so the vector is empty even when an empty document throws.
    bytes.clear();
    Dom::RequireNode(m_node);
    const std::string name = ZRUtils::WideToUtf8(encoding);
    // libxml2 writes the declaration with the given name and matches the
    // name case-insensitively, the 16-bit forms (UTF-16, UTF-16BE) included.
    // An unknown name is refused here so the library never reports it on
    // stderr.
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
    if (handler == nullptr) throw ComError(E_FAIL);
    // The handler was only needed to test the name; libxml2 looks it up again while dumping.
    xmlCharEncCloseFunc(handler);

    xmlChar* raw = nullptr;
    int size = 0;
    // Format 0 adds no indentation or extra newlines.
    xmlDocDumpFormatMemoryEnc(m_node.document->doc(), &raw, &size, name.c_str(), 0);
    // Ownership is taken before the check, so a buffer returned with a negative size is still
    // freed.
    std::unique_ptr<xmlChar, XmlFree> owned(raw);
    if (raw == nullptr || size < 0) throw ComError(E_FAIL);
    bytes.assign(raw, raw + size);
}

void DocumentBase::SetSchemaLocation(const std::wstring& location)
{
    xmlNodePtr doc = Dom::RequireNode(m_node);
    // The document node's children may hold comments or processing instructions before the root,
    // so the first element is searched for.
    xmlNodePtr root = doc->children;
    while (root != nullptr && root->type != XML_ELEMENT_NODE) root = root->next;
    if (root == nullptr)
        throw InvalidOperationException(L"You have to add a root element before setting schema location.");

    // The search runs from the root upward by URI, so an existing declaration is reused whatever
    // its prefix; otherwise "xsi" is declared on the root.
    xmlNsPtr xsi = xmlSearchNsByHref(m_node.document->doc(), root, kSchemaInstance);
    if (xsi == nullptr) xsi = xmlNewNs(root, kSchemaInstance, BAD_CAST "xsi");
    if (xsi == nullptr) throw ComError(E_FAIL);

    const std::string locationUtf8 = ZRUtils::WideToUtf8(location);
    xmlAttrPtr attr = nullptr;
    // A root in namespace "urn:a" with location "a.xsd" gets schemaLocation "urn:a a.xsd"; a
    // missing or empty href takes the other branch.
    if (root->ns != nullptr && root->ns->href != nullptr && root->ns->href[0] != '\0') {
        const std::string value = std::string(reinterpret_cast<const char*>(root->ns->href)) + " " + locationUtf8;
        // xmlSetNsProp replaces an attribute of the same name and namespace, so calling this again
        // overwrites the value.
        attr = xmlSetNsProp(root, xsi, BAD_CAST "schemaLocation", BAD_CAST value.c_str());
    } else {
        attr = xmlSetNsProp(root, xsi, BAD_CAST "noNamespaceSchemaLocation", BAD_CAST locationUtf8.c_str());
    }
    if (attr == nullptr) throw ComError(E_FAIL);
}

void DocumentBase::DestroyDocument()
{
    // Only this object's share of the holder is dropped; the tree is freed when the last NodeRef
    // to it goes.
    m_node = NodeRef{};
}

NodeRef DocumentBase::CreateDocumentNode()
{
    return Dom::NewDocument();
}

NodeRef DocumentBase::LoadFileNode(const std::wstring& pathOrUrl)
{
    return Dom::ParseFile(ZRUtils::WideToUtf8(pathOrUrl), pathOrUrl + L": ");
}

NodeRef DocumentBase::LoadBinaryNode(std::span<const std::uint8_t> bytes)
{
    // No bytes give an empty document object rather than a parse error.
    if (bytes.empty()) return {};
    return Dom::ParseMemory(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace ZRXmlBinding
