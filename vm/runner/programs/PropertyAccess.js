// Property reads and writes on a dynamic object: node PropertyAccess.js prints mix(1000);
// node PropertyAccess.js bench prints mix(1000000) and the nanoseconds it took.
"use strict";

function mix(n) {
    const o = { a: 1, b: 2, c: 3 };
    for (let i = 0; i < n; i++) {
        o.a = (o.b + i) % 1009;
        o.b = (o.c + o.a) % 1013;
        o.c = o.a + o.b;
    }
    return o.a + o.b + o.c;
}

if (process.argv[2] === "bench") {
    const start = process.hrtime.bigint();
    const result = mix(1000000);
    console.log(`${result} ${process.hrtime.bigint() - start}`);
} else {
    console.log(mix(1000));
}
