// The same program as DynamicKeys.gs.
function readWrite(o) {
    o.a = 1;
    o["5"] = 2;
    return o.a + " " + o[5] + " " + o.inherited + " " + o.length;
}

function main() {
    Object.prototype.inherited = 7;
    return readWrite({}) + " | " + readWrite([]) + " | " + readWrite({ inherited: 9 }) + " | " + readWrite({});
}

console.log(main());
