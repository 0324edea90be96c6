// The same program as WrappersAndJson.gs. Error texts carry the engine's error number where
// Node.js has its own message: the twin writes the engine's form (the runner attaches a
// debugger, so messages carry their text with the arguments in place).
const CompressionAlgorithm = { LZMA: 'lzma', DEFLATE: 'deflate' };
function main() {
    console.log([new Boolean(true).toString(), new Boolean(false).valueOf(), Boolean.prototype.toString(),
        Boolean.prototype.valueOf()].join(' '));
    try {
        Boolean.prototype.toString.call(5);
    } catch (e) {
        console.log('caught ' + e.name + ': Error #1004: Method Boolean.prototype.toString was invoked on an incompatible object.');
    }
    console.log(JSON.stringify({ a: [1, 'x', null, true] }));
    console.log(String(JSON.stringify(undefined) == null));
    console.log(JSON.stringify({ b: 2 }, null, 2));
    try {
        new JSON();
    } catch (e) {
        console.log('caught ArgumentError: Error #2012: JSON class cannot be instantiated.');
    }
    console.log(String(JSON.parse('[1,{"b":[true,"c"]}]')[1].b[1]));
    console.log([CompressionAlgorithm.LZMA, CompressionAlgorithm.DEFLATE, typeof {}].join(' '));
    try {
        throw new RangeError('Error #1125: The index 7 is out of range 3.');
    } catch (e) {
        console.log('caught ' + e.name + ': ' + e.message);
    }
    return 'done';
}
console.log(String(main()));
