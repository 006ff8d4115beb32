// Schema enumeration literals <-> 1-based positions. A mapper refuses every
// lookup when its literal count differs from the count the code was written
// for, rather than hand out shifted numbers. Never throws on lookup.
// A mapper refers to the literals of its type, which the binding makes once
// for the whole process: building one per call costs nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "schemas/binding/EnumerationLiterals.h"
#include "schemas/binding/TypeBase.h"

namespace ZRDeviceModel {

struct CEnumerationMapper {
    const std::vector<std::wstring>* literals;
    LONG expectedCount = 0;
    // The type's own lookup by document text; null for a plain list.
    const ZRXmlBinding::EnumerationLiterals* index = nullptr;

    CEnumerationMapper();
    // `values` must outlive the mapper (a type's GetEnumerationValues()).
    CEnumerationMapper(const std::vector<std::wstring>& values, LONG expected)
        : literals(&values), expectedCount(expected)
    {
    }
    CEnumerationMapper(const ZRXmlBinding::EnumerationLiterals& values, LONG expected)
        : literals(&values), expectedCount(expected), index(&values)
    {
    }
    CEnumerationMapper(std::vector<std::wstring>&&, LONG) = delete;
    CEnumerationMapper(ZRXmlBinding::EnumerationLiterals&&, LONG) = delete;
};

// 0 and the 1-based position; E_FAIL on a count mismatch; E_INVALIDARG for
// an empty or unknown text. The value is 0 after every failure.
HRESULT StringToEnum(const CEnumerationMapper& mapper, const std::wstring& text, LONG& value);
// As StringToEnum with the element's text (element.GetValue()), read without
// a wide copy. Throws as GetValue() does on an empty element.
HRESULT StringToEnum(const CEnumerationMapper& mapper, const ZRXmlBinding::ValueTypeBase& element, LONG& value);
// As StringToEnum, numbered from 2.
HRESULT StringToEnumPlusOne(const CEnumerationMapper& mapper, const std::wstring& text, LONG& value);
// The literal at a 1-based value; the text is unchanged on failure.
HRESULT EnumToString(LONG value, const CEnumerationMapper& mapper, std::wstring& text);

}  // namespace ZRDeviceModel
