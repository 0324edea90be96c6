// Reads of a property of a local, the twin of LocalPropertyReads.gs: node LocalPropertyReads.js
// prints three turns of reads of slots, getters, plain objects and values that are no objects.
"use strict";

class Point {
    constructor(x) {
        this.x = x;
        this.y = x + 0.5;
        this.label = "L" + x;
        this.name = "N" + x;
    }
    get sum() {
        return this.x + this.y;
    }
    get fails() {
        throw "no " + this.x;
    }
}

class Other {
    constructor() {
        this.x = "other";
    }
}

function readX(o) {
    return o.x;
}

function readLength(v) {
    return v.length;
}

function readAll(p) {
    return p.x + " " + p.y + " " + p.label + " " + p.name + " " + p.sum;
}

function readFails(p) {
    try {
        return "read " + p.fails;
    } catch (e) {
        return "caught " + e;
    }
}

function readGuarded(o) {
    try {
        return "read " + o.x;
    } catch (e) {
        return "caught";
    }
}

function main() {
    const p = new Point(3);
    const q = new Point(-7);
    const other = new Other();
    const plain = { x: "first" };
    const moved = { a: 1, b: 2, c: 3, x: "moved" };
    let out = "";
    for (let i = 0; i < 3; i++) {
        out += readX(p) + " " + readX(other) + " " + readX(plain) + " " + readX(moved) + " " + readX(q) + " " + readLength("text") + " " + readLength([1, 2]) + "\n";
        out += readAll(p) + " | " + readAll(q) + "\n";
        out += readFails(p) + " | " + readGuarded(null) + " | " + readGuarded(plain) + "\n";
        p.x += 10;
        q.y = q.y * 2;
        plain.x += "!";
        delete moved.x;
        moved["k" + i] = i;
        moved.x = "moved" + i;
    }
    return out;
}

console.log(main());
