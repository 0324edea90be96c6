// Times Node.js's JSON on a JSON document: parse of the text, and stringify of the parsed value.
// Prints "parse <ms>" and "stringify <ms>", the median of the runs' elapsed times, and
// "parse_cpu <ms>" and "stringify_cpu <ms>", the median of the CPU time the process took in
// them (its collector's threads included), which a loaded machine changes far less.
//
// usage: node json_peer.js <document> <runs>
'use strict';
const fs = require('fs');

function median(times) {
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
}

function time(name, action, runs) {
    action();
    const elapsed = [];
    const cpu = [];
    for (let i = 0; i < runs; i++) {
        const startCpu = process.cpuUsage();
        const start = process.hrtime.bigint();
        action();
        elapsed.push(Number(process.hrtime.bigint() - start) / 1e6);
        const used = process.cpuUsage(startCpu);
        cpu.push((used.user + used.system) / 1e3);
    }
    console.log(name, median(elapsed));
    console.log(name + '_cpu', median(cpu));
}

const text = fs.readFileSync(process.argv[2], 'utf8');
const runs = Number(process.argv[3]);
const value = JSON.parse(text);
time('parse', () => JSON.parse(text), runs);
time('stringify', () => JSON.stringify(value), runs);
