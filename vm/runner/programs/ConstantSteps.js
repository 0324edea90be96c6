// The same program as ConstantSteps.gs.
"use strict";

function steps(v) {
    const results = [v % 1009, v % 1000003, v % 7, v % -3, 1 / (v % 5), 1 / (v % 1009), v % 0, v + 1000, v - 30000,
        v + 2000000000, v - -2147483648, ((v | 0) + 2147483647) | 0, ((v | 0) - -32768) | 0, v & 6, v & -2147483647,
        v * 3, 1 / (v * -7), 1 / (v * 0), v * 1000, v * 65536];
    let s = "";
    for (const r of results)
        s = s + r + " ";
    const branches = [v < 300, !(v > 100000), v >= -200, !(v <= -70000)];
    for (const taken of branches)
        s = s + (taken ? "1" : "0");
    return s;
}

function main() {
    const values = [5, -5, 0, 3027, -2018, 2147483647, 2147483647 + 2147483647, -2147483648, 9007199254740991, -9007199254740992, 2.5, "7", NaN,
        null, undefined];
    let r = "";
    for (const v of values)
        r = r + steps(v) + "\n";
    return r;
}

console.log(main());
