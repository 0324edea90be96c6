// Declarations of Class, the class of class objects; part of the builtin script (Builtin.gs).

[native(cls="ClassClass", instance="ClassClosure", methods="auto")]
public dynamic class Class {
    public function Class();
    public static const length:int = 1;
    public native function get prototype():*;
    static init;
}
