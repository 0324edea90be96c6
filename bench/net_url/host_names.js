// The host-name benchmark's work in JavaScript: node host_names.js prints the nanoseconds of
// punycode.toASCII over the 100,000 names HostNamesBench.cpp makes (the fastest of several
// runs) and the total length of the results, which the benchmark compares with its own.
'use strict';
process.noDeprecation = true;
const punycode = require('punycode');

function hostName(i) {
    switch (i % 4) {
    case 0: return `host${i}.example.com`;
    case 1: return `b\u00fccher${i}.example`;
    case 2: return `\u4f8b\u3048${i}.\u30c6\u30b9\u30c8`;
    default: return `m\u00fcnchen-${i}.d\u00e9`;
    }
}

const names = [];
for (let i = 0; i < 100000; i++) names.push(hostName(i));

let best = Infinity;
let total = 0;
for (let run = 0; run < 5; run++) {
    const start = process.hrtime.bigint();
    total = 0;
    for (const name of names) total += punycode.toASCII(name).length;
    best = Math.min(best, Number(process.hrtime.bigint() - start));
}
console.log(`${best} ${total}`);
