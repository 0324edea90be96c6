// The same program as PrimitivesAndPrototypes.gs.
function ownProperties() {
    return String(({}).hasOwnProperty("x")) + " " + ({ x: 1 }).hasOwnProperty("x") + " " + ({}).toString();
}
function constructedInstances() {
    const Thing = function () { this.made = true; };
    const t = new Thing();
    return String(t instanceof Thing) + " " + (t instanceof Object) + " " + ({} instanceof Thing) + " " + t.made;
}
function numberMethods() {
    return (3.14159).toFixed(2) + " " + (255).toString(16) + " " + (12345.678).toExponential(2) + " "
        + (0.000123).toPrecision(2) + " " + ((7).valueOf() + 1);
}
console.log(ownProperties());
console.log(constructedInstances());
console.log(numberMethods());
