// An exception that no handler catches: the runner reports it and fails.
package glimt.programs {
    public function main():* asm {
        pushstring "fatal"
        throw
    }
}
