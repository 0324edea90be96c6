// The E4X instructions run by the interpreter: descendants, attribute reads, child writes and
// deletion, `in`, a filter written as a compiler writes `list.(@price < 10)` (checkfilter, the
// iteration and a with scope over each item), the default XML namespace set by dxns and
// dxnslate, and the two escaping instructions.
package glimt.tests {

    // Reads and writes on one document; the results joined by "|".
    public function e4xReadsAndWrites():String asm {
        getlex XML
        pushstring "<r><a id=\"1\"><b>1</b></a><b>2</b><c><b k=\"v\">3</b></c></r>"
        construct 1
        setlocal1
        getlocal1
        getdescendants b
        convert_s
        pushstring "|"
        add
        getlocal1
        getproperty a
        getproperty @id
        convert_s
        add
        pushstring "|"
        add
        getlocal1
        getdescendants @k
        convert_s
        add
        pushstring "|"
        add
        pushstring "c"
        getlocal1
        in
        convert_s
        add
        pushstring "|"
        add
        getlocal1
        getproperty b
        convert_s
        add
        pushstring "|"
        add
        setlocal2
        getlocal1
        getproperty a
        pushstring "7"
        setproperty @id
        getlocal1
        pushstring "new"
        setproperty n
        getlocal1
        deleteproperty c
        pop
        getlocal2
        getlocal1
        esc_xelem
        add
        pushstring "|"
        add
        pushstring "a<b&c>\"'"
        esc_xelem
        add
        pushstring "|"
        add
        pushstring "a<b&c>\"'\t\n"
        esc_xattr
        add
        returnvalue
    }

    // Values escaped as element content: an element, a list, a text-only element and a
    // string, joined by "|". The compiled helper gives the same text (E4XOperatorTests.cpp).
    public function e4xEscapedElements():String asm {
        getlex XML
        pushstring "<a x=\"1\"><b>t&amp;</b></a>"
        construct 1
        esc_xelem
        pushstring "|"
        add
        getlex XML
        pushstring "<r><b>1</b><b>2</b></r>"
        construct 1
        getproperty b
        esc_xelem
        add
        pushstring "|"
        add
        getlex XML
        pushstring "<c>x&lt;y</c>"
        construct 1
        esc_xelem
        add
        pushstring "|"
        add
        pushstring "a<b"
        esc_xelem
        add
        returnvalue
    }

    // list.(@price < 10) over the items, as the filter compiles: the list checked, each item
    // read in a with scope, the matches gathered into a new list.
    public function e4xFilter():String asm {
        getlex XML
        pushstring "<r><item price=\"5\">a</item><item price=\"15\">b</item><item price=\"7\">c</item></r>"
        construct 1
        getproperty item
        checkfilter
        setlocal1
        pushbyte 0
        setlocal2
        getlex XMLList
        construct 0
        setlocal3
        pushbyte 0
        setlocal 4
        jump test
    body:
        label
        getlocal1
        getlocal2
        nextvalue
        dup
        setlocal 5
        pushwith
        findpropstrict @price
        getproperty @price
        popscope
        pushbyte 10
        lessthan
        iffalse test
        getlocal3
        getlocal 4
        getlocal 5
        setproperty [public]::[]
        inclocal_i 4
    test:
        hasnext2 1, 2
        iftrue body
        getlocal3
        convert_s
        returnvalue
    }

    // The filter on a value that is neither XML nor XMLList.
    public function e4xFilterOnObject():* asm {
        newobject 0
        checkfilter
        returnvalue
    }

    public function e4xFilterOnString():* asm {
        pushstring "<a/>"
        checkfilter
        returnvalue
    }

    // x..b on values that are no objects: refused by the name of their type.
    public function e4xDescendantsOfNumber():* asm {
        pushbyte 5
        getdescendants b
        returnvalue
    }

    public function e4xDescendantsOfString():* asm {
        pushstring "<a/>"
        getdescendants b
        returnvalue
    }

    // delete o[list]: a list of XML values names no property to delete.
    public function e4xDeleteByListName():* asm {
        newobject 0
        getlex XML
        pushstring "<r><b>1</b></r>"
        construct 1
        getproperty b
        deleteproperty [public]::[]
        returnvalue
    }

    // Names and parsing under a default XML namespace set by dxns, then by dxnslate. The name
    // is searched as a compiler writes an unqualified name, in the open namespaces, to which
    // the search adds the default XML namespace.
    public function e4xDefaultNamespace():String asm {
        .flags setsdxns
        dxns "urn:first"
        getlex XML
        pushstring "<r><k>1</k></r>"
        construct 1
        setlocal1
        getlocal1
        getproperty [public, internal]::k
        convert_s
        pushstring "|"
        add
        getlocal1
        esc_xelem
        add
        pushstring "|"
        add
        pushstring "urn:second"
        dxnslate
        getlex XML
        pushstring "<s/>"
        construct 1
        esc_xelem
        add
        returnvalue
    }

    // Without a dxns of its own, a function's unqualified names are in the public namespace
    // only: the element of a namespace is not found.
    public function e4xWithoutDefaultNamespace():String asm {
        getlex XML
        pushstring "<r xmlns=\"urn:first\"><k>1</k></r>"
        construct 1
        getproperty [public, internal]::k
        convert_s
        returnvalue
    }
}
