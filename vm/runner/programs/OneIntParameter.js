// The same program as OneIntParameter.gs.
"use strict";

function echo(n) {
    return n | 0;
}

function echoOr(n = 7) {
    return n | 0;
}

function main() {
    const values = [5, 2.5, -1.5, "7", null, undefined, true, 4294967298, 4294967296.75];
    let s = "";
    for (let round = 0; round < 2; round++) {
        for (const v of values)
            s = s + echo(v) + " ";
        s = s + echoOr() + " " + echoOr(3.5) + " ";
        s = s + "\n";
    }
    return s;
}

console.log(main());
