// The same program as DynamicObjects.gs.
function sumValues(o) {
    let sum = 0;
    for (const name in o)
        sum = sum + o[name];
    return sum;
}

function countOtherNames(o) {
    let count = 0;
    for (const name in o) {
        if (name != "dd")
            count++;
    }
    return count;
}

function countStringNames(o) {
    let count = 0;
    for (const name in o) {
        if (typeof name == "string")
            count++;
    }
    return count;
}

function main() {
    const o = { a: 1, b: 2, c: 3 };
    o["d" + "d"] = 40;
    o[7] = 500;
    o[-1] = 9;
    o[4294967296] = 8;
    let s = String(o["a"]) + " " + o["dd"] + " " + o["7"] + " " + o.zz + " " + o["-1"] + " " + o["4294967296"];
    return s + " " + ("b" in o) + " " + delete o.b + " " + ("b" in o) + " " + (7 in o) + " " + sumValues(o) + " "
        + countOtherNames(o) + " " + countStringNames(o);
}
console.log(String(main()));
