// String building by appends: node StringAppend.js prints build(12);
// node StringAppend.js bench prints build(300000) and the nanoseconds it took.
"use strict";

function build(n) {
    let s = "";
    for (let i = 0; i < n; i++)
        s = s + "k" + i % 10;
    return s;
}

if (process.argv[2] === "bench") {
    const start = process.hrtime.bigint();
    const result = build(300000);
    console.log(`${result} ${process.hrtime.bigint() - start}`);
} else {
    console.log(build(12));
}
