#pragma once
// The WSD API's XML node tree, as our WSD facade hands it over: a node list
// of elements and texts, with namespaced names.

namespace ZRDiscovery {

inline constexpr int ElementType = 0;
inline constexpr int TextType = 1;

struct WSDXML_NAMESPACE {
    const wchar_t* Uri;
    const wchar_t* PreferredPrefix;
    struct WSDXML_NAME* Names;
    unsigned short NamesCount;
    unsigned short Encoding;
};

struct WSDXML_NAME {
    WSDXML_NAMESPACE* Space;
    wchar_t* LocalName;
};

struct WSDXML_ATTRIBUTE;

struct WSDXML_NODE {
    int Type;
    struct WSDXML_ELEMENT* Parent;
    WSDXML_NODE* Next;
};

struct WSDXML_ELEMENT {
    WSDXML_NODE Node;
    WSDXML_NAME* Name;
    WSDXML_ATTRIBUTE* FirstAttribute;
    WSDXML_NODE* FirstChild;
    void* PrefixMappings;
};

struct WSDXML_TEXT {
    WSDXML_NODE Node;
    wchar_t* Text;
};

}  // namespace ZRDiscovery
