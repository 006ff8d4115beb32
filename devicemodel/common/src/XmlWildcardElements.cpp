/*
 * Lists the element members that generated binding types declare, and scans a libxml2 node's
 * element children for those matching none of them, which is what an xs:any wildcard holds.
 * ElementMembersOfOwner reads the binder's member table for the type that owns a given member. The
 * ElementMembersOf specializations reach that table through a default-constructed sample object.
 * FindUnknownChildElements matches children against the member list by local name only, ignoring
 * prefix and namespace, and records each unmatched child. The WildcardSearch helpers locate a
 * child by local name, or throw when a wildcard element is absent.
 */
#include "devicemodel/common/XmlWildcardElements.h"

#include <libxml/tree.h>

#include "KovrCommonLog.h"
#include "platform/utils/StringUtils.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

namespace {

using ZRXmlBinding::MemberInfo;

// Every element member of the type that owns `member`.
std::vector<const MemberInfo*> ElementMembersOfOwner(const MemberInfo& member)
{
    const ZRXmlBinding::Binder& binder = *member.binder;
    const ZRXmlBinding::TypeInfo& type = binder.types[member.ownerType];
    std::vector<const MemberInfo*> members;
    // A type's members occupy the half-open range [firstMember, endMember) of binder.members; only
    // element members are kept, and members of any other kind are skipped.
    for (std::uint32_t i = type.firstMember; i < type.endMember; ++i)
        if (binder.members[i].kind == ZRXmlBinding::kMemberElement) members.push_back(&binder.members[i]);
    return members;
}

std::wstring FromXml(const xmlChar* text)
{
    // A null libxml string yields an empty wide string; otherwise the UTF-8 bytes are converted to
    // wide characters.
    return text == nullptr ? std::wstring() : ZRUtils::Utf8ToWide(reinterpret_cast<const char*>(text));
}

std::wstring QualifiedName(const xmlNode* node)
{
    std::wstring name = FromXml(node->name);
    // Only a prefixed namespace adds a prefix: a ResourceMap element in a namespace with prefix
    // "map" gives "map:ResourceMap", while an element in a default namespace or in no namespace
    // gives the bare "ResourceMap".
    if (node->ns != nullptr && node->ns->prefix != nullptr) name = FromXml(node->ns->prefix) + L":" + name;
    return name;
}

}  // namespace

template <>
std::vector<const MemberInfo*> ElementMembersOf<ZRKovrXml::CManifestType>()
{
    // The sample exists only to reach the MemberInfo of its Version member, whose ownerType
    // identifies CManifestType in the binder, so the type must be default-constructible.
    const ZRKovrXml::CManifestType sample;
    return ElementMembersOfOwner(sample.Version.info());
}

template <>
std::vector<const MemberInfo*> ElementMembersOf<ZRKovrXml::CResourceTypeType>()
{
    // An empty list makes every child element count as unknown in FindUnknownChildElements.
    return {};  // the type is nothing but its wildcard
}

template <>
std::vector<const MemberInfo*> ElementMembersOf<ZRKovrXml::map::CXmlElement>()
{
    const ZRKovrXml::map::CXmlElement sample;
    return ElementMembersOfOwner(sample.ElementName.info());
}

namespace WildcardSearch {

std::wstring LocalName(const std::wstring& qualifiedName)
{
    const std::size_t colon = qualifiedName.find(L':');
    // Everything after the first colon is the local name: "map:ResourceMap" gives "ResourceMap",
    // and a name without a colon comes back unchanged.
    return colon == std::wstring::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

int RequiredCount(const std::vector<const MemberInfo*>& members)
{
    int count = 0;
    // The comparison adds 1 or 0, so members whose minOccurs is 1, 0 and 2 give a count of 2.
    for (const MemberInfo* member : members) count += member->minOccurs > 0;
    return count;
}

ZRXmlBinding::NodeRef FindByLocalName(const ZRXmlBinding::NodeRef& parent, int startIndex,
                                      const std::wstring& localName)
{
    if (!parent) return {};
    int index = 0;
    // The index counts every child node, text and comments included, so startIndex uses the same
    // numbering as the positions FindUnknownChildElements reports; only the local name is
    // compared, so any prefix or namespace matches.
    for (xmlNode* child = parent.node->children; child != nullptr; child = child->next, ++index) {
        if (index < startIndex || child->type != XML_ELEMENT_NODE) continue;
        if (LocalName(QualifiedName(child)) == localName) return ZRXmlBinding::NodeRef{parent.document, child};
    }
    return {};
}

void ThrowMissing(const std::wstring& name)
{
    throw ZRXmlBinding::DataSourceUnavailableException(
        ZRUtils::FormatW(L"Unable to access xs:any element named \"%s\"", name.c_str()));
}

}  // namespace WildcardSearch

HRESULT FindUnknownChildElements(const ZRXmlBinding::NodeRef& parent, const std::vector<const MemberInfo*>& members,
                                 std::vector<CFoundElement>& found)
{
    // The output is emptied first, so an earlier call's results never mix with this one's.
    found.clear();
    try {
        if (!parent) throw ZRXmlBinding::ComError(E_POINTER);
        std::int32_t position = 0;
        // Position counts every child node, not only elements, so an element preceded by one text
        // node is reported at position 1.
        for (xmlNode* child = parent.node->children; child != nullptr; child = child->next, ++position) {
            if (child->type != XML_ELEMENT_NODE) continue;
            const std::wstring qualifiedName = QualifiedName(child);
            const std::wstring localName = WildcardSearch::LocalName(qualifiedName);
            bool known = false;
            for (const MemberInfo* member : members)
                known = known || localName == ZRUtils::Utf8ToWide(member->localName);
            if (known) continue;
            std::int32_t childCount = 0;
            // All child nodes are counted, text and comments included.
            for (xmlNode* grandChild = child->children; grandChild != nullptr; grandChild = grandChild->next)
                ++childCount;
            std::wstring text;
            // Text is captured only when the single child is a text node: <a>hi</a> gives "hi",
            // whereas <a><b/></a> or <a>hi<b/></a> gives an empty string.
            if (childCount == 1 && child->children->type == XML_TEXT_NODE) text = FromXml(child->children->content);
            found.emplace_back(position, qualifiedName,
                               child->ns != nullptr ? FromXml(child->ns->href) : std::wstring(), childCount,
                               std::move(text));
        }
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return S_OK;
}

CManifestWithResourceMapElement::CManifestWithResourceMapElement(const ZRKovrXml::CManifestType& manifest)
    : CElementWithXsAnyWildcard(manifest, L"map:ResourceMap")
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CManifestWithResourceMapElement::CManifestWithResourceMapElement");
}

CManifestWithResourceMapElement::~CManifestWithResourceMapElement()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CManifestWithResourceMapElement::~CManifestWithResourceMapElement");
}

}  // namespace ZRDeviceModel
