// Bases of every generated class. An object holds one node reference; an
// object without a node is an empty object, which is how an absent element
// is represented. Copies share the node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "schemas/binding/EnumerationLiterals.h"
#include "schemas/binding/NodeRef.h"
#include "schemas/binding/Values.h"

namespace ZRXmlBinding {

class TypeBase {
public:
    TypeBase() = default;
    explicit TypeBase(NodeRef node) : m_node(std::move(node)) {}

    // The node, shared with the caller; a null reference for an empty object.
    const NodeRef& GetNode() const noexcept { return m_node; }
    _xmlNode* GetXmlNode() const noexcept { return m_node.node; }

protected:
    NodeRef m_node;
};

// Value access of element wrappers and of types with simple content. Every
// accessor throws ComError(E_POINTER) on an empty object and a
// ConversionException on text that does not convert.
class ValueTypeBase : public TypeBase {
public:
    using TypeBase::TypeBase;

    std::wstring GetValue() const;
    // The same text in UTF-8, without a copy when the node holds it in one
    // piece: a view of the node's text, else of scratch. Valid until the
    // node's text or scratch changes.
    std::string_view GetValueUtf8(std::string& scratch) const;
    void SetValue(const std::wstring& value);

    bool GetBooleanValue() const;
    std::int32_t GetIntValue() const;
    std::uint32_t GetUnsignedIntValue() const;
    std::int64_t GetLongValue() const;
    std::uint64_t GetIntegerValue() const;
    double GetDoubleValue() const;
    DateTime GetDateTimeValue() const;
    std::vector<std::uint8_t> GetBinaryValue() const;

    void SetUnsignedIntValue(std::uint32_t value);
    void SetIntegerValue(std::int64_t value);
    void SetBinaryValue(const std::vector<std::uint8_t>& value);

protected:
    // 0-based position of the text among the literals, -1 when none matches.
    int FindEnumIndex(const EnumerationLiterals& literals) const;
};

}  // namespace ZRXmlBinding
