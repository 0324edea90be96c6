// The same program as Closures.gs.
function makeCounter(start) {
    let count = start;
    return function () { return ++count; };
}

function makeScaled(factor) {
    return function (x) { return x * factor + this.bias; };
}

function main() {
    const a = makeCounter(10);
    const b = makeCounter(100);
    a.call(null);
    let s = String(a.call(null)) + " " + b.call(null) + " " + a.call(null);
    const r = makeScaled(3).call({ bias: 1 }, 5);
    return s + " " + r + " " + typeof a;
}
console.log(String(main()));
