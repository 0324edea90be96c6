// Times Node.js's JSON on a JSON document: parse of the text, and stringify of the parsed value.
// Prints "parse <ms>" and "stringify <ms>", the median of the runs.
//
// usage: node json_peer.js <document> <runs>
'use strict';
const fs = require('fs');

function medianMs(action, runs) {
    action();
    const times = [];
    for (let i = 0; i < runs; i++) {
        const start = process.hrtime.bigint();
        action();
        times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
}

const text = fs.readFileSync(process.argv[2], 'utf8');
const runs = Number(process.argv[3]);
const value = JSON.parse(text);
console.log('parse', medianMs(() => JSON.parse(text), runs));
console.log('stringify', medianMs(() => JSON.stringify(value), runs));
