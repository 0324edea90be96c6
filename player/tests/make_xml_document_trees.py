#!/usr/bin/env python3
"""Writes XMLDocumentTrees.inc: documents and the trees Python's minidom builds of them, in the
dump form XMLDocumentTests.cpp prints an XMLDocument's tree in.

One line per node, depth first: two spaces per level, then "element NAME" with the attributes
sorted by name as ` name="value"`, or "text VALUE". Comments and processing instructions are
left out (XMLDocument drops them), CDATA sections are text nodes, and characters outside
printable ASCII are written as \\uXXXX. Run: python3 make_xml_document_trees.py > XMLDocumentTrees.inc
"""
import xml.dom.minidom as minidom

DOCUMENTS = [
    "<a><b/></a>",
    "<a>text</a>",
    "<a x=\"1\" y='two'>x<b>y</b>z</a>",
    "<?xml version=\"1.0\"?><root><item id=\"1\">one</item><item id=\"2\">two</item></root>",
    "<a>&lt;&amp;&gt;&quot;&apos;</a>",
    "<a>&#65;&#x42;&#x3b1;</a>",
    "<a t=\"&lt;&#x41;&amp;\"/>",
    "<a><![CDATA[<not a tag> & stuff]]></a>",
    "<a>before<![CDATA[inside]]>after</a>",
    "<a><!-- a comment --><b/><?pi data?></a>",
    "<!DOCTYPE a><a><b><c><d>deep</d></c></b></a>",
    "<r>\n  <s>spaced</s>\n</r>",
    "<ns:a xmlns:ns=\"urn:x\" xmlns=\"urn:d\"><ns:b ns:attr=\"v\"/></ns:a>",
    "<a>caf\u00e9 \u65e5\u672c</a>",
    "<a b=\"1\"></a>",
    "<list><i>1</i><i>2</i><i>3</i><i>4</i></list>",
]


def escaped(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch in '\\"':
            out.append('\\' + ch)
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        else:
            out.append('\\u%04x' % code)
    return ''.join(out)


def dump(node, depth, lines):
    for child in node.childNodes:
        pad = '  ' * depth
        if child.nodeType == child.ELEMENT_NODE:
            attrs = ''.join(' %s="%s"' % (escaped(name), escaped(value))
                            for name, value in sorted(child.attributes.items()))
            lines.append(pad + 'element ' + escaped(child.tagName) + attrs)
            dump(child, depth + 1, lines)
        elif child.nodeType in (child.TEXT_NODE, child.CDATA_SECTION_NODE):
            lines.append(pad + 'text ' + escaped(child.data))


def cpp(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n') + '"'


print('// Made by make_xml_document_trees.py from Python\'s minidom; do not edit.')
for source in DOCUMENTS:
    document = minidom.parseString(source.encode('utf-8'))
    lines = []
    dump(document, 0, lines)
    print('{ %s,\n  %s },' % (cpp(source), cpp('\n'.join(lines) + '\n')))
