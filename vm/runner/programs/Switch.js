// The same program as Switch.gs.
function main() {
    let s = "";
    for (let i = -1; i <= 6; i++) {
        switch (i) {
        case 0: s = s + "a"; break;
        case 1: s = s + "b"; break;
        case 2: s = s + "c"; break;
        case 3: s = s + "d"; break;
        case 4: s = s + "e"; break;
        default: s = s + "?";
        }
    }
    return s;
}
console.log(String(main()));
