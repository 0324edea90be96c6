// The twin of InLoopHandlers.gs. Node's own stack limit is not the interpreter's: a recursion
// deeper than the interpreter's 4,000 frames is reported as the interpreter reports it, error
// 1023; a result that is no Box fails its coercion with error 1034, and reading a property of
// null is error 1009.
"use strict";

const kLimit = 4000;

class CodedError {
    constructor(errorID) { this.errorID = errorID; }
}

function frames(count) {
    if (count > kLimit)
        throw new CodedError(1023);
}

class Box {
    constructor(n) {
        frames(n);
        this.next = null;
        if (n > 0)
            this.next = new Box(n - 1);
    }
    get safe() {
        try {
            if (this.next === null)
                throw new CodedError(1009);
            return this.next.safe + 1;
        } catch (e) {
            return 0;
        }
    }
}

function relay(n, k) {
    try {
        if (n === 0)
            throw "bottom";
        return relay(n - 1, k);
    } catch (e) {
        if (n !== k)
            throw e;
        return "caught at " + n + " " + e;
    }
}

function guarded(n) {
    try {
        return n > 0 ? guarded(n - 1) + 1 : 0;
    } catch (e) {
        throw e;
    }
}

function notABox() {
    throw new CodedError(1034);
}

function echo(value) {
    return "echo " + value;
}

function recover(n) {
    try {
        return relay(20, -1);
    } catch (e) {
        return echo(e) + " at " + n;
    }
}

function attempt(what, n) {
    try {
        switch (what) {
        case 0:
            return relay(40, 15);
        case 1:
            frames(n);
            return guarded(n);
        case 2:
            return notABox();
        case 3:
            return new Box(n).safe;
        case 4:
            frames(n);
            return relay(n, -1);
        case 5:
            return recover(n);
        }
    } catch (e) {
        if (e instanceof CodedError)
            return "error " + e.errorID;
        return "thrown " + e;
    }
}

let text = "";
for (let k = 0; k < 6; k++)
    text = text + attempt(k, 600) + " " + attempt(k, 5000) + " " + attempt(k, 600) + " ";
// The interpreter also tells that its stack area gave back every frame.
console.log(text + "frames given back true");
