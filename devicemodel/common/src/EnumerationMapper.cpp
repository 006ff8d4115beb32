/*
 * Maps between enumeration text and 1-based values through a mapper's list of literals, whose size
 * must equal its expected count before any lookup is made. Example with literals A, B, C and a
 * count of 3: StringToEnum of B gives 2 and StringToEnumPlusOne of B gives 3. EnumToString of 3
 * gives C, while 4 gives E_INVALIDARG.
 */
#include "devicemodel/common/EnumerationMapper.h"

#include "platform/utils/StringUtils.h"

namespace ZRDeviceModel {

namespace {

// A default mapper points here, so literals is never null; with a nonzero expected count, its
// lookups fail with E_FAIL.
const std::vector<std::wstring> kNoLiterals;

// What every lookup checks first: E_FAIL on a count mismatch, E_INVALIDARG
// for an empty text or list, S_OK to go on. The value is 0 from here on.
HRESULT Precheck(const CEnumerationMapper& mapper, bool emptyText, LONG& value)
{
    value = 0;
    if (static_cast<LONG>(mapper.literals->size()) != mapper.expectedCount) return E_FAIL;
    if (emptyText || mapper.literals->empty()) return E_INVALIDARG;
    return S_OK;
}

HRESULT Find(const CEnumerationMapper& mapper, const std::wstring& text, LONG& value, LONG offset)
{
    if (const HRESULT hr = Precheck(mapper, text.empty(), value); FAILED(hr)) return hr;
    const std::vector<std::wstring>& literals = *mapper.literals;
    // The first matching literal wins, so a later copy of a duplicate literal is never returned.
    for (std::size_t i = 0; i < literals.size(); ++i) {
        if (literals[i] == text) {
            value = static_cast<LONG>(i) + offset;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

}  // namespace

CEnumerationMapper::CEnumerationMapper() : literals(&kNoLiterals) {}

HRESULT StringToEnum(const CEnumerationMapper& mapper, const std::wstring& text, LONG& value)
{
    return Find(mapper, text, value, 1);
}

HRESULT StringToEnum(const CEnumerationMapper& mapper, const ZRXmlBinding::ValueTypeBase& element, LONG& value)
{
    std::string scratch;
    const std::string_view text = element.GetValueUtf8(scratch);
    // Without an index, the UTF-8 text is widened and searched in order. With an index, the
    // index's position is used, and a negative position means not found.
    if (mapper.index == nullptr) return Find(mapper, ZRUtils::Utf8ToWide(text), value, 1);
    if (const HRESULT hr = Precheck(mapper, text.empty(), value); FAILED(hr)) return hr;
    const int position = mapper.index->Find(text);
    if (position < 0) return E_INVALIDARG;
    value = static_cast<LONG>(position) + 1;
    return S_OK;
}

HRESULT StringToEnumPlusOne(const CEnumerationMapper& mapper, const std::wstring& text, LONG& value)
{
    return Find(mapper, text, value, 2);
}

HRESULT EnumToString(LONG value, const CEnumerationMapper& mapper, std::wstring& text)
{
    if (static_cast<LONG>(mapper.literals->size()) != mapper.expectedCount) return E_FAIL;
    if (value < 1 || value > mapper.expectedCount) return E_INVALIDARG;
    text = (*mapper.literals)[static_cast<std::size_t>(value - 1)];
    return S_OK;
}

}  // namespace ZRDeviceModel
