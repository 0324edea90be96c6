// The player benchmark's listener loop in JavaScript: node --jitless enterframe.js <listeners> <rounds>
// gives each of the emitters one listener that counts, emits "enterFrame" with a new event
// object to every emitter per round, and prints the count and the nanoseconds per round.
"use strict";

const { EventEmitter } = require("events");

const listeners = Number(process.argv[2]);
const rounds = Number(process.argv[3]);
let count = 0;
const emitters = [];
for (let i = 0; i < listeners; i++) {
    const emitter = new EventEmitter();
    emitter.on("enterFrame", (event) => { count++; });
    emitters.push(emitter);
}
const start = process.hrtime.bigint();
for (let round = 0; round < rounds; round++) {
    for (const emitter of emitters)
        emitter.emit("enterFrame", { type: "enterFrame", bubbles: false, cancelable: false, target: emitter });
}
const elapsed = process.hrtime.bigint() - start;
console.log(`${count} ${elapsed / BigInt(rounds)}`);
