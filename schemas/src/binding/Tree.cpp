// Child cursor, element creation and attribute lookup of member objects.
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>

#include "DocumentHolder.h"
#include "Dom.h"
#include "platform/utils/StringUtils.h"
#include "schemas/binding/ChildrenByMember.h"
#include "schemas/binding/Exceptions.h"
#include "schemas/binding/Members.h"

namespace ZRXmlBinding::Tree {
namespace {

const xmlChar* Xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// Elements match by local name only: the namespace is not compared, so a
// document of an older namespace binds to the newer types. The unnamed
// simple-content member matches text and CDATA.
// Member lookups scan every child of an element, so most names differ:
// the first byte is compared before the call.
bool Matches(const xmlNode* node, const MemberInfo& member)
{
    if (member.localName[0] == '\0') return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
    return node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           node->name[0] == static_cast<xmlChar>(member.localName[0]) &&
           std::strcmp(reinterpret_cast<const char*>(node->name), member.localName) == 0;
}

xmlNodePtr FirstMatchFrom(xmlNodePtr node, const MemberInfo& member)
{
    for (; node != nullptr; node = node->next) {
        if (Matches(node, member)) return node;
    }
    return nullptr;
}

// Attributes only exist on elements (a document node has no attribute list).
xmlAttrPtr FindAttribute(const NodeRef& owner, const MemberInfo& member)
{
    xmlNodePtr node = Dom::RequireNode(owner);
    if (node->type != XML_ELEMENT_NODE) return nullptr;
    const bool wantNamespace = member.namespaceUri[0] != '\0';
    for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
        if (!xmlStrEqual(attr->name, Xml(member.localName))) continue;
        if (!wantNamespace && attr->ns == nullptr) return attr;
        if (wantNamespace && attr->ns != nullptr && xmlStrEqual(attr->ns->href, Xml(member.namespaceUri)))
            return attr;
    }
    return nullptr;
}

}  // namespace

NodeRef FindChild(const NodeRef& parent, const MemberInfo& member, std::int32_t index)
{
    xmlNodePtr node = Dom::RequireNode(parent);
    if (index < 0) return {};
    for (xmlNodePtr child = FirstMatchFrom(node->children, member); child != nullptr;
         child = FirstMatchFrom(child->next, member)) {
        if (index-- == 0) return NodeRef{parent.document, child};
    }
    return {};
}

bool HasChild(const NodeRef& parent, const MemberInfo& member)
{
    return FirstMatchFrom(Dom::RequireNode(parent)->children, member) != nullptr;
}

std::int32_t CountChildren(const NodeRef& parent, const MemberInfo& member)
{
    xmlNodePtr node = Dom::RequireNode(parent);
    std::int32_t count = 0;
    for (xmlNodePtr child = FirstMatchFrom(node->children, member); child != nullptr;
         child = FirstMatchFrom(child->next, member))
        ++count;
    return count;
}

NodeRef NextMatch(const NodeRef& current, const MemberInfo& member)
{
    xmlNodePtr node = Dom::RequireNode(current);
    xmlNodePtr next = FirstMatchFrom(node->next, member);
    if (next == nullptr) return {};
    return NodeRef{current.document, next};
}

void MatchChildren(const NodeRef& parent, std::span<const MemberInfo* const> members, NameMatches& names,
                   std::vector<MatchedChild>& children)
{
    xmlNodePtr node = Dom::RequireNode(parent);
    children.clear();
    const auto matching = [&](const xmlNode* child) {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (Matches(child, *members[i])) bits |= std::uint32_t{1} << i;
        }
        return bits;
    };
    // A handful of names recur under one type; past that, match each time.
    constexpr std::size_t kMaxKnownNames = 64;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        std::uint32_t bits = 0;
        if (child->type == XML_ELEMENT_NODE && child->name != nullptr) {
            const auto known = std::find_if(names.known.begin(), names.known.end(),
                                            [&](const auto& entry) { return entry.first == child->name; });
            if (known != names.known.end()) {
                bits = known->second;
            } else {
                bits = matching(child);
                if (names.known.size() < kMaxKnownNames) names.known.emplace_back(child->name, bits);
            }
        } else {
            bits = matching(child);
        }
        if (bits != 0) children.push_back({child, bits});
    }
}

NodeRef AppendChild(const NodeRef& parent, const MemberInfo& member)
{
    xmlNodePtr node = Dom::RequireNode(parent);
    xmlDocPtr doc = parent.document->doc();
    // A document holds one root element; a second one would not serialise as XML.
    if (node->type == XML_DOCUMENT_NODE && xmlDocGetRootElement(doc) != nullptr) throw ComError(E_FAIL);
    if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE) throw ComError(E_FAIL);

    xmlNodePtr element = xmlNewDocNode(doc, nullptr, Xml(member.localName), nullptr);
    if (element == nullptr) throw ComError(E_OUTOFMEMORY);
    if (member.namespaceUri[0] != '\0') {
        // The prefix declared for the namespace in scope, if any; otherwise the
        // element is unprefixed and declares the namespace as its default.
        xmlNsPtr ns =
            node->type == XML_ELEMENT_NODE ? xmlSearchNsByHref(doc, node, Xml(member.namespaceUri)) : nullptr;
        if (ns == nullptr) ns = xmlNewNs(element, Xml(member.namespaceUri), nullptr);
        if (ns == nullptr) {
            xmlFreeNode(element);
            throw ComError(E_OUTOFMEMORY);
        }
        xmlSetNs(element, ns);
    }
    if (xmlAddChild(node, element) == nullptr) {
        xmlFreeNode(element);
        throw ComError(E_FAIL);
    }
    return NodeRef{parent.document, element};
}

bool HasAttribute(const NodeRef& owner, const MemberInfo& member)
{
    return FindAttribute(owner, member) != nullptr;
}

std::wstring GetAttribute(const NodeRef& owner, const MemberInfo& member)
{
    xmlAttrPtr attr = FindAttribute(owner, member);
    if (attr == nullptr) throw InvalidOperationException(L"Cannot read value of non-existent attribute.");
    // Text children only: entity references stay unexpanded.
    std::string text;
    for (xmlNodePtr child = attr->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE && child->content != nullptr)
            text += reinterpret_cast<const char*>(child->content);
    }
    return ZRUtils::Utf8ToWide(text);
}

void SetAttribute(const NodeRef& owner, const MemberInfo& member, const std::wstring& value)
{
    xmlNodePtr node = Dom::RequireNode(owner);
    if (node->type != XML_ELEMENT_NODE) throw ComError(E_FAIL);
    // xmlSetProp escapes the value when the document is saved.
    if (xmlSetProp(node, Xml(member.localName), Xml(ZRUtils::WideToUtf8(value).c_str())) == nullptr)
        throw ComError(E_OUTOFMEMORY);
}

}  // namespace ZRXmlBinding::Tree
