"""Reading the documents clients write: local names, and a parse that refuses DTDs."""

import xml.etree.ElementTree as ET


def local(tag):
    return tag.rsplit('}', 1)[-1]


def parse_xml(body):
    """The root of a posted document, or None when it is not well-formed XML."""
    if b'<!DOCTYPE' in body or b'<!ENTITY' in body:
        return None
    try:
        return ET.fromstring(body)
    except ET.ParseError:
        return None
