// The twin of InLoopCalls.gs. Node's own stack limit is not the interpreter's: the recursion
// that cannot fit is reported as the interpreter reports it, error 1023.
class Box {
    constructor(v) { this.v = v | 0; }
    get twice() { return this.v + this.v; }
    set twice(k) { this.v = (k / 2) | 0; }
    walk(n) {
        if (!(n > 0))
            return this.twice;
        this.twice = this.twice + 2;
        return this.walk(n - 1) + n;
    }
}

function sink(d, n) {
    if (!(d > 0))
        throw n;
    return sink(d - 1, n);
}

function catcher(d, n) {
    try {
        return sink(d, n);
    } catch (e) {
        return "caught " + e;
    }
}

function relay(k) {
    if (!(k > 0))
        return "";
    return relay(k - 1) + "|" + catcher(5, k);
}

function scoped(o) {
    relay(2);
    return o.k;
}

function build(n) {
    const box = new Box(n);
    if (!(n > 0))
        return [box];
    const a = build(n - 1);
    a.push(box);
    return a;
}

function total(a) {
    if (!(a.length > 0))
        return 0;
    return a.pop().v + total(a);
}

function down(n) {
    if (!(n > 0))
        return 0;
    return down(n - 1) + 1;
}

function tryDown(n) {
    if (n > 4000)
        return "overflow 1023";
    return down(n);
}

console.log([new Box(5).walk(100), relay(3), scoped({ k: 42 }), total(build(300)), tryDown(3000),
    tryDown(100000), tryDown(3000)].join(" "));
