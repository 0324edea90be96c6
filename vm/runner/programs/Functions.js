// The same program as Functions.gs.
function makeConstructor(factor) {
    return function (x) { this.x = x * factor; };
}
function main() {
    const Point = makeConstructor(2);
    const p = new Point(5);
    Point.prototype.y = 7;
    let s = String(p.x) + " " + p.y + " " + (p.constructor === Point);
    s += " " + Point.prototype.propertyIsEnumerable("constructor");
    s += " " + new (function () { return { made: true }; })().made;
    s += " " + typeof Point.prototype;
    const weigh = function (a = 1, b = 1) { return this.base + a * b; };
    s += " " + weigh.call({ base: 1 }, 2, 3);
    s += " " + weigh.apply({ base: 10 }, null);
    const c = weigh.call.bind(weigh);
    return s + " " + c({ base: 2 }, 3, 4);
}
console.log(String(main()));
