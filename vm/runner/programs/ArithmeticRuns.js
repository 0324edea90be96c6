// The same program as ArithmeticRuns.gs.
function runs(n) {
    let x = 0.5, y = 1.25, s = 0, z = 0.75, t = 0;
    for (let i = 0; i < n; i++) {
        s = i % 2 == 0 ? 2 : "3";
        x = x + y; x = x * y; x = x - y; x = x / y;
        x = x * 3; x = x + 300; x = x - 100000; x = x / 2.5;
        x = x - s;
        y = (y + x / (x * x + 1)) * 0.5;
        z = 10 - z; z = z * 0.5; z = "7" - z; z++; z--;
        z = z + (1 + (2 + (3 + (4 + (5 + (6 + (7 + 8)))))));
        z = (10 - z) * 0.5;
        t = x;
        for (let k = 0; k < 33; k++)
            t++;
    }
    return [x, y, z, t].join(" ");
}

function main() {
    return runs(1) + "\n" + runs(2) + "\n" + runs(40);
}

console.log(main());
