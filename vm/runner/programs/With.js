// The same program as With.gs (a script, so that with is allowed).
var total = 0;

function main() {
    const o = { a: 1, b: 2 };
    let f;
    with (o) {
        a = a + b;
        total = a * 10;
        f = function () { return b; };
    }
    o.b = 7;
    return o.a + " " + total + " " + f.call(null) + " " + ("total" in o);
}
console.log(String(main()));
