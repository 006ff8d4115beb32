#include "Dom.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>
#include <mutex>

#include "DocumentHolder.h"
#include "platform/utils/StringUtils.h"
#include "schemas/binding/Exceptions.h"

namespace ZRXmlBinding {

DocumentHolder::~DocumentHolder()
{
    // Parked nodes may use the document's name dictionary: free them first.
    for (xmlNodePtr node : m_detached) xmlFreeNode(node);
    xmlFreeDoc(m_doc);
}

namespace Dom {
namespace {

// Never XML_PARSE_NOENT (entity substitution) or XML_PARSE_DTDLOAD /
// DTDATTR / DTDVALID: outside documents must not pull in other files.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void EnsureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct ContextDeleter {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};
using ContextPtr = std::unique_ptr<xmlParserCtxt, ContextDeleter>;

// What the callbacks of one parse share; outlives the context.
struct ParseState {
    std::string firstError;
    const xmlParserCtxt* context = nullptr;  // the document's own context
};

// The first error is the cause; later ones are consequences of it. The
// handler also keeps libxml2 from printing anything.
void CaptureFirstError(void* userData, xmlErrorPtr error)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    auto* state = static_cast<ParseState*>(ctxt->_private);
    if (state == nullptr || !state->firstError.empty() || error == nullptr || error->level < XML_ERR_ERROR ||
        error->message == nullptr)
        return;
    try {
        state->firstError = error->message;
    } catch (...) {
        // Called from C: nothing may escape. The last error is the fallback.
    }
}

bool IsBlank(const xmlChar* text)
{
    if (text == nullptr) return true;
    for (; *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    }
    return true;
}

// Later code counts child positions, so whitespace between elements must not
// become nodes; xml:space="preserve" keeps them as the DOM would. An
// element's children are final at its end tag, and still in the cache:
// they are checked there rather than in a walk over the finished tree.
void DropBlankText(xmlNodePtr element)
{
    int preserve = -1;  // asked once, at the first blank text
    for (xmlNodePtr child = element->children; child != nullptr;) {
        xmlNodePtr next = child->next;
        if (child->type == XML_TEXT_NODE && IsBlank(child->content)) {
            if (preserve < 0) preserve = xmlNodeGetSpacePreserve(element) == 1 ? 1 : 0;
            if (preserve == 1) return;
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
}

void EndElement(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    xmlNodePtr element = ctxt->node;
    xmlSAX2EndElementNs(userData, localName, prefix, uri);
    // The content of an entity is parsed with a context of its own and
    // belongs to the entity's declaration: it stays as it is.
    const auto* state = static_cast<const ParseState*>(ctxt->_private);
    if (state != nullptr && state->context == ctxt && element != nullptr && element->type == XML_ELEMENT_NODE)
        DropBlankText(element);
}

// The context reports into state, which must outlive it.
ContextPtr NewContext(ParseState& state)
{
    EnsureInitialised();
    ContextPtr ctxt(xmlNewParserCtxt());
    if (!ctxt) throw ComError(E_OUTOFMEMORY);
    ctxt->userData = ctxt.get();
    ctxt->_private = &state;
    ctxt->sax->serror = CaptureFirstError;
    ctxt->sax->endElementNs = EndElement;
    state.context = ctxt.get();
    return ctxt;
}

std::wstring ReasonOf(xmlParserCtxtPtr ctxt, const std::string& firstError)
{
    const xmlError* last = xmlCtxtGetLastError(ctxt);
    std::string reason = !firstError.empty()                  ? firstError
                         : (last != nullptr && last->message) ? last->message
                                                              : "the document is not well-formed";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return ZRUtils::Utf8ToWide(reason);
}

// The next node after node in document order without entering node's
// children, staying below stop.
xmlNodePtr NextSkippingChildren(xmlNodePtr node, const xmlNode* stop)
{
    while (node != nullptr && node != stop) {
        if (node->next != nullptr) return node->next;
        node = node->parent;
    }
    return nullptr;
}

// Only element children are entered: an entity reference's children belong
// to the entity declaration.
xmlNodePtr NextInOrder(xmlNodePtr node, const xmlNode* stop)
{
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) return node->children;
    return NextSkippingChildren(node, stop);
}

NodeRef Wrap(xmlDocPtr doc)
{
    auto holder = std::make_shared<DocumentHolder>(doc);
    return NodeRef{std::move(holder), reinterpret_cast<xmlNodePtr>(doc)};
}

NodeRef Finish(xmlParserCtxtPtr ctxt, xmlDocPtr doc, const ParseState& state, const std::wstring& errorPrefix)
{
    if (doc == nullptr || !ctxt->wellFormed) {
        const std::wstring reason = ReasonOf(ctxt, state.firstError);
        if (doc != nullptr) xmlFreeDoc(doc);
        throw DataSourceUnavailableException(errorPrefix + L"Parse error while loading: " + reason);
    }
    return Wrap(doc);
}

}  // namespace

xmlNodePtr RequireNode(const NodeRef& ref)
{
    if (ref.node == nullptr) throw ComError(E_POINTER);
    return ref.node;
}

NodeRef NewDocument()
{
    EnsureInitialised();
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (doc == nullptr) throw DataTargetUnavailableException(L"COM error while creating: out of memory");
    return Wrap(doc);
}

NodeRef ParseMemory(const char* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(INT_MAX))
        throw DataSourceUnavailableException(L"Parse error while loading: the document is too large");
    ParseState state;
    ContextPtr ctxt = NewContext(state);
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), data, static_cast<int>(size), nullptr, nullptr, kParseOptions);
    return Finish(ctxt.get(), doc, state, L"");
}

NodeRef ParseFile(const std::string& pathUtf8, const std::wstring& errorPrefix)
{
    ParseState state;
    ContextPtr ctxt = NewContext(state);
    // The file is opened before the read applies its options; set them first
    // so that a missing file is reported by the exception only.
    xmlCtxtUseOptions(ctxt.get(), kParseOptions);
    xmlDocPtr doc = xmlCtxtReadFile(ctxt.get(), pathUtf8.c_str(), nullptr, kParseOptions);
    return Finish(ctxt.get(), doc, state, errorPrefix);
}

std::string TextOf(const xmlNode* node)
{
    std::string text;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content != nullptr) text = reinterpret_cast<const char*>(node->content);
        return text;
    }
    if (node->type != XML_ELEMENT_NODE) return text;
    for (xmlNodePtr child = node->children; child != nullptr; child = NextInOrder(child, node)) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content != nullptr)
            text += reinterpret_cast<const char*>(child->content);
    }
    return text;
}

std::string_view TextView(const xmlNode* node, std::string& scratch)
{
    const auto isText = [](const xmlNode* n) {
        return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE;
    };
    const xmlNode* text = node;
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr && node->children->next == nullptr)
        text = node->children;
    if (isText(text))
        return text->content == nullptr ? std::string_view() : reinterpret_cast<const char*>(text->content);
    scratch = TextOf(node);
    return scratch;
}

void ReplaceText(const NodeRef& ref, const std::string& textUtf8)
{
    xmlNodePtr node = RequireNode(ref);
    if (node->type != XML_ELEMENT_NODE) throw ComError(E_FAIL);
    // Objects may still refer to the old children: park them, never free.
    while (node->children != nullptr) {
        xmlNodePtr child = node->children;
        xmlUnlinkNode(child);
        ref.document->Park(child);
    }
    if (textUtf8.empty()) return;
    xmlNodePtr text = xmlNewDocTextLen(node->doc, BAD_CAST textUtf8.data(), static_cast<int>(textUtf8.size()));
    if (text == nullptr) throw ComError(E_OUTOFMEMORY);
    if (xmlAddChild(node, text) == nullptr) {
        xmlFreeNode(text);
        throw ComError(E_FAIL);
    }
}

}  // namespace Dom
}  // namespace ZRXmlBinding
