// The twin of CoercedCalls.gs: the declared int and Number parameters as ToInt32 and ToNumber.
class Mixer {
    constructor() { this.total = 0; }
    mix(a, b, c) { a = a | 0; c = c | 0; return String(a * 1000 + c) + "/" + b; }
    scale(a, x) { return (a | 0) * Number(x); }
    set level(v) { this.total = v | 0; }
}

function main() {
    const m = new Mixer();
    let s = "";
    for (let round = 0; round < 2; round++) {
        s += m.mix(7, "b", 9) + " " + m.mix(2.9, 1, -3.7) + " " + m.mix("12", null, 4294967297) + " "
            + m.mix(-2147483649, true, 3) + " " + m.mix(2147483647 + 2, "x", 0) + " " + m.scale(3, "1.5") + " "
            + m.scale(2.5, 2) + " ";
        m.level = 5.9;
        s += m.total + " ";
        m.level = "-8";
        s += m.total + ";";
    }
    return s;
}

console.log(main());
