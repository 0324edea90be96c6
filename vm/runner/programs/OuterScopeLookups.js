// The same program as OuterScopeLookups.gs (a script, so that with is allowed): the receiver
// that the closure's maker pushes as a scope is a with-scope here.
var b = "global b";

function helper() { return "global"; }

function Base() {}
Base.made = 0;
Base.prototype.viaMethod = function () { return helper(); };
Base.prototype.bump = function () { return ++Base.made; };
Base.prototype.closure = function () {
    with (this) { return function () { return helper(); }; }
};

function Sub() {}
Sub.prototype = Object.create(Base.prototype);
Sub.prototype.helper = function () { return "sub"; };

function withClosure() {
    const o = { b: "o.b" };
    let f;
    with (o) { f = function () { return b; }; }
    let s = " " + f.call(null);
    delete o.b;
    return s + " " + f.call(null) + " " + f.call(null);
}

function main() {
    const base = new Base();
    const sub = new Sub();
    const baseClosure = base.closure();
    const subClosure = sub.closure();
    let s = "";
    for (let i = 0; i < 3; i++) {
        s = s + baseClosure.call(null) + " " + subClosure.call(null) + " " + base.viaMethod() + " "
            + sub.viaMethod() + " " + base.bump() + " " + sub.bump() + ";";
    }
    return s + withClosure();
}
console.log(String(main()));
