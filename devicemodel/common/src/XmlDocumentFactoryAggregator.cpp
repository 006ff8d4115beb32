/*
 * Routes document work to per-type XSD factories: each call finds the factory registered for the
 * resource type and forwards to it, returning DM_E_NO_FACTORY when there is none. Lookups try this
 * aggregator's own map first and then an optional shared map, so an own factory overrides a shared
 * one of the same type.
 */
#include "devicemodel/common/XsdFactory.h"

namespace ZRDeviceModel {

CXmlDocumentFactoryAggregator::~CXmlDocumentFactoryAggregator() = default;

IXsdFactory* CXmlDocumentFactoryAggregator::Find(const std::wstring& type)
{
    const auto it = m_factories.find(type);
    if (it != m_factories.end()) return it->second.Get();
    if (!m_shared) return nullptr;
    const auto shared = m_shared->find(type);
    return shared == m_shared->end() ? nullptr : shared->second.Get();
}

HRESULT CXmlDocumentFactoryAggregator::Deserialize(const std::wstring& type, const std::wstring& pathOrUrl,
                                                   IXmlDocument** out)
{
    // Cleared before the lookup, so a missing factory also leaves *out null.
    if (out != nullptr) *out = nullptr;
    IXsdFactory* factory = Find(type);
    return factory == nullptr ? DM_E_NO_FACTORY : factory->Deserialize(pathOrUrl, out);
}

HRESULT CXmlDocumentFactoryAggregator::DeserializeFromText(const std::wstring& type, const std::string& text,
                                                           IXmlDocument** out)
{
    if (out != nullptr) *out = nullptr;
    IXsdFactory* factory = Find(type);
    return factory == nullptr ? DM_E_NO_FACTORY : factory->DeserializeFromText(text, out);
}

HRESULT CXmlDocumentFactoryAggregator::CreateEmptyDocument(const std::wstring& type, IXmlDocument** out)
{
    IXsdFactory* factory = Find(type);
    return factory == nullptr ? DM_E_NO_FACTORY : factory->CreateEmptyDocument(out);
}

HRESULT CXmlDocumentFactoryAggregator::RegisterXsdFactory(IXsdFactory* factory)
{
    if (factory == nullptr) return E_INVALIDARG;
    std::wstring type;
    factory->GetResourceType(type);
    // Keyed by the type the factory reports; registering a second factory for that type replaces
    // the first.
    m_factories[type].Assign(factory);
    return S_OK;
}

}  // namespace ZRDeviceModel
