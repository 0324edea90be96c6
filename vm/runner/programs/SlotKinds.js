// The same program as SlotKinds.gs: the slots' declared types become the conversions their
// writes make.
"use strict";

class Slots {
    constructor() {
        this.a = 0;
        this.i = 0;
        this.u = 0;
        this.d = 0;
        this.s = null;
        this.b = false;
        this.c = 9;
    }
}

function row(o, v) {
    o.a = v;
    o.i = v | 0;
    o.u = v >>> 0;
    o.d = Number(v);
    o.s = v === null || v === undefined ? null : String(v);
    o.b = Boolean(v);
    return "" + o.a + "," + o.i + "," + o.u + "," + o.d + "," + o.s + "," + o.b + "," + o.c;
}

function main() {
    const o = new Slots();
    const values = [5, -1, 2.75, "12", undefined, null, true, 2147483647, 4294967301];
    let s = "";
    for (let round = 0; round < 2; round++) {
        for (const v of values)
            s = s + row(o, v) + "\n";
    }
    return s;
}

console.log(main());
