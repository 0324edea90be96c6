// The same program as CrossCalls.gs, with the runner's library written out.
function print(...values) {
    console.log(values.map(String).join(" "));
}
const square = (n) => (n * n + 1) | 0;
const callMethod = (target, name, argument) => target[name](argument);
function tryCall(target, name, argument) {
    try {
        return "ok " + callMethod(target, name, argument);
    } catch (e) {
        return "caught " + e;
    }
}
function raise(text) {
    throw text;
}

const global = {
    twice: (x) => x * 2,
    fail: (x) => {
        throw "bad " + x;
    },
    countDown: (n) => (n > 0 ? n + " " + callMethod(global, "countDown", n - 1) : "done"),
};

function main() {
    print("square:", square(7));
    print("twice:", callMethod(global, "twice", 21));
    print(callMethod(global, "countDown", 5));
    print(tryCall(global, "twice", 5));
    print(tryCall(global, "fail", 1));
    try {
        raise("raised in compiled code");
    } catch (e) {
        print("caught:", e);
    }
    try {
        callMethod(global, "fail", 2);
    } catch (e) {
        print("caught:", e);
    }
}
main();
