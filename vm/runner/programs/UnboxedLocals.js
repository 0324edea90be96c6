// The same program as UnboxedLocals.gs.
function describe(v) {
    return "d:" + v;
}

function floats(n) {
    let x = 0.5, z = -0, keep = 0, nan = 0;
    const o = {}, a = [];
    for (let i = 0; i < n; i++) {
        x = x * 1.5 + 0.25;
        z = z * 2;
        nan = (x - x) / (z - z) * x;
        o.x = x;
        a.push(x);
        keep = x;
        x = x / 3;
    }
    const w = x * 0 + 1;
    return [x, z, 1 / z, keep, o.x, a[0], a[n - 1], nan, w, describe(x)].join(" ");
}

function main() {
    return floats(3) + "\n" + floats(40);
}

console.log(main());
