// Arrays and vectors end to end; a Vector.<int> converts what it stores with ToInt32; the rest
// and arguments arrays of calls.
"use strict";

function restOf(first, ...rest) {
    return rest.length + ":" + rest.join("+");
}

function argumentsOf(a) {
    const args = Array.from(arguments);
    return args.length + ":" + args.pop();
}

function main() {
    const a = [3, 1, 2];
    a.push(10, 9);
    a.sort();
    let s = a.join("-");
    a.sort((x, y) => x - y);
    s += "|" + a.join();
    const removed = a.splice(1, 2, "x");
    s += "|" + removed.join() + "|" + a.join() + "|" + a.length;
    a.reverse();
    s += "|" + a.indexOf("x") + "|" + a.slice(1, 3).join();
    a.length = 6;
    a.shift();
    a.unshift("a", "b");
    s += "|" + a.join() + "|" + a.length;
    const sized = new Array(4);
    s += "|" + sized.length + "|" + sized.join();
    const v = Int32Array.from([1.7, "12", undefined, -1]);
    s += "|" + Array.from(v).join() + "|" + v.indexOf(12);
    s += "|" + restOf(1, 2, "c") + "|" + argumentsOf(7, 8, 9);
    return s;
}

console.log(main());
