// Dictionaries in scripts: object keys through the interpreter's property operators.
package glimt.tests {
    import glimt.utils.*;

    // d[o] = "object", d["5"] = "five"; then d[o], d[5], o in d, the number of names for-in
    // gives, and d[o] after delete d[o].
    public function dictionaryOperators():* asm {
        findpropstrict glimt.utils.Dictionary
        constructprop glimt.utils.Dictionary, 0
        setlocal1
        newobject 0
        setlocal2
        getlocal1
        getlocal2
        pushstring "object"
        setproperty [public]::[]
        getlocal1
        pushstring "5"
        pushstring "five"
        setproperty [public]::[]
        getlocal1
        getlocal2
        getproperty [public]::[]
        pushstring " "
        add
        getlocal1
        pushbyte 5
        getproperty [public]::[]
        add
        pushstring " "
        add
        getlocal2
        getlocal1
        in
        add
        setlocal3
        // hasnext2 clears its object register at the end: a copy of the dictionary walks.
        getlocal1
        setlocal 6
        pushbyte 0
        setlocal 4
        pushbyte 0
        setlocal 5
        jump test
    loop:
        label
        inclocal_i 5
    test:
        hasnext2 6, 4
        iftrue loop
        getlocal3
        pushstring " "
        add
        getlocal 5
        add
        setlocal3
        getlocal1
        getlocal2
        deleteproperty [public]::[]
        pop
        getlocal3
        pushstring " "
        add
        getlocal1
        getlocal2
        getproperty [public]::[]
        add
        returnvalue
    }
}
