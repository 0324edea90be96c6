// The same program as LocalIntegerSteps.gs.
"use strict";

function steps(v) {
    let s = "";
    const comparisons = [v < 2, !(v < 2), v <= 2, !(v <= 2), v > 2, !(v > 2), v >= 2, !(v >= 2)];
    for (const taken of comparisons)
        s = s + (taken ? "1" : "0");
    s = s + " " + (v - 1);
    s = s + " " + (v + -128);
    s = s + " " + (((v | 0) - 2) | 0);
    s = s + " " + (((v | 0) + 127) | 0);
    s = s + " " + (((v | 0) - 1) | 0);
    s = s + " " + (((v | 0) + 1) | 0);
    let i = 0;
    do
        i = (i + 1) | 0;
    while (i < 10);
    return s + " " + i;
}

function main() {
    const values = [5, 2, 1, -3, 0, 2147483647, -2147483648, 4294967298, 9007199254740991, -9007199254740992, 2.5, "7",
        NaN, null, undefined];
    let r = "";
    for (const v of values)
        r = r + steps(v) + "\n";
    return r;
}

console.log(main());
