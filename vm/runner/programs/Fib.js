// Recursive calls: node Fib.js prints fib(20); node Fib.js bench prints fib(27) and the
// nanoseconds it took.
"use strict";

function fib(n) {
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

if (process.argv[2] === "bench") {
    const start = process.hrtime.bigint();
    const result = fib(27);
    console.log(`${result} ${process.hrtime.bigint() - start}`);
} else {
    console.log(fib(20));
}
