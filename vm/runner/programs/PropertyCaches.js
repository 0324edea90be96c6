// The same program as PropertyCaches.gs.
function readA(o) {
    return o.a;
}

function writeA(o, v) {
    o.a = v;
}

function show(r, v) {
    return r + v + " ";
}

function Maker() {}

function main() {
    let r = "";
    const o1 = { a: 1, b: 2 };
    const o2 = { b: 3, c: 5, d: 6, e: 7, f: 8, a: 4 };
    r = show(r, readA(o1));
    r = show(r, readA(o2));
    r = show(r, readA(o1));
    r = show(r, readA(o2));
    writeA(o1, 10);
    writeA(o2, 20);
    writeA(o1, 11);
    r = show(r, readA(o1));
    r = show(r, readA(o2));
    const g = { a: 1 };
    for (let i = 0; i < 40; i++) {
        g["k" + i] = i;
        writeA(g, readA(g) + 1);
    }
    r = show(r, readA(g));
    r = show(r, g.k39);
    delete o1.a;
    r = show(r, readA(o1));
    writeA(o1, 5);
    r = show(r, readA(o1));
    const p = { a: "p" };
    Maker.prototype = p;
    const x = new Maker();
    r = show(r, readA(x));
    writeA(x, "own");
    r = show(r, readA(x));
    delete x.a;
    r = show(r, readA(x));
    writeA(p, "q");
    r = show(r, readA(x));
    delete p.a;
    r = show(r, readA(x));
    return r;
}

console.log(main());
