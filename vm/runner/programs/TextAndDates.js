// Strings, regular expressions and dates end to end; the twin of TextAndDates.gs.
"use strict";

function bracket(match) {
    return "<" + match + ">";
}

function main() {
    const s = "Hello, World";
    let r = s.toUpperCase();
    const re = new RegExp("(o)(r?)", "g");
    const m = new RegExp("([A-Za-z]+), ([A-Za-z]+)").exec(s);
    const d = new Date(Date.UTC(2024, 1, 29, 13, 5, 9, 7));
    r += "|" + s.indexOf("o");
    r += "|" + s.lastIndexOf("o");
    r += "|" + s.charAt(4);
    r += "|" + s.charCodeAt(0);
    r += "|" + s.substring(7);
    r += "|" + s.substr(-5, 3);
    r += "|" + s.slice(-5, -1);
    r += "|" + s.split(", ").join("+");
    r += "|" + s.replace(re, "[$1$2]");
    r += "|" + re.lastIndex;
    r += "|" + re.test(s);
    r += "|" + re.lastIndex;
    r += "|" + (m[2] + "," + m[1]);
    r += "|" + m.index;
    r += "|" + s.search(new RegExp("W"));
    r += "|" + s.match(new RegExp("l+", "g")).join("/");
    r += "|" + "a1b22c333".split(new RegExp("\\d+")).join();
    r += "|" + "x-y-z".replace(new RegExp("-", "g"), bracket);
    r += "|" + d.getTime();
    r += "|" + (d.getUTCFullYear() + "-" + d.getUTCMonth() + "-" + d.getUTCDate() + " " + d.getUTCDay() + " "
        + d.getUTCHours() + ":" + d.getUTCMinutes() + ":" + d.getUTCSeconds() + "." + d.getUTCMilliseconds());
    r += "|" + d.setUTCMonth(13);
    r += "|" + (d.getUTCFullYear() + "/" + d.getUTCMonth());
    r += "|" + Date.UTC(1969, 11, 31, 23, 59, 59, 999);
    r += "|" + new Date(NaN).getTime();
    return r;
}

console.log(main());
