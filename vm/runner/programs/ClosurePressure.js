// The same program as ClosurePressure.gs.
function makeStep(start) {
    let total = start;
    return function (x) {
        total = total + x;
        return "t" + total;
    };
}

function main() {
    const first = makeStep(1000);
    let out = "";
    let sum = 0;
    for (let i = 0; i < 200; i++) {
        const f = makeStep(i);
        out = f.call(null, i) + ":" + i;
        sum = sum + i;
        first.call(null, 1);
    }
    return out + " " + sum + " " + first.call(null, 0);
}
console.log(String(main()));
