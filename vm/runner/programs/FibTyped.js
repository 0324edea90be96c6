// Recursive calls, the twin of FibTyped.gs (JavaScript declares no types): node FibTyped.js
// prints fib(20); node FibTyped.js bench prints fib(27) and the nanoseconds it took.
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
