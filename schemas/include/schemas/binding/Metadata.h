// Read-only description of a generated schema set: flat tables of
// namespaces, types, members and facets that refer to each other by index,
// plus the binder that points at them. The generator writes one set of
// tables per schema set; the runtime reads the member records when it
// matches and creates elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZRXmlBinding {

struct Binder;

// The primitive kind that turns a value of a type into its text.
enum class Formatter : std::uint32_t {
    None,  // no text content
    Text,
    Integer,
    Decimal,
    Double,
    HexBinary,
    Date,
    Time,
    DateTime,
    GYear,
    GMonth,
    GDay,
    GYearMonth,
    GMonthDay,
};

enum class Whitespace : std::uint32_t { NotStated = 0, Preserve = 1, Replace = 2, Collapse = 3 };

// Member kinds: named attributes and the unnamed simple content share kind 2.
constexpr std::uint32_t kMemberElement = 0;
constexpr std::uint32_t kMemberAttribute = 2;

// Names and URIs are UTF-8, the DOM's own encoding.
struct NamespaceInfo {
    const Binder* binder;
    const char* uri;     // "" for the unnamed top level
    const char* prefix;  // also the generated sub-namespace
    std::uint32_t firstType;
    std::uint32_t endType;
};

struct TypeInfo {
    const Binder* binder;
    std::uint32_t namespaceIndex;
    const char* localName;  // "" for anonymous types and element wrappers
    std::int32_t baseType;  // -1 for none
    std::uint32_t firstMember;
    std::uint32_t endMember;
    std::int32_t facets;  // first facet record, -1 for none
    Whitespace whitespace;
    Formatter formatter;
};

struct MemberInfo {
    const Binder* binder;
    const char* namespaceUri;  // "" for attributes and simple content
    const char* localName;     // "" for simple content
    std::uint32_t ownerType;
    std::uint32_t dataType;
    std::uint32_t kind;
    std::int32_t minOccurs;
    std::int32_t maxOccurs;  // -1 for unbounded
};

// A type's facets run from its facet index to the next record without name.
struct FacetInfo {
    const void* check;  // always null
    const wchar_t* name;
    const wchar_t* value;
    std::int32_t number;  // numeric value of length and digit facets, else 0
};

struct Binder {
    const char* name;
    const NamespaceInfo* namespaces;
    std::size_t namespaceCount;  // without the all-zero terminator
    const TypeInfo* types;
    std::size_t typeCount;
    const MemberInfo* members;
    std::size_t memberCount;
    const FacetInfo* facets;
    std::size_t facetCount;
};

// The "enumeration" facet values of a type in facet order; empty for a
// type without facets.
std::vector<std::wstring> GetEnumerationValues(const Binder& binder, std::uint32_t typeIndex);

}  // namespace ZRXmlBinding
