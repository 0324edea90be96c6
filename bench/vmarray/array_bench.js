// The Array benchmark's work in JavaScript: node [--jitless] array_bench.js <push|index|sort> <n>
// prints a check value and the nanoseconds the work took.
"use strict";

const [kind, count] = [process.argv[2], Number(process.argv[3])];

// The same pseudo-random numbers as the C++ side: a 32-bit linear congruential sequence.
function numbers(n) {
    const a = [];
    let x = 12345;
    for (let i = 0; i < n; i++) {
        x = (Math.imul(x, 1103515245) + 12345) >>> 0;
        a.push(x % 1000000);
    }
    return a;
}

let check = 0;
let start;
if (kind === "push") {
    start = process.hrtime.bigint();
    const a = [];
    for (let i = 0; i < count; i++)
        a.push(i);
    check = a.length;
} else if (kind === "index") {
    const a = numbers(count);
    start = process.hrtime.bigint();
    for (let i = 0; i < count; i++)
        a[i] = a[i] + 1;
    for (let i = 0; i < count; i++)
        check = (check + a[i]) % 1000003;
} else {
    const a = numbers(count);
    start = process.hrtime.bigint();
    a.sort((x, y) => x - y);
    check = a[0] + a[count - 1];
}
const elapsed = process.hrtime.bigint() - start;
console.log(`${check} ${elapsed}`);
