// The same program as Functions.gs.
function makeConstructor(factor) {
    return function (x) { this.x = x * factor; };
}
function main() {
    const Point = makeConstructor(2);
    const p = new Point(5);
    return String(p.x) + " " + (p.constructor === Point);
}
console.log(String(main()));
