// The same program as Strings.gs.
function main() {
    let s = "";
    for (let i = 0; i < 10; i++) {
        s = s + String(i);
        if (i != 9)
            s = s + ",";
    }
    return s + " " + typeof 5 + " " + typeof "s" + " " + typeof true + " " + typeof undefined + " " + typeof null
        + " " + ("a" + null) + " " + ("x" + undefined) + " " + (1 + "2") + " " + ("v:" + null);
}
console.log(String(main()));
