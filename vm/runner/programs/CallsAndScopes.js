// The same program as CallsAndScopes.gs (a script, so that with is allowed).
var log = "";
var total = 0;

function dive(n) {
    if (n == 2)
        throw "deep" + n;
    return dive(n + 1);
}

function guarded(n) {
    try {
        return dive(n);
    } finally {
        log = log + "f" + n;
    }
}

function classify(v) {
    try {
        throw v;
    } catch (e) {
        if (typeof e == "string")
            return "string " + e;
        return "other " + e;
    }
}

function readFoo(o) { return o.foo; }

function main() {
    let s = "";
    try {
        guarded(0);
    } catch (e) {
        s = "caught " + e;
    }
    s = s + " " + log + " " + classify("x") + " " + classify(5);
    try {
        readFoo(null);
    } catch (e) {
        s = s + " null";
    }
    const o = { a: 1, b: 2 };
    with (o) {
        a = a + b;
        total = a * 10;
    }
    return s + " " + o.a + " " + total + " " + ("total" in o);
}
console.log(String(main()));
