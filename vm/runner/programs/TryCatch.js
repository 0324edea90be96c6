// The same program as TryCatch.gs.
function main() {
    let log = "";
    try {
        for (let i = 0; i < 5; i++) {
            if (i == 2)
                throw "boom" + i;
            log = log + i;
        }
    } catch (e) {
        console.log("caught " + e);
        log = log + "[" + e + "]";
    } finally {
        log = log + "F";
    }
    try {
        try {
            throw 7;
        } catch (e) {
            throw e + 1;
        }
    } catch (e) {
        console.log("outer caught " + e);
        return log + " outer:" + e;
    }
}
console.log(String(main()));
