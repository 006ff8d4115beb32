"""A tiny XML writer: elements as nested tuples, text escaped, prefixes declared once."""

from xml.sax.saxutils import escape, quoteattr


class E:
    """One element: qualified name 'prefix:local', optional attributes, children or text."""

    __slots__ = ('name', 'attrs', 'children', 'text')

    def __init__(self, name, *children, text=None, attrs=None):
        self.name = name
        self.attrs = attrs or {}
        self.children = [c for c in children if c is not None]
        self.text = text

    def write(self, out):
        out.append('<' + self.name)
        for k, v in self.attrs.items():
            out.append(' %s=%s' % (k, quoteattr(str(v))))
        if not self.children and self.text is None:
            out.append('/>')
            return
        out.append('>')
        if self.text is not None:
            out.append(escape(str(self.text)))
        for c in self.children:
            c.write(out)
        out.append('</%s>' % self.name)


def T(name, text, attrs=None):
    """Element with text content (None -> element omitted)."""
    if text is None:
        return None
    return E(name, text=text, attrs=attrs)


def document(root, namespaces):
    """Serialise `root` with every prefix of `namespaces` declared on it."""
    attrs = {'xmlns:' + p: uri for p, uri in namespaces.items()}
    attrs.update(root.attrs)
    root.attrs = attrs
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n']
    root.write(out)
    out.append('\n')
    return ''.join(out).encode('utf-8')
