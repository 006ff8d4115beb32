// Small pieces the settings helpers share: typed access to a fetched
// configuration document, the exception mapping of a document walk, the
// printers' boolean rule, hexBinary text of UTF-8 bytes, and a PUT that
// applies connection time-outs for its run.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/XmlDocument.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Progress.h"

namespace ZRDeviceModel {

using ZRConfigXml::CZRConfigXml;

// The configuration document inside `document`; throws
// CXmlNotAccessibleException for a document of another set.
inline CZRConfigXml ConfigDocumentOf(IXmlDocument* document)
{
    return IXmlDocument::GetDocument<CZRConfigXml>(document);
}

// The first element of a member, or CXmlNotAccessibleException when absent.
template <class Member>
auto RequiredElement(const Member& member, const char* what)
{
    if (!member.exists()) throw CXmlNotAccessibleException(what);
    return member.first();
}

// The result of a document walk with its exceptions as codes: a missing
// element DM_E_ELEMENT_MISSING, no memory E_OUTOFMEMORY, anything else
// E_UNEXPECTED.
template <class Walk>
HRESULT Guarded(Walk walk)
{
    try {
        return walk();
    } catch (const CXmlNotAccessibleException&) {
        return DM_E_ELEMENT_MISSING;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Exactly "false" or "0" is false; any other text is true.
inline bool PrinterBoolean(const std::wstring& text)
{
    return !(text == L"false" || text == L"0");
}

// The UTF-8 bytes of a text, and back (invalid sequences are replaced).
std::vector<std::uint8_t> Utf8Bytes(const std::wstring& text);
std::wstring TextOfUtf8Bytes(const std::vector<std::uint8_t>& bytes);

// PUT of `document` to `uri` by a stack document sender (no automatic
// deletion, default busy budget, empty ETag and Location). Read and write
// time-outs that are not 0 are applied for the PUT and put back after it.
// E_UNEXPECTED without a client or a connection.
HRESULT PutConfigDocument(ZRIOStack::IHTTPClient* client, const std::wstring& uri, IXmlDocument* document,
                          ULONG readTimeoutMs, ULONG writeTimeoutMs, ZRUtils::IProgress* progress);

// A document fetch by type (and URI, when not empty) with the same
// time-out handling. E_UNEXPECTED without cache, client or connection.
HRESULT GetConfigDocumentWithTimeouts(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client,
                                      const std::wstring& type, const std::wstring& uri, IXmlDocument** out,
                                      ULONG readTimeoutMs, ULONG writeTimeoutMs, ZRUtils::IProgress* progress);

}  // namespace ZRDeviceModel
