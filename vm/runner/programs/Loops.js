// The same program as Loops.gs.
function main() {
    let sum = 0, even = 0;
    for (let i = 1; i <= 100; i++) {
        for (let j = 1; j <= i; j++) {
            const p = i * j;
            sum = sum + p;
            if (p % 2 == 0)
                even = (even + 1) | 0;
        }
    }
    return sum + " " + even;
}
console.log(String(main()));
