// Owner of one libxml2 document. Nodes handed out by the binding stay valid
// while the holder lives: nothing frees a node before the whole document,
// and nodes that a setter detaches are parked here until then.
#pragma once

#include <libxml/tree.h>

#include <vector>

namespace ZRXmlBinding {

class DocumentHolder {
public:
    explicit DocumentHolder(xmlDocPtr doc) : m_doc(doc) {}
    ~DocumentHolder();
    DocumentHolder(const DocumentHolder&) = delete;
    DocumentHolder& operator=(const DocumentHolder&) = delete;

    xmlDocPtr doc() const noexcept { return m_doc; }
    void Park(xmlNodePtr node) { m_detached.push_back(node); }

private:
    xmlDocPtr m_doc;
    std::vector<xmlNodePtr> m_detached;
};

}  // namespace ZRXmlBinding
