#!/usr/bin/env python3
"""Generates the C++ bindings of one schema set from its JSON description.

Input: a schema description (schemas/data/<set>.json: namespaces, document
roots, complex types with their member rows, simple types with their facets)
and the shared constants (tools/shared/constants.json, for the maker's schema
base address). Output, below --out:

  include/schemas/<Set>/Forward.h     forward declarations, table access
  include/schemas/<Set>/<prefix>.h    the classes of one XML namespace
  include/schemas/<Set>/TopLevel.h    anonymous types of the set
  include/schemas/<Set>/<Set>.h       the document class; includes the rest
  src/<Set>/Metadata.cpp              namespace, type, member, facet tables
  src/<Set>/<prefix>.cpp, TopLevel.cpp, Document.cpp

--list prints the paths it would write (for the build system) and writes
nothing.

The description (one JSON object per set):
  cppNamespace, documentClass   names of the generated namespace and class
  namespaces    [{prefix, path}] (URI = schemaBase + path) or {prefix, uri}
  roots         [{element, prefix, type}]: the document class's members
  complexTypes  [{name "p:Local" | anonymousOf "p:Element", extends?,
                  members: [{name, kind element|attribute|text, type,
                             minOccurs, maxOccurs (-1 unbounded)}]}]
  simpleTypes   [{name | anonymousOf, base, facets: [{name, value}]}]
A type is "p:Local", or {"anonymous": "complex"|"simple"} for the anonymous
type of the member's element. Enumeration facets keep schema order: callers
number the literals by position. Types that members name but no entry
describes become classes without member objects.
"""

import argparse
import json
import os
import re
import sys

XS_URI = 'http://www.w3.org/2001/XMLSchema'

# Primitive kind of each built-in type; everything of the string family, and
# boolean, anyURI, base64Binary, duration and QName, format as text.
XS_FORMATTERS = {
    'decimal': 'Decimal',
    'double': 'Double', 'float': 'Double',
    'hexBinary': 'HexBinary',
    'date': 'Date', 'time': 'Time', 'dateTime': 'DateTime',
    'gYear': 'GYear', 'gMonth': 'GMonth', 'gDay': 'GDay',
    'gYearMonth': 'GYearMonth', 'gMonthDay': 'GMonthDay',
}
XS_INTEGERS = {
    'integer', 'int', 'long', 'short', 'byte', 'unsignedInt', 'unsignedLong',
    'unsignedShort', 'unsignedByte', 'positiveInteger', 'nonNegativeInteger',
    'negativeInteger', 'nonPositiveInteger',
}
NUMERIC_FACETS = {'length', 'minLength', 'maxLength', 'totalDigits', 'fractionDigits'}

CPP_KEYWORDS = set('''
alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class compl concept const consteval constexpr
constinit const_cast continue co_await co_return co_yield decltype default
delete do double dynamic_cast else enum explicit export extern false float for
friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast
requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename
typeof union unsigned using virtual void volatile wchar_t while xor xor_eq
'''.split())
# Names of the bases' operations that a member object must not hide.
RESERVED_MEMBERS = {
    'GetNode', 'GetXmlNode', 'GetValue', 'SetValue', 'GetBooleanValue', 'GetIntValue',
    'GetUnsignedIntValue', 'GetLongValue', 'GetIntegerValue', 'GetDoubleValue',
    'GetDateTimeValue', 'GetBinaryValue', 'SetUnsignedIntValue', 'SetIntegerValue',
    'SetBinaryValue', 'FindEnumIndex', 'GetEnumerationValues', 'GetEnumIndex',
    'CreateDocument', 'LoadFromFile', 'LoadFromBinary', 'SaveToBinary',
    'SetSchemaLocation', 'DestroyDocument', 'CreateDocumentNode', 'LoadFileNode',
    'LoadBinaryNode', 'm_node', 'kFormatter', 'kTypeIndex',
}

TOP = ''  # the unnamed top-level namespace


class SchemaError(Exception):
    pass


def identifier(name):
    ident = re.sub(r'[^A-Za-z0-9_]', '_', name)
    if ident[0].isdigit():
        ident = '_' + ident
    return ident


def split_qname(qname):
    prefix, _, local = qname.partition(':')
    if not local:
        raise SchemaError('expected prefix:name, got %r' % qname)
    return prefix, local


class Type:
    """One record of the type table (and, for most kinds, one class)."""

    def __init__(self, kind, ns, local, cls=None):
        self.kind = kind  # doc, complex, opaque, simple, wrapper
        self.ns = ns
        self.local = local
        self.cls = cls
        self.rows = []  # member rows: dicts with qname/kind/type key/min/max
        self.base = None  # key of the base type
        self.facets = []
        self.wraps = None  # wrapper: key of its simple type
        self.index = None


class Model:
    def __init__(self, data, schema_base):
        self.data = data
        self.set_ns = data['cppNamespace']
        self.doc_cls = data['documentClass']
        self.uris = {}
        for n in data['namespaces']:
            self.uris[n['prefix']] = n['uri'] if 'uri' in n else schema_base + n['path']
        self.roots = data['roots']
        self.root_qnames = {r['prefix'] + ':' + r['element'] for r in self.roots}
        self.types = {}
        self._build()

    # ---- type records ------------------------------------------------------
    def _add(self, key, t):
        if key in self.types:
            raise SchemaError('duplicate type %r' % (key,))
        self.types[key] = t
        return t

    def _simple_key(self, qname):
        return ('simple', qname)

    def _ensure_builtin(self, qname):
        key = self._simple_key(qname)
        if key not in self.types:
            _, local = split_qname(qname)
            self._add(key, Type('simple', 'xs', local))
        return key

    def _ensure_base_only(self, qname):
        """A base type that no table describes: a record without class."""
        key = self._simple_key(qname)
        if key not in self.types:
            prefix, local = split_qname(qname)
            self._check_prefix(prefix)
            self._add(key, Type('simple', prefix, local))
        return key

    def _check_prefix(self, prefix):
        if prefix not in self.uris:
            raise SchemaError('unknown namespace prefix %r' % prefix)

    def _build(self):
        d = self.data
        self._add(('doc',), Type('doc', TOP, self.set_ns, self.doc_cls))
        for st in d['simpleTypes']:
            if 'name' in st:
                prefix, local = split_qname(st['name'])
                self._check_prefix(prefix)
                t = self._add(self._simple_key(st['name']), Type('simple', prefix, local))
            else:
                elem = st['anonymousOf']
                prefix, _ = split_qname(elem)
                # Anonymous simple types of global elements sit at the top
                # level, those of local elements in the element's namespace.
                ns = TOP if elem in self.root_qnames else prefix
                t = self._add(self._simple_key('anon:' + elem), Type('simple', ns, ''))
                t.anon_of = elem
            t.facets = st['facets']
            t.described = True
            t.base_name = st['base']
        for ct in d['complexTypes']:
            if 'name' in ct:
                prefix, local = split_qname(ct['name'])
                self._check_prefix(prefix)
                t = self._add(('complex', ct['name']), Type('complex', prefix, local, 'C' + identifier(local)))
            else:
                elem = ct['anonymousOf']
                _, elocal = split_qname(elem)
                t = self._add(('complex', 'anon:' + elem), Type('complex', TOP, '', 'C' + identifier(elocal) + 'Type'))
            t.source = ct
        # Bases of simple types.
        for key, t in list(self.types.items()):
            if t.kind == 'simple' and getattr(t, 'described', False):
                t.base = self._resolve_base(t.base_name)
        # Member rows of complex types; may add built-in and opaque types.
        for key, t in list(self.types.items()):
            if t.kind != 'complex' or not hasattr(t, 'source'):
                continue
            if 'extends' in t.source:
                bkey = ('complex', t.source['extends'])
                if bkey not in self.types:
                    bkey = self._ensure_opaque(t.source['extends'])
                t.base = bkey
            for m in t.source['members']:
                t.rows.append(self._row(m))
        for r in self.roots:
            qname = r['prefix'] + ':' + r['element']
            row = {'name': qname, 'kind': 'element', 'type': r['type'], 'minOccurs': 1, 'maxOccurs': 1}
            self.types[('doc',)].rows.append(self._row(row))
        # Every simple type with a class gets its element wrapper.
        for key, t in list(self.types.items()):
            if t.kind == 'simple' and (getattr(t, 'described', False) or t.ns == 'xs'):
                self._ensure_wrapper(key)
        for t in self.types.values():
            t.formatter = self._formatter(t)

    def _resolve_base(self, qname):
        if qname.startswith('xs:'):
            return self._ensure_builtin(qname)
        key = self._simple_key(qname)
        if key in self.types:
            return key
        return self._ensure_base_only(qname)

    def _ensure_opaque(self, qname):
        """A complex type that a table names but does not describe: a class
        without member objects, carrying only its node."""
        key = ('complex', qname)
        if key not in self.types:
            prefix, local = split_qname(qname)
            self._check_prefix(prefix)
            self._add(key, Type('opaque', prefix, local, 'C' + identifier(local)))
        return key

    def _ensure_wrapper(self, simple_key):
        key = ('wrapper', simple_key)
        if key in self.types:
            return key
        s = self.types[simple_key]
        if s.local:
            cls = 'C' + identifier(s.local) + 'Type'
        else:
            cls = 'C' + identifier(split_qname(s.anon_of)[1]) + 'Type'
        w = self._add(key, Type('wrapper', s.ns, '', cls))
        w.wraps = simple_key
        return key

    def _type_key(self, type_cell, elem_qname):
        if isinstance(type_cell, dict):
            if type_cell['anonymous'] == 'complex':
                key = ('complex', 'anon:' + elem_qname)
            else:
                key = self._simple_key('anon:' + elem_qname)
            if key not in self.types:
                raise SchemaError('no anonymous type described for %s' % elem_qname)
            return key
        if type_cell.startswith('xs:'):
            return self._ensure_builtin(type_cell)
        for key in (self._simple_key(type_cell), ('complex', type_cell)):
            if key in self.types:
                return key
        return self._ensure_opaque(type_cell)

    def _row(self, m):
        kind = m['kind']
        if kind == 'element':
            prefix, local = split_qname(m['name'])
            self._check_prefix(prefix)
            key = self._type_key(m['type'], m['name'])
            if self.types[key].kind == 'simple':
                key = self._ensure_wrapper(key)
            return {'kind': 'element', 'uri': self.uris[prefix], 'local': local, 'type': key,
                    'min': m['minOccurs'], 'max': m['maxOccurs']}
        key = self._type_key(m['type'], '')
        if self.types[key].kind != 'simple':
            raise SchemaError('%s member of non-simple type %r' % (kind, m['type']))
        if kind == 'attribute':
            self._ensure_wrapper(key)
            return {'kind': 'attribute', 'uri': '', 'local': m['name'], 'type': key,
                    'min': m['minOccurs'], 'max': m['maxOccurs']}
        return {'kind': 'text', 'uri': '', 'local': '', 'type': key, 'min': m['minOccurs'], 'max': m['maxOccurs']}

    def _formatter(self, t):
        if t.kind == 'wrapper':
            return self._simple_formatter(t.wraps)
        if t.kind == 'simple':
            return self._simple_formatter(self._key_of(t))
        if t.kind == 'complex':
            for r in t.rows:
                if r['kind'] == 'text':
                    return self._simple_formatter(r['type'])
        return 'None'

    def _key_of(self, t):
        for k, v in self.types.items():
            if v is t:
                return k
        raise SchemaError('unknown type')

    def _simple_formatter(self, key):
        seen = set()
        while key is not None and key not in seen:
            seen.add(key)
            t = self.types[key]
            if t.ns == 'xs':
                if t.local in XS_INTEGERS:
                    return 'Integer'
                return XS_FORMATTERS.get(t.local, 'Text')
            key = t.base
        return 'Text'

    def has_text(self, t):
        return t.kind == 'wrapper' or any(r['kind'] == 'text' for r in t.rows)

    # ---- ordering ----------------------------------------------------------
    def order(self):
        prefixes = sorted(self.uris, key=lambda p: self.uris[p])
        self.ns_order = [TOP] + prefixes
        ordered = []
        for ns in self.ns_order:
            group = [t for t in self.types.values() if t.ns == ns]
            docs = [t for t in group if t.kind == 'doc']
            named = sorted((t for t in group if t.local and t.kind != 'doc'), key=lambda t: t.local)
            unnamed = sorted((t for t in group if not t.local and t.kind != 'doc'), key=lambda t: (t.cls or '', getattr(t, 'anon_of', ''), t.kind))
            ordered += docs + named + unnamed
        for i, t in enumerate(ordered):
            t.index = i
        self.ordered = ordered
        self.check_class_names()

    def check_class_names(self):
        seen = {}
        for t in self.ordered:
            if t.cls is None:
                continue
            k = (t.ns, t.cls)
            if k in seen:
                raise SchemaError('class name %s used twice in namespace %r' % (t.cls, t.ns))
            seen[k] = t

    # ---- naming ------------------------------------------------------------
    def qualified(self, key):
        t = self.types[key]
        if t.kind == 'simple':
            t = self.types[('wrapper', key)]
        if t.ns == TOP:
            return '::%s::%s' % (self.set_ns, t.cls)
        return '::%s::%s::%s' % (self.set_ns, t.ns, t.cls)

    def member_objects(self, t):
        """(identifier, row, member index) for each element and attribute."""
        out = []
        used = set()
        for i, r in enumerate(t.rows):
            if r['kind'] == 'text':
                continue
            base = identifier(r['local'])
            if base in CPP_KEYWORDS or base in RESERVED_MEMBERS or base == t.cls:
                base += '_'
            name = base
            n = 2
            while name in used:
                name = '%s%d' % (base, n)
                n += 1
            used.add(name)
            out.append((name, r, t.first_member + i))
        return out


# ---- C++ text ----------------------------------------------------------------
def c_string(text):
    out = []
    for ch in text.encode('utf-8'):
        c = chr(ch)
        if c in '\\"':
            out.append('\\' + c)
        elif 32 <= ch < 127:
            out.append(c)
        else:
            out.append('\\%03o' % ch)
    return '"' + ''.join(out) + '"'


def wide_string(text):
    out = []
    for c in text:
        if c in '\\"':
            out.append('\\' + c)
        elif 32 <= ord(c) < 127:
            out.append(c)
        else:
            out.append('\\U%08X' % ord(c))
    return 'L"' + ''.join(out) + '"'


BANNER = '// Generated by tools/schemagen from %s. Do not edit.\n'


class Writer:
    def __init__(self, model, source_name):
        self.m = model
        self.banner = BANNER % source_name
        self.files = {}
        S = model.set_ns
        self.inc_dir = 'include/schemas/%s' % S
        self.src_dir = 'src/%s' % S

    def header_of(self, ns):
        return '%s/%s.h' % (self.inc_dir, 'TopLevel' if ns == TOP else ns)

    def include_of(self, ns):
        return 'schemas/%s/%s.h' % (self.m.set_ns, 'TopLevel' if ns == TOP else ns)

    def namespace_of(self, ns):
        return self.m.set_ns if ns == TOP else '%s::%s' % (self.m.set_ns, ns)

    def class_types(self, ns):
        return [t for t in self.m.ordered if t.ns == ns and t.cls and t.kind != 'doc']

    def plan(self):
        m = self.m
        paths = ['%s/Forward.h' % self.inc_dir, '%s/%s.h' % (self.inc_dir, m.set_ns),
                 '%s/Metadata.cpp' % self.src_dir, '%s/Document.cpp' % self.src_dir]
        for ns in m.ns_order:
            if self.class_types(ns):
                paths.append(self.header_of(ns))
                paths.append('%s/%s.cpp' % (self.src_dir, 'TopLevel' if ns == TOP else ns))
        return paths

    def generate(self):
        self.forward()
        self.metadata()
        for ns in self.m.ns_order:
            if self.class_types(ns):
                self.namespace_header(ns)
                self.namespace_source(ns)
        self.document()
        return self.files

    # Forward.h
    def forward(self):
        m = self.m
        lines = [self.banner, '#pragma once', '', '#include "schemas/binding/Binding.h"', '']
        lines.append('namespace %s {' % m.set_ns)
        lines.append('class %s;' % m.doc_cls)
        for ns in m.ns_order:
            types = self.class_types(ns)
            if not types:
                continue
            if ns == TOP:
                lines += ['class %s;' % t.cls for t in types]
            else:
                lines.append('namespace %s {' % ns)
                lines += ['class %s;' % t.cls for t in types]
                lines.append('}  // namespace %s' % ns)
        lines += ['', '// The read-only tables of the set.', 'const ::ZRXmlBinding::Binder& GetBinder();', '',
                  'namespace detail {', 'extern const ::ZRXmlBinding::Binder kBinder;',
                  'extern const ::ZRXmlBinding::MemberInfo kMembers[];', '}  // namespace detail',
                  '}  // namespace %s' % m.set_ns, '']
        self.files['%s/Forward.h' % self.inc_dir] = '\n'.join(lines)

    # Metadata.cpp
    def metadata(self):
        m = self.m
        S = m.set_ns
        lines = [self.banner, '#include "schemas/%s/Forward.h"' % S, '', 'namespace %s {' % S,
                 'namespace detail {', 'namespace {', 'using namespace ::ZRXmlBinding;', '']
        # Facets first: types refer to their first facet record.
        facets = []
        for t in m.ordered:
            if t.kind == 'simple' and t.facets:
                t.facet_index = len(facets)
                for f in t.facets:
                    num = int(f['value']) if f['name'] in NUMERIC_FACETS and re.fullmatch(r'-?\d+', f['value']) else 0
                    facets.append('    {nullptr, %s, %s, %d},' % (wide_string(f['name']), wide_string(f['value']), num))
                facets.append('    {nullptr, nullptr, nullptr, 0},')
            else:
                t.facet_index = -1
        members = []
        for t in m.ordered:
            t.first_member = len(members)
            if t.kind == 'wrapper':
                members.append(self.member_record(t, {'kind': 'text', 'uri': '', 'local': '', 'type': t.wraps,
                                                      'min': 1, 'max': 1}))
            else:
                for r in t.rows:
                    members.append(self.member_record(t, r))
            t.end_member = len(members)
        ns_index = {ns: i for i, ns in enumerate(m.ns_order)}
        ns_lines = []
        position = 0
        for ns in m.ns_order:
            idx = [t.index for t in m.ordered if t.ns == ns]
            first, end = (idx[0], idx[-1] + 1) if idx else (position, position)
            position = end
            uri = '' if ns == TOP else m.uris[ns]
            ns_lines.append('    {&kBinder, %s, %s, %d, %d},' % (c_string(uri), c_string(ns), first, end))
        ns_lines.append('    {nullptr, nullptr, nullptr, 0, 0},')
        type_lines = []
        for t in m.ordered:
            base = m.types[t.base].index if t.base else -1
            if t.kind == 'wrapper':
                facet = m.types[t.wraps].facet_index
            else:
                facet = t.facet_index
            local = t.local if t.kind != 'doc' else S
            type_lines.append('    {&kBinder, %d, %s, %d, %d, %d, %d, Whitespace::NotStated, Formatter::%s},  // %s' % (
                ns_index[t.ns], c_string(local), base, t.first_member, t.end_member, facet, t.formatter,
                t.cls or t.local))
        lines.append('const NamespaceInfo kNamespaces[] = {')
        lines += ns_lines
        lines += ['};', '', 'const TypeInfo kTypes[] = {']
        lines += type_lines
        lines += ['};', '', 'const FacetInfo kFacets[] = {']
        lines += facets or ['    {nullptr, nullptr, nullptr, 0},']
        lines += ['};', '}  // namespace', '', 'const MemberInfo kMembers[] = {']
        lines += members
        lines += ['};', '',
                  'const Binder kBinder = {%s, kNamespaces, %d, kTypes, %d, kMembers, %d, kFacets, %d};' % (
                      c_string(S), len(m.ns_order), len(m.ordered), len(members), len(facets)),
                  '}  // namespace detail', '',
                  'const ::ZRXmlBinding::Binder& GetBinder() { return detail::kBinder; }',
                  '}  // namespace %s' % S, '']
        self.files['%s/Metadata.cpp' % self.src_dir] = '\n'.join(lines)

    def member_record(self, owner, r):
        kind = 'kMemberElement' if r['kind'] == 'element' else 'kMemberAttribute'
        return '    {&kBinder, %s, %s, %d, %d, ::ZRXmlBinding::%s, %d, %d},' % (
            c_string(r['uri']), c_string(r['local']), owner.index, self.m.types[r['type']].index, kind,
            r['min'], r['max'])

    # <prefix>.h
    def class_decl(self, t):
        m = self.m
        out = []
        if t.kind == 'wrapper':
            simple = m.types[t.wraps]
            out += ['class %s : public ::ZRXmlBinding::ValueTypeBase {' % t.cls, 'public:',
                    '    static constexpr ::ZRXmlBinding::Formatter kFormatter = ::ZRXmlBinding::Formatter::%s;'
                    % t.formatter,
                    '    // Index of the wrapped simple type in the type table.',
                    '    static constexpr std::uint32_t kTypeIndex = %d;' % simple.index,
                    '    using ValueTypeBase::ValueTypeBase;', '',
                    '    // The enumeration literals of the type in schema order, made once and',
                    '    // shared by every caller.',
                    '    static const ::ZRXmlBinding::EnumerationLiterals& GetEnumerationValues();',
                    '    // 0-based position of the text among the literals, -1 for none.',
                    '    int GetEnumIndex() const;', '};', '']
            return out
        if t.kind == 'opaque':
            return ['// Declares no members that Tessfold reads or writes; the node is reachable',
                    '// through GetNode().',
                    'class %s : public ::ZRXmlBinding::TypeBase {' % t.cls, 'public:',
                    '    using TypeBase::TypeBase;', '};', '']
        base = 'ValueTypeBase' if m.has_text(t) else 'TypeBase'
        objs = m.member_objects(t)
        if not objs:
            return ['class %s : public ::ZRXmlBinding::%s {' % (t.cls, base), 'public:',
                    '    using %s::%s;' % (base, base), '};', '']
        out += ['class %s : public ::ZRXmlBinding::%s {' % (t.cls, base), 'public:',
                '    %s();' % t.cls,
                '    explicit %s(::ZRXmlBinding::NodeRef node);' % t.cls,
                '    %s(const %s& other);' % (t.cls, t.cls),
                '    %s& operator=(const %s& other);' % (t.cls, t.cls), '']
        for name, r, _ in objs:
            tmpl = 'ElementMember' if r['kind'] == 'element' else 'AttributeMember'
            target = m.qualified(r['type'])
            out.append('    ::ZRXmlBinding::%s<%s> %s;' % (tmpl, target, name))
        out += ['};', '']
        return out

    def namespace_header(self, ns):
        lines = [self.banner, '#pragma once', '', '#include <cstdint>', '#include <string>', '#include <vector>', '',
                 '#include "schemas/%s/Forward.h"' % self.m.set_ns, '', 'namespace %s {' % self.namespace_of(ns), '']
        for t in self.class_types(ns):
            lines += self.class_decl(t)
        lines += ['}  // namespace %s' % self.namespace_of(ns), '']
        self.files[self.header_of(ns)] = '\n'.join(lines)

    def constructors(self, t, base):
        objs = self.m.member_objects(t)
        c = t.cls
        init = ['    : ::ZRXmlBinding::%s(std::move(node))' % base]
        for name, _, idx in objs:
            init.append('    , %s(this, &detail::kMembers[%d])' % (name, idx))
        return (['%s::%s() : %s(::ZRXmlBinding::NodeRef{}) {}' % (c, c, c), '',
                 '%s::%s(::ZRXmlBinding::NodeRef node)' % (c, c)] + init + ['{', '}', '',
                '%s::%s(const %s& other) : %s(other.m_node) {}' % (c, c, c, c), '',
                '%s& %s::operator=(const %s& other)' % (c, c, c),
                '{', '    m_node = other.m_node;', '    return *this;', '}', ''])

    def namespace_source(self, ns):
        m = self.m
        lines = [self.banner, '#include <utility>', '', '#include "%s"' % self.include_of(ns), '',
                 'namespace %s {' % self.namespace_of(ns), '']
        for t in self.class_types(ns):
            if t.kind == 'wrapper':
                lines += ['const ::ZRXmlBinding::EnumerationLiterals& %s::GetEnumerationValues()' % t.cls,
                          '{', '    static const ::ZRXmlBinding::EnumerationLiterals literals(',
                          '        ::ZRXmlBinding::GetEnumerationValues(::%s::detail::kBinder, kTypeIndex));'
                          % m.set_ns, '    return literals;', '}', '',
                          'int %s::GetEnumIndex() const { return FindEnumIndex(GetEnumerationValues()); }' % t.cls, '']
            elif t.kind == 'complex' and m.member_objects(t):
                base = 'ValueTypeBase' if m.has_text(t) else 'TypeBase'
                lines += self.constructors(t, base)
        lines += ['}  // namespace %s' % self.namespace_of(ns), '']
        self.files['%s/%s.cpp' % (self.src_dir, 'TopLevel' if ns == TOP else ns)] = '\n'.join(lines)

    # <Set>.h and Document.cpp
    def document(self):
        m = self.m
        S = m.set_ns
        doc = m.types[('doc',)]
        c = m.doc_cls
        objs = []
        used = set()
        for i, r in enumerate(doc.rows):
            name = identifier(r['local'])
            base, n = name, 2
            while name in used:
                name = '%s%d' % (base, n)
                n += 1
            used.add(name)
            objs.append((name, r, doc.first_member + i))
        lines = [self.banner, '#pragma once', '', '#include <cstdint>', '#include <span>', '#include <string>', '',
                 '#include "schemas/%s/Forward.h"' % S]
        for ns in m.ns_order:
            if self.class_types(ns):
                lines.append('#include "%s"' % self.include_of(ns))
        lines += ['', 'namespace %s {' % S, '',
                  '// A document of the set; one member per document root. Roots match by',
                  '// local name, whatever their namespace.',
                  'class %s : public ::ZRXmlBinding::DocumentBase {' % c, 'public:',
                  '    %s();' % c, '    explicit %s(::ZRXmlBinding::NodeRef node);' % c,
                  '    %s(const %s& other);' % (c, c), '    %s& operator=(const %s& other);' % (c, c), '',
                  '    // A new document without root element.',
                  '    static %s CreateDocument();' % c,
                  '    // Throws DataSourceUnavailableException on a parse error.',
                  '    static %s LoadFromFile(const std::wstring& pathOrUrl);' % c,
                  '    // Zero bytes give an empty document object; parse errors throw.',
                  '    static %s LoadFromBinary(std::span<const std::uint8_t> bytes);' % c, '']
        for name, r, _ in objs:
            lines.append('    ::ZRXmlBinding::ElementMember<%s> %s;' % (m.qualified(r['type']), name))
        lines += ['};', '', '}  // namespace %s' % S, '']
        self.files['%s/%s.h' % (self.inc_dir, S)] = '\n'.join(lines)

        init = ['    : ::ZRXmlBinding::DocumentBase(std::move(node))']
        for name, _, idx in objs:
            init.append('    , %s(this, &detail::kMembers[%d])' % (name, idx))
        src = [self.banner, '#include <utility>', '', '#include "schemas/%s/%s.h"' % (S, S), '',
               'namespace %s {' % S, '',
               '%s::%s() : %s(::ZRXmlBinding::NodeRef{}) {}' % (c, c, c), '',
               '%s::%s(::ZRXmlBinding::NodeRef node)' % (c, c)] + init + ['{', '}', '',
               '%s::%s(const %s& other) : %s(other.m_node) {}' % (c, c, c, c), '',
               '%s& %s::operator=(const %s& other)' % (c, c, c),
               '{', '    m_node = other.m_node;', '    return *this;', '}', '',
               '%s %s::CreateDocument() { return %s(CreateDocumentNode()); }' % (c, c, c), '',
               '%s %s::LoadFromFile(const std::wstring& pathOrUrl) { return %s(LoadFileNode(pathOrUrl)); }'
               % (c, c, c), '',
               '%s %s::LoadFromBinary(std::span<const std::uint8_t> bytes) { return %s(LoadBinaryNode(bytes)); }'
               % (c, c, c), '',
               '}  // namespace %s' % S, '']
        self.files['%s/Document.cpp' % self.src_dir] = '\n'.join(src)


def write_if_changed(path, text):
    """Leaves unchanged files alone so that the build does not recompile them."""
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--data', required=True, help='schema description (JSON)')
    ap.add_argument('--constants', required=True, help='shared constants (JSON) with "schemaBase"')
    ap.add_argument('--out', required=True, help='output directory')
    ap.add_argument('--list', action='store_true', help='print the output paths and write nothing')
    ap.add_argument('--stamp', help='file to touch after a successful run')
    args = ap.parse_args(argv)

    with open(args.data, encoding='utf-8') as f:
        data = json.load(f)
    with open(args.constants, encoding='utf-8') as f:
        base = json.load(f)['schemaBase']
    try:
        model = Model(data, base)
        model.order()
        writer = Writer(model, 'schemas/data/' + os.path.basename(args.data))
        if args.list:
            for p in writer.plan():
                print(os.path.join(args.out, p))
            return 0
        files = writer.generate()
    except SchemaError as e:
        print('schemagen: %s: %s' % (args.data, e), file=sys.stderr)
        return 1
    planned = set(writer.plan())
    if planned != set(files):
        print('schemagen: internal error: planned and written files differ', file=sys.stderr)
        return 1
    for rel, text in files.items():
        write_if_changed(os.path.join(args.out, rel), text)
    if args.stamp:
        with open(args.stamp, 'w'):
            pass
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
