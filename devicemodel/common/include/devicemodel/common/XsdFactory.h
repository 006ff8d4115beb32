// Per-resource-type factories that parse texts into typed documents and
// check the root element, and the aggregator that dispatches by type.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/XmlDocument.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class IXsdFactory : public virtual IDisposable {
public:
    virtual HRESULT GetResourceType(std::wstring& type) = 0;
    virtual HRESULT Deserialize(const std::wstring& pathOrUrl, IXmlDocument** out) = 0;
    virtual HRESULT DeserializeFromText(const std::string& text, IXmlDocument** out) = 0;
    virtual HRESULT CreateEmptyDocument(IXmlDocument** out) = 0;

protected:
    virtual ~IXsdFactory() = default;
};

template <class T>
class CXsdFactoryBase : public IDisposableImpl, public IXsdFactory {
public:
    CXsdFactoryBase(std::wstring resourceType, std::wstring schemaFile)
        : m_resourceType(std::move(resourceType)), m_schemaFile(std::move(schemaFile))
    {
    }

    HRESULT GetResourceType(std::wstring& type) override
    {
        type = m_resourceType;
        return S_OK;
    }

    HRESULT Deserialize(const std::wstring& pathOrUrl, IXmlDocument** out) override
    {
        try {
            return Wrap(T::LoadFromFile(pathOrUrl), out);
        } catch (...) {
            return DM_E_PARSE;
        }
    }

    HRESULT DeserializeFromText(const std::string& text, IXmlDocument** out) override
    {
        try {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
            return Wrap(T::LoadFromBinary(std::span<const std::uint8_t>(bytes, text.size())), out);
        } catch (...) {
            return DM_E_PARSE;
        }
    }

    HRESULT CreateEmptyDocument(IXmlDocument** out) override
    {
        try {
            T document = T::CreateDocument();
            const HRESULT hr = CreateRootElement(document);
            if (FAILED(hr)) {
                document.DestroyDocument();
                return hr;
            }
            document.SetSchemaLocation(m_schemaFile);
            return Publish(std::move(document), out, E_ACCESSDENIED);
        } catch (const ZRXmlBinding::ComError& e) {
            return e.Error();
        } catch (...) {
            return E_ACCESSDENIED;
        }
    }

protected:
    // Appends the resource's root element; without an override no empty
    // document can be created.
    virtual HRESULT CreateRootElement(T&) { return E_FAIL; }
    // 0 when the document's root is the one of this resource type.
    virtual HRESULT IsExpectedRootElementPresent(T& document) = 0;

private:
    HRESULT Wrap(T document, IXmlDocument** out)
    {
        if (!document.GetNode()) return DM_E_PARSE;
        if (FAILED(IsExpectedRootElementPresent(document))) {
            document.DestroyDocument();
            return DM_E_WRONG_ROOT;
        }
        return Publish(std::move(document), out, E_FAIL);
    }

    HRESULT Publish(T document, IXmlDocument** out, HRESULT)
    {
        auto* wrapper = new CXmlDocument<T>(m_resourceType, std::move(document));
        const HRESULT hr = QueryInterface<IXmlDocument>(static_cast<IXmlDocument*>(wrapper), out);
        if (FAILED(hr)) delete wrapper;
        return hr;
    }

    std::wstring m_resourceType;
    std::wstring m_schemaFile;
};

// The document class of a root member pointer (&Document::Root).
template <class Member>
struct RootDocument;
template <class Document, class Element>
struct RootDocument<Element Document::*> {
    using type = Document;
};

// A factory whose document has the root member Root. Roots are matched by
// local name, so every namespace version of a resource passes.
template <auto Root>
class CRootXsdFactory : public CXsdFactoryBase<typename RootDocument<decltype(Root)>::type> {
public:
    using Document = typename RootDocument<decltype(Root)>::type;
    using CXsdFactoryBase<Document>::CXsdFactoryBase;

protected:
    HRESULT IsExpectedRootElementPresent(Document& document) override
    {
        return (document.*Root).exists() ? S_OK : E_FAIL;
    }
};

// The same, for a resource type whose empty document can be created.
template <auto Root>
class CCreatingRootXsdFactory : public CRootXsdFactory<Root> {
public:
    using CRootXsdFactory<Root>::CRootXsdFactory;

protected:
    HRESULT CreateRootElement(typename CRootXsdFactory<Root>::Document& document) override
    {
        (document.*Root).append();
        return S_OK;
    }
};

// One row of a schema set's factory table: a resource type, its schema file
// and the maker of its factory (new, no reference added yet).
struct XsdFactoryRow {
    const wchar_t* resourceType;
    const wchar_t* schemaFile;
    IXsdFactory* (*make)(const wchar_t* resourceType, const wchar_t* schemaFile);
};

template <class Factory>
IXsdFactory* MakeXsdFactory(const wchar_t* resourceType, const wchar_t* schemaFile)
{
    return new Factory(resourceType, schemaFile);
}
// Makers of rows: a factory that wants `Root`; Creating also makes empty
// documents with it (the types the system only reads have no empty document).
template <auto Root>
inline constexpr auto Reading = &MakeXsdFactory<CRootXsdFactory<Root>>;
template <auto Root>
inline constexpr auto Creating = &MakeXsdFactory<CCreatingRootXsdFactory<Root>>;

// The factory of the row for `resourceType`, no reference added; null when
// no row names it.
template <std::size_t N>
IXsdFactory* NewXsdFactory(const XsdFactoryRow (&rows)[N], const std::wstring& resourceType)
{
    for (const XsdFactoryRow& row : rows)
        if (resourceType == row.resourceType) return row.make(row.resourceType, row.schemaFile);
    return nullptr;
}

class IXmlDocumentFactory : public virtual IDisposable {
public:
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Deserialize(const std::wstring& type, const std::wstring& pathOrUrl, IXmlDocument** out) = 0;
    virtual HRESULT DeserializeFromText(const std::wstring& type, const std::string& text, IXmlDocument** out) = 0;
    virtual HRESULT CreateEmptyDocument(const std::wstring& type, IXmlDocument** out) = 0;

protected:
    virtual ~IXmlDocumentFactory() = default;
};

// Dispatches by resource type to its registered factory (0x83E8E8E9 when
// none). Subclasses register their factories in Initialize.
class CXmlDocumentFactoryAggregator : public IDisposableImpl, public IXmlDocumentFactory {
public:
    ~CXmlDocumentFactoryAggregator() override;

    HRESULT Initialize() override { return S_OK; }
    HRESULT Deserialize(const std::wstring& type, const std::wstring& pathOrUrl, IXmlDocument** out) override;
    HRESULT DeserializeFromText(const std::wstring& type, const std::string& text, IXmlDocument** out) override;
    HRESULT CreateEmptyDocument(const std::wstring& type, IXmlDocument** out) override;

    // Takes a reference; a factory registered before under the same type is released.
    HRESULT RegisterXsdFactory(IXsdFactory* factory);

    using FactoryMap = std::map<std::wstring, ZRUtils::CRef<IXsdFactory>>;

protected:
    // Factories kept by many aggregators at once (they hold no state of a
    // printer): asked after the aggregator's own.
    void ShareFactories(std::shared_ptr<const FactoryMap> shared) { m_shared = std::move(shared); }

private:
    IXsdFactory* Find(const std::wstring& type);
    FactoryMap m_factories;
    std::shared_ptr<const FactoryMap> m_shared;
};

}  // namespace ZRDeviceModel
