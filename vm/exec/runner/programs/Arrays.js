// Arrays and vectors end to end; a Vector.<int> converts what it stores with ToInt32.
"use strict";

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
    return s;
}

console.log(main());
