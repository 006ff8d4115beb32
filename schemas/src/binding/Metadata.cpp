/*
 * Lists a binder type's enumeration facet values in table order; a bad index or no facets gives an
 * empty list.
 */
#include "schemas/binding/Metadata.h"

#include <cwchar>

namespace ZRXmlBinding {

std::vector<std::wstring> GetEnumerationValues(const Binder& binder, std::uint32_t typeIndex)
{
    std::vector<std::wstring> literals;
    if (typeIndex >= binder.typeCount) return literals;
    const std::int32_t first = binder.types[typeIndex].facets;
    if (first < 0) return literals;
    // A type's facets run on until an entry with a null name.
    for (const FacetInfo* facet = binder.facets + first; facet->name != nullptr; ++facet) {
        if (std::wcscmp(facet->name, L"enumeration") == 0) literals.emplace_back(facet->value);
    }
    return literals;
}

}  // namespace ZRXmlBinding
