// The same program as PrototypeCalls.gs.
function callF(o) {
    return o.f();
}

function pushTo(a, v) {
    return a.push(v);
}

function tryCallF(o) {
    try {
        return callF(o);
    } catch (e) {
        return e instanceof TypeError ? "TypeError" : "other";
    }
}

function show(r, v) {
    return r + v + " ";
}

function Maker() {}
function Other() {}

function main() {
    let r = "";
    const p = { f: function () { return "p"; } };
    Maker.prototype = p;
    const x = new Maker();
    r = show(r, callF(x));
    r = show(r, callF(x));
    x.f = function () { return "own"; };
    r = show(r, callF(x));
    delete x.f;
    r = show(r, callF(x));
    p.f = function () { return "q"; };
    r = show(r, callF(x));
    delete p.f;
    p.g = 1;
    p.h = 2;
    p.f = function () { return "r"; };
    r = show(r, callF(x));
    const p2 = { a: 1, b: 2, f: function () { return "p2"; } };
    Other.prototype = p2;
    r = show(r, callF(new Other()));
    r = show(r, callF(x));
    const a = [];
    r = show(r, pushTo(a, 5));
    r = show(r, pushTo(a, 6));
    a.push = function (v) { return "own push " + v; };
    r = show(r, pushTo(a, 7));
    delete a.push;
    r = show(r, pushTo(a, 8));
    r = show(r, a.join("-"));
    p.f = 5;
    r = show(r, tryCallF(x));
    p.f = {};
    r = show(r, tryCallF(x));
    return r;
}

console.log(main());
