// The same program as ProvenTypes.gs: the int parameters and results convert as the
// interpreter's coercions do (ToInt32; a missing result is 0).
"use strict";

function echo(n) {
    return n | 0;
}

function halve(n) {
    n |= 0;
    return (n > 0 ? n : n / 2) | 0;
}

function orNothing(n) {
    n |= 0;
    return n === 0 ? 0 : n;
}

function count(n) {
    return n < 1 ? 0 : count(n - 1) + 1;
}

function main() {
    let s = "";
    for (let round = 0; round < 2; round++) {
        for (const value of [echo(7 - 1), echo(round !== 0 ? 10 : 10 / 4), halve(5), halve(-3), orNothing(0),
                 orNothing(4), count(300)])
            s = s + value + " ";
        let x = 9;
        for (let i = 0; i < 3; i++) {
            s = s + echo(x) + " ";
            x = x / 2;
        }
        s = s + "\n";
    }
    return s;
}

console.log(main());
