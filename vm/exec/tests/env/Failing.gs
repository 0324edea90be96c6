// A script whose initializer throws its own global object.
package {
    public var failing:*;
}
script init asm {
    getlocal0
    throw
}
