// Floating-point arithmetic in a loop: node FloatLoop.js prints floats(1000);
// node FloatLoop.js bench prints floats(3000000) and the nanoseconds it took.
"use strict";

function floats(n) {
    let x = 0.5;
    let s = 0;
    for (let i = 0; i < n; i++) {
        x = x * 0.999 + 0.25;
        s = s + x / (i + 1.5);
    }
    return s;
}

if (process.argv[2] === "bench") {
    const start = process.hrtime.bigint();
    const result = floats(3000000);
    console.log(`${result} ${process.hrtime.bigint() - start}`);
} else {
    console.log(floats(1000));
}
