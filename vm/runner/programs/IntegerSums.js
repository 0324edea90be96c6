// Additions and subtractions of two integers that are no constants, the twin of IntegerSums.gs:
// node IntegerSums.js prints a + b, a - b and b - a for each pair.
"use strict";

function edges(a, b) {
    return a + b + " " + (a - b) + " " + (b - a);
}

function main() {
    let big = 1;
    for (let i = 0; i < 52; i++)
        big = big + big;
    const top = big + (big - 1);
    const pairs = [[1, 2], [-5, 3], [10, 7], [0, 0], [2147483647, 1], [-2147483648, 1], [big, big], [top, 1],
        [top, 2], [0 - top, 2], [top, top], [0 - top, top], [big, 0 - big]];
    let out = "";
    for (const [a, b] of pairs)
        out += edges(a, b) + "\n";
    return out;
}

console.log(main());
