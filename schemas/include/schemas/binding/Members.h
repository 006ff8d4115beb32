// Member objects of generated classes. A member object knows the object
// that contains it and its member record; every call goes through the
// owner's current node. Calls on an empty owner throw ComError(E_POINTER).
#pragma once

#include <cstdint>
#include <string>

#include "schemas/binding/Metadata.h"
#include "schemas/binding/TypeBase.h"

namespace ZRXmlBinding {

// Tree operations shared by all member objects.
namespace Tree {
// The index-th child (0-based) that matches the member, or a null reference.
NodeRef FindChild(const NodeRef& parent, const MemberInfo& member, std::int32_t index);
std::int32_t CountChildren(const NodeRef& parent, const MemberInfo& member);
// Whether a child matches the member; cheaper than FindChild, which shares the document.
bool HasChild(const NodeRef& parent, const MemberInfo& member);
// The next sibling after current that matches the member, or a null reference.
NodeRef NextMatch(const NodeRef& current, const MemberInfo& member);
// Creates the member's element as the parent's last child.
NodeRef AppendChild(const NodeRef& parent, const MemberInfo& member);
bool HasAttribute(const NodeRef& owner, const MemberInfo& member);
// Throws InvalidOperationException when the attribute is absent.
std::wstring GetAttribute(const NodeRef& owner, const MemberInfo& member);
// Creates or replaces the attribute (attributes of both sets have no namespace).
void SetAttribute(const NodeRef& owner, const MemberInfo& member, const std::wstring& value);
}  // namespace Tree

// Walks the children of one parent that match a member, in document order.
template <class T>
class ElementIterator {
public:
    ElementIterator(NodeRef first, const MemberInfo* member) : m_current(std::move(first)), m_member(member) {}

    bool atEnd() const noexcept { return !m_current; }
    // The object on the current child; an empty object at the end.
    T current() const { return T(m_current); }
    // Moves to the next matching sibling; false once at the end.
    bool next()
    {
        if (m_current) m_current = Tree::NextMatch(m_current, *m_member);
        return static_cast<bool>(m_current);
    }

private:
    NodeRef m_current;
    const MemberInfo* m_member;
};

// What every member object holds: its owner and its member record.
class MemberBase {
public:
    MemberBase(const TypeBase* owner, const MemberInfo* member) : m_owner(owner), m_member(member) {}
    // Member objects stay bound to their owner; owners copy by node.
    MemberBase(const MemberBase&) = delete;
    MemberBase& operator=(const MemberBase&) = delete;

    const MemberInfo& info() const noexcept { return *m_member; }

protected:
    const NodeRef& OwnerNode() const noexcept { return m_owner->GetNode(); }

    const TypeBase* m_owner;
    const MemberInfo* m_member;
};

template <class T>
class ElementMember : public MemberBase {
public:
    using MemberBase::MemberBase;

    T first() const { return at(0); }
    T at(std::int32_t index) const { return T(Tree::FindChild(OwnerNode(), *m_member, index)); }
    bool exists() const { return Tree::HasChild(OwnerNode(), *m_member); }
    std::int32_t count() const { return Tree::CountChildren(OwnerNode(), *m_member); }
    T append() const { return T(Tree::AppendChild(OwnerNode(), *m_member)); }
    ElementIterator<T> all() const
    {
        return ElementIterator<T>(Tree::FindChild(OwnerNode(), *m_member, 0), m_member);
    }
};

template <class T>
class AttributeMember : public MemberBase {
public:
    using MemberBase::MemberBase;

    bool exists() const { return Tree::HasAttribute(OwnerNode(), *m_member); }
    // The text, or a 32-bit integer for integer-typed attributes.
    auto get() const
    {
        if constexpr (T::kFormatter == Formatter::Integer)
            return ParseInt(Tree::GetAttribute(OwnerNode(), *m_member));
        else
            return Tree::GetAttribute(OwnerNode(), *m_member);
    }
    void set(const std::wstring& value) const { Tree::SetAttribute(OwnerNode(), *m_member, value); }
};

}  // namespace ZRXmlBinding
