// A program whose script initializer throws.
package glimt.failing {
    public function never():* asm {
        returnvoid
    }
}

script init asm {
    pushstring "init failed"
    throw
}
