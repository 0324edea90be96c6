// Getter and setter calls and constructions, the twin of AccessorCalls.gs: node AccessorCalls.js
// prints accessors(1000); node AccessorCalls.js bench prints accessors(1000000) and the
// nanoseconds it took.
"use strict";

class Counter {
    constructor() { this.count = 0; }
    get n() { return this.count; }
    set n(v) { this.count = v | 0; }
}

function accessors(k) {
    let c = new Counter();
    for (let i = 0; i < k; i++) {
        c.n = (c.n + i) % 1000003;
        if ((i & 7) === 0) {
            const d = new Counter();
            d.n = c.n;
            c = d;
        }
    }
    return c.n;
}

if (process.argv[2] === "bench") {
    const start = process.hrtime.bigint();
    const result = accessors(1000000);
    console.log(`${result} ${process.hrtime.bigint() - start}`);
} else {
    console.log(accessors(1000));
}
