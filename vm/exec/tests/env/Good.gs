// A script whose initializer runs without fault.
package {
    public var answer:* = 42;

    // The stack underflows: the verifier refuses it on every call.
    public function unverifiable():* asm {
        .maxstack 1
        .locals 1
        .maxscope 1
        pop
        returnvoid
    }

    // Answers the first scope value it closed over, after the global object of its script.
    closure function outerFirst():* asm {
        getouterscope 1
        returnvalue
    }

    public function pair(a:*, b:*):* asm {
        getlocal2
        returnvalue
    }
}
