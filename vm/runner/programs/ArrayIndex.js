// Indexed reads and writes of an array, the twin of ArrayIndex.gs: node ArrayIndex.js prints
// the check of 1000 elements; node ArrayIndex.js bench prints that of 1000000 elements and the
// nanoseconds the reads and writes took (the filling is not timed).
"use strict";

function filled(n) {
    const a = [];
    for (let i = 0; i < n; i++)
        a.push((i * 7919) % 1000000);
    return a;
}

function bump(a, n) {
    for (let i = 0; i < n; i++)
        a[i] = a[i] + 1;
    let check = 0;
    for (let i = 0; i < n; i++)
        check = (check + a[i]) % 1000003;
    return check;
}

if (process.argv[2] === "bench") {
    const a = filled(1000000);
    const start = process.hrtime.bigint();
    const result = bump(a, 1000000);
    console.log(`${result} ${process.hrtime.bigint() - start}`);
} else {
    console.log(bump(filled(1000), 1000));
}
