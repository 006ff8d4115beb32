// A parsed device document behind one small interface, and the typed access
// to the generated document class inside it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ResultCodes.h"
#include "platform/WinTypes.h"
#include "platform/utils/Disposable.h"
#include "platform/utils/Ref.h"
#include "schemas/ZRConfigXml/ZRConfigXml.h"
#include "schemas/ZRKovrXml/ZRKovrXml.h"

namespace ZRDeviceModel {

// Thrown inside the adaptors when a document or an expected element is
// missing; caught at each adaptor's boundary.
class CXmlNotAccessibleException : public std::runtime_error {
public:
    explicit CXmlNotAccessibleException(const std::string& message) : std::runtime_error(message) {}
};

class IXmlDocument : public virtual IDisposable {
public:
    virtual HRESULT GetResourceType(std::wstring& type) = 0;
    // The document as UTF-8 text; 0x83E8EEE4 when it cannot be saved.
    virtual HRESULT Serialize(std::string& text) = 0;

    // A copy of the embedded document (sharing its tree); throws
    // CXmlNotAccessibleException for a document of another schema set.
    template <class T>
    static T GetDocument(IXmlDocument* document);

protected:
    virtual ~IXmlDocument() = default;
};

template <class T>
class CXmlDocument : public IXmlDocument, public IDisposableImpl {
public:
    CXmlDocument(std::wstring resourceType, T document)
        : m_resourceType(std::move(resourceType)), m_document(std::move(document))
    {
    }
    ~CXmlDocument() override
    {
        if (m_document.GetNode()) m_document.DestroyDocument();
    }

    HRESULT GetResourceType(std::wstring& type) override
    {
        type = m_resourceType;
        return S_OK;
    }

    HRESULT Serialize(std::string& text) override
    {
        text.clear();
        try {
            std::vector<std::uint8_t> bytes;
            m_document.SaveToBinary(bytes, m_encoding);
            bytes.push_back(0);
            text.append(reinterpret_cast<const char*>(bytes.data()));
            return S_OK;
        } catch (...) {
            return ZRResult::DeviceModel::DM_E_SERIALIZE;
        }
    }

    const T& Document() const noexcept { return m_document; }

private:
    std::wstring m_resourceType;
    T m_document;
    std::wstring m_encoding = L"UTF-8";
};

template <class T>
T IXmlDocument::GetDocument(IXmlDocument* document)
{
    auto* typed = dynamic_cast<CXmlDocument<T>*>(document);
    if (typed == nullptr)
        throw CXmlNotAccessibleException("IXmlDocument::GetDocument: document not of expected type");
    return typed->Document();
}

// Holds one reference to a document and releases it at scope end; `&ref`
// hands it to a call that returns a document through an out parameter.
class CXmlDocumentRef : public ZRUtils::CRef<IXmlDocument> {
public:
    IXmlDocument** operator&() { return Out(); }
    IXmlDocument* get() const noexcept { return Get(); }
};

}  // namespace ZRDeviceModel
