// The dispatch benchmark's loops in JavaScript: node --jitless dispatch.js <rounds>
// emits "ping" with a new event object to one emitter with 1,000 counting listeners per round,
// then runs the 10,000 pixel writes and reads of a 100 x 100 typed array through two small
// functions; prints the count, nanoseconds per emit and nanoseconds per pixel loop.
"use strict";

const { EventEmitter } = require("events");

const rounds = Number(process.argv[2]);
let count = 0;
const emitter = new EventEmitter();
emitter.setMaxListeners(0);
for (let i = 0; i < 1000; i++)
    emitter.on("ping", (event) => { count++; });
let start = process.hrtime.bigint();
for (let round = 0; round < rounds; round++)
    emitter.emit("ping", { type: "ping", bubbles: false, cancelable: false, target: emitter });
const perEmit = (process.hrtime.bigint() - start) / BigInt(rounds);

const pixels = new Uint32Array(100 * 100);
function setPixel32(x, y, colour) {
    if (x >= 0 && y >= 0 && x < 100 && y < 100)
        pixels[y * 100 + x] = colour;
}
function getPixel32(x, y) {
    return x >= 0 && y >= 0 && x < 100 && y < 100 ? pixels[y * 100 + x] : 0;
}
let last = 0;
start = process.hrtime.bigint();
for (let round = 0; round < rounds; round++) {
    for (let i = 0; i < 10000; i++) {
        setPixel32(i % 100, Math.trunc(i / 100), i);
        last = getPixel32(i % 100, Math.trunc(i / 100));
    }
}
const perLoop = (process.hrtime.bigint() - start) / BigInt(rounds);
console.log(`${count} ${perEmit} ${perLoop} ${last}`);
