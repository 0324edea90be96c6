// Method calls on a class instance: node MethodCalls.js prints calls(1000);
// node MethodCalls.js bench prints calls(1000000) and the nanoseconds it took.
"use strict";

class Counter {
    constructor() {
        this.total = 0;
    }
    add(k) {
        this.total = (this.total + k) % 1000003;
        return this.total;
    }
}

function calls(n) {
    const c = new Counter();
    let s = 0;
    for (let i = 0; i < n; i++)
        s = (s + c.add(i & 7)) % 1000003;
    return s;
}

if (process.argv[2] === "bench") {
    const start = process.hrtime.bigint();
    const result = calls(1000000);
    console.log(`${result} ${process.hrtime.bigint() - start}`);
} else {
    console.log(calls(1000));
}
