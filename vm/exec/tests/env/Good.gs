// A script whose initializer runs without fault.
package {
    public var answer:* = 42;
    // A namespace constant and a slot whose default is one: the initializer builds both.
    public namespace tagged = "urn:glimt:tagged";
    public var taggedDefault:* = tagged;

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
