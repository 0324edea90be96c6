// Declarations of the bound-method class, private to the builtin script; part of the builtin script (Builtin.gs).

[native(cls="MethodClosureClass", instance="MethodClosure", methods="auto")]
private final class MethodClosure extends Function {
    public function MethodClosure();
    override public function get prototype():*;
    override public function set prototype(p:*):void;
    static init;
}
