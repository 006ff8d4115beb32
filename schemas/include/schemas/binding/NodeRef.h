// A counted reference to one node of a document tree. The document stays
// alive while any reference to one of its nodes exists.
#pragma once

#include <memory>

struct _xmlNode;

namespace ZRXmlBinding {

class DocumentHolder;

struct NodeRef {
    std::shared_ptr<DocumentHolder> document;
    _xmlNode* node = nullptr;  // null: no node (an empty object)

    explicit operator bool() const noexcept { return node != nullptr; }
};

}  // namespace ZRXmlBinding
