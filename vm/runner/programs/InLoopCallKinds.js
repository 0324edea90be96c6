// The twin of InLoopCallKinds.gs. Node's own stack limit is not the interpreter's: a recursion
// deeper than the interpreter's 4,000 frames is reported as the interpreter reports it, error
// 1023 (each level of a super call or a call by method index takes two frames).
"use strict";

const kLimit = 4000;

class Overflow {}

function frames(count) {
    if (count > kLimit)
        throw new Overflow();
}

class Base {
    constructor(v) { this.v = v | 0; }
    down(n) { return n > 0 ? this.down(n - 1) + 1 : 0; }
    step(k) {
        if (k < 0)
            throw "step " + k;
        return this.v + k;
    }
}

class Link extends Base {
    constructor(n) {
        frames(n);
        super(n);
        this.next = null;
        if (n > 0)
            this.next = new Link(n - 1);
    }
    down(n) { return super.down(n); }
    step(k) { return super.step(k) + 1; }
    get depth() { return this.next ? this.next.depth + 1 : 0; }
    set fill(k) {
        this.v = k;
        if (this.next)
            this.next.fill = k + 1;
    }
    get total() { return this.next ? this.v + this.next.total : this.v; }
    get bottom() {
        if (!this.next)
            throw "bottom " + this.v;
        return this.next.bottom;
    }
}

class Bomb {
    constructor(n) {
        this.inner = null;
        if (!(n > 0))
            throw "boom";
        this.inner = new Bomb(n - 1);
    }
}

function recur(g, n, fail) {
    if (n > 0)
        return g(g, n - 1, fail) + 1;
    if (fail)
        throw "closure";
    return 0;
}

function closureDepth(n, fail) {
    frames(n);
    const g = recur;
    return g(g, n, fail);
}

function chain(n) {
    let head = null;
    for (; n > 0; n--) {
        const link = new Link(0);
        link.next = head;
        head = link;
    }
    return head;
}

function staticDown(link, n) {
    frames(2 * n);
    return Base.prototype.down.call(link, n);
}

function attempt(what, n) {
    try {
        switch (what) {
        case 0:
            return new Link(n).depth;
        case 1:
            frames(n);
            return chain(n).depth;
        case 2: {
            frames(n);
            const head = chain(n);
            head.fill = 1;
            return head.total;
        }
        case 3:
            frames(2 * n);
            return new Link(0).down(n);
        case 4:
            return closureDepth(n, false);
        case 5:
            return staticDown(new Link(0), n);
        }
    } catch (e) {
        if (e instanceof Overflow)
            return "overflow 1023";
        return "caught " + e;
    }
}

function failure(what) {
    try {
        switch (what) {
        case 0:
            return new Link(1).step(-3);
        case 1:
            return new Link(5).bottom;
        case 2:
            new Bomb(50);
            return "built";
        case 3:
            return closureDepth(40, true);
        }
    } catch (e) {
        return "caught " + e;
    }
}

const l = new Link(3);
l.fill = 10;
const parts = [l.total, l.depth, new Link(2).depth, new Link(4).step(5)];
for (let i = 0; i < 4; i++)
    parts.push(failure(i));
for (let k = 0; k < 6; k++)
    parts.push(attempt(k, 600), attempt(k, 5000), attempt(k, 600));
console.log(parts.join(" "));
