// The interpreter benchmark's program in JavaScript: node --jitless loop.js <turns>
// prints the result and the nanoseconds the loop took.
"use strict";

function mixLoop(n) {
    let s = 0;
    for (let i = 0; i < n; i++)
        s = (s + i * 3) % 1000003;
    return s;
}

const turns = Number(process.argv[2]);
const start = process.hrtime.bigint();
const result = mixLoop(turns);
const elapsed = process.hrtime.bigint() - start;
console.log(`${result} ${elapsed}`);
