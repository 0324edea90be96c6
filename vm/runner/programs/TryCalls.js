// The same program as TryCalls.gs.
class Oops {
    constructor(c) { this.code = c; }
}

function dive(n) {
    if (n == 3)
        throw new Oops(n);
    return dive(n + 1);
}

function classify(v) {
    try {
        throw v;
    } catch (e) {
        if (e instanceof Oops)
            return "oops" + e.code;
        return "other " + e;
    }
}

function main() {
    let s = "";
    try {
        dive(0);
    } catch (e) {
        if (!(e instanceof Oops))
            throw e;
        s = "caught " + e.code;
    }
    return s + " " + classify(new Oops(5)) + " " + classify("x");
}
console.log(String(main()));
