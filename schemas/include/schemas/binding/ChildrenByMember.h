// Sorts the children of one object by member in a single walk, for decoders
// that read many members of the same element: each child is matched once
// instead of once per member, and First and ForEach find what member.first()
// and member.all() would find. In a parsed document every element name is
// one shared string, so the members of a name are remembered by its address
// while the walker stays on one document: a walker serves all objects of one
// type in that document (the alerts of a table).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "schemas/binding/Members.h"

namespace ZRXmlBinding {

namespace Tree {
// A child and the members it matches: bit i for members[i].
struct MatchedChild {
    _xmlNode* node;
    std::uint32_t members;
};
// Names already matched, by address; valid for one document only.
struct NameMatches {
    std::vector<std::pair<const void*, std::uint32_t>> known;
};
// The children of parent that match any of the members (at most 32), in
// document order, into children (cleared first).
void MatchChildren(const NodeRef& parent, std::span<const MemberInfo* const> members, NameMatches& names,
                   std::vector<MatchedChild>& children);
}  // namespace Tree

template <std::size_t N>
class ChildrenByMember {
    static_assert(N > 0 && N <= 32, "one bit per member");

public:
    // The members of one type, taken from any object of it (an empty one
    // will do): only their member records are kept.
    explicit ChildrenByMember(const std::array<const MemberBase*, N>& members)
    {
        for (std::size_t i = 0; i < N; ++i) m_members[i] = &members[i]->info();
    }

    // Walks the children of owner, an object of the members' type. Throws
    // ComError(E_POINTER) on an empty object, as the members do.
    void Walk(const TypeBase& owner)
    {
        const NodeRef& node = owner.GetNode();
        if (node.document != m_document) {
            m_names.known.clear();
            m_document = node.document;
        }
        Tree::MatchChildren(node, m_members, m_names, m_children);
    }

    // How many children the last walk matched to any member.
    std::size_t Count() const noexcept { return m_children.size(); }

    // The first child of the member in the last walk; an empty object when none.
    template <class T>
    T First(const ElementMember<T>& member) const
    {
        const std::uint32_t bit = Bit(member);
        for (const Tree::MatchedChild& child : m_children) {
            if (child.members & bit) return T(NodeRef{m_document, child.node});
        }
        return T(NodeRef{});
    }

    // Calls f with each child of the member in the last walk, in document order.
    template <class T, class F>
    void ForEach(const ElementMember<T>& member, F&& f) const
    {
        const std::uint32_t bit = Bit(member);
        for (const Tree::MatchedChild& child : m_children) {
            if (child.members & bit) f(T(NodeRef{m_document, child.node}));
        }
    }

private:
    // Decoders mostly ask in the order of the list: look there first.
    std::uint32_t Bit(const MemberBase& member) const
    {
        for (std::size_t n = 0, i = m_next; n < N; ++n, i = (i + 1) % N) {
            if (m_members[i] == &member.info()) {
                m_next = (i + 1) % N;
                return std::uint32_t{1} << i;
            }
        }
        throw std::invalid_argument("member not sorted by this walker");
    }

    std::array<const MemberInfo*, N> m_members{};
    mutable std::size_t m_next = 0;
    std::shared_ptr<DocumentHolder> m_document;
    Tree::NameMatches m_names;
    std::vector<Tree::MatchedChild> m_children;
};

}  // namespace ZRXmlBinding
