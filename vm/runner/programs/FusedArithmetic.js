// The same program as FusedArithmetic.gs.
"use strict";

function chains(a, b, c, s) {
    let r = "";
    r = r + (a * b + c / (a - 0.5)) + " ";
    r = r + ((a + b) * c - b) + " ";
    r = r + (1 / (b * -1)) + " ";
    r = r + (a + b + s + c) + " ";
    r = r + (a * 2 + 1) + " ";
    r = r + (a / (b - b)) + " ";
    r = r + ((a + b) * 1 + 2147483647 - 1) + " ";
    r = r + (a + a + a + a) + " ";
    r = r + (c - b - a * 0.1) + " ";
    r = r + ((b - c) * 0 + 0) + " ";
    r = r + (1 / ((b - c) * 0)) + " ";
    r = r + (a * b * c * 128 + 1) + " ";
    r = r + ((a + b) + (c - a)) + " ";
    r = r + (a * b * 1000003 % 1000) + " ";
    r = r + (1 / (a * -4 % a)) + " ";
    r = r + (a * 2 % (b + 0.5)) + " ";
    return r;
}

function main() {
    let r = "";
    r = r + chains(1.5, 2, 3, "s") + "\n";
    r = r + chains(0, 0, -1, "t") + "\n";
    r = r + chains(2147483647, 2147483647, 1, "u") + "\n";
    r = r + chains(NaN, 1, 2.25, "v") + "\n";
    r = r + chains("7", 2, 3, "w") + "\n";
    return r;
}

console.log(main());
