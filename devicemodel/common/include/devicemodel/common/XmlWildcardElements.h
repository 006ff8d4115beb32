// Reach child elements that the schema leaves open: the element an xs:any
// stands for (found by local name, read as a generated type), and the child
// elements that are not members of a generated type.
#pragma once

#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "schemas/ZRKovrXml/ZRKovrXml.h"

namespace ZRDeviceModel {

// The element members of a generated type (attributes and text excluded).
template <class T>
std::vector<const ZRXmlBinding::MemberInfo*> ElementMembersOf();
template <>
std::vector<const ZRXmlBinding::MemberInfo*> ElementMembersOf<ZRKovrXml::CManifestType>();
template <>
std::vector<const ZRXmlBinding::MemberInfo*> ElementMembersOf<ZRKovrXml::CResourceTypeType>();
template <>
std::vector<const ZRXmlBinding::MemberInfo*> ElementMembersOf<ZRKovrXml::map::CXmlElement>();

namespace WildcardSearch {
// The part after the first ":" (the whole text without one).
std::wstring LocalName(const std::wstring& qualifiedName);
// Number of members with a minimum occurrence above 0.
int RequiredCount(const std::vector<const ZRXmlBinding::MemberInfo*>& members);
// The first element child, from child node `startIndex` on, whose local
// name equals `localName`; a null reference when none does.
ZRXmlBinding::NodeRef FindByLocalName(const ZRXmlBinding::NodeRef& parent, int startIndex,
                                      const std::wstring& localName);
// Throws DataSourceUnavailableException "Unable to access xs:any element named ...".
[[noreturn]] void ThrowMissing(const std::wstring& name);
}  // namespace WildcardSearch

// One child element found by the unknown-element search.
struct CFoundElement {
    CFoundElement(std::int32_t position, std::wstring qualifiedName, std::wstring namespaceUri,
                  std::int32_t childCount, std::wstring text)
        : Position(position),
          QualifiedName(std::move(qualifiedName)),
          NamespaceURI(std::move(namespaceUri)),
          ChildCount(childCount),
          Text(std::move(text))
    {
    }

    std::int32_t Position;  // among the parent's child nodes
    std::wstring QualifiedName;
    std::wstring NamespaceURI;
    std::int32_t ChildCount;  // the element's own child nodes
    std::wstring Text;        // the only child's text when that child is a text node
};

// The child elements of `parent` whose local names are none of the members'.
// E_FAIL when the walk raises an exception.
HRESULT FindUnknownChildElements(const ZRXmlBinding::NodeRef& parent,
                                 const std::vector<const ZRXmlBinding::MemberInfo*>& members,
                                 std::vector<CFoundElement>& found);

// `T` whose xs:any child named `expectedName` (prefix ignored) is read as `U`.
// The search starts after the required members of T that precede the wildcard.
template <class T, class U>
class CElementWithXsAnyWildcard : public T {
public:
    CElementWithXsAnyWildcard(const T& element, const std::wstring& expectedName)
        : T(element),
          m_expectedName(WildcardSearch::LocalName(expectedName)),
          m_startIndex(WildcardSearch::RequiredCount(ElementMembersOf<T>()))
    {
    }

    // 0 when the element is there, E_FAIL otherwise.
    HRESULT HasWildcardElement()
    {
        if (!m_found.GetNode()) Search();
        return m_found.GetNode() ? S_OK : E_FAIL;
    }

    // The element; throws DataSourceUnavailableException when it is absent.
    U GetWildcardElement()
    {
        if (!m_found.GetNode()) Search();
        if (!m_found.GetNode()) WildcardSearch::ThrowMissing(m_expectedName);
        return m_found;
    }

    int StartIndex() const noexcept { return m_startIndex; }

private:
    void Search() { m_found = U(WildcardSearch::FindByLocalName(this->GetNode(), m_startIndex, m_expectedName)); }

    std::wstring m_expectedName;
    U m_found;
    int m_startIndex;
};

// A manifest whose resource map is found wherever its xs:any puts it.
class CManifestWithResourceMapElement
    : public CElementWithXsAnyWildcard<ZRKovrXml::CManifestType, ZRKovrXml::map::CResourceMap> {
public:
    explicit CManifestWithResourceMapElement(const ZRKovrXml::CManifestType& manifest);
    ~CManifestWithResourceMapElement();
};

// `T` with the list of its child elements that are not members of T.
template <class T>
class CElementWithUnknownWildcard : public T {
public:
    explicit CElementWithUnknownWildcard(const T& element) : T(element), m_members(ElementMembersOf<T>()) {}

    // Empties `found`, then lists the unknown child elements; E_FAIL on an exception.
    HRESULT FindUnknownElements(std::vector<CFoundElement>& found) const
    {
        return FindUnknownChildElements(this->GetNode(), m_members, found);
    }

private:
    std::vector<const ZRXmlBinding::MemberInfo*> m_members;
};

}  // namespace ZRDeviceModel
