// Constructions by one construction site whose constructor changes between them, the twin of
// Constructions.gs: node Constructions.js prints what its main answers.
"use strict";

let maker = null;

class Red {
    constructor() { this.tag = "red"; }
}

class Blue {
    constructor() { this.tag = "blue"; this.inner = null; }
}

function make() {
    return new maker().tag;
}

function tryMake() {
    try {
        return make();
    } catch (e) {
        if (!(e instanceof TypeError))
            throw e;
        return "TypeError";
    }
}

function makeInner(k) {
    const b = new Blue();
    b.inner = k;
    return new b.inner().tag;
}

function main() {
    let s = "";
    maker = Red;
    s = s + tryMake() + " ";
    s = s + tryMake() + " ";
    maker = Blue;
    s = s + tryMake() + " ";
    maker = 5;
    s = s + tryMake() + " ";
    maker = Red;
    s = s + tryMake() + " ";
    s = s + makeInner(Red) + " ";
    return s + makeInner(Blue);
}

console.log(main());
