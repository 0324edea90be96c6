#!/usr/bin/env node
// Generates NumberNativeTables.inc, the expected results of the Number and Math natives.
// Run: node vm/library/Number/tests/gen_number_native_tables.js > vm/library/Number/tests/NumberNativeTables.inc
//
// The main tables hold what Node.js answers. Where the VM deliberately answers otherwise,
// the row goes into a differences table with the VM's own answer and the reason; those
// answers come from the small models below (BigInt for radix printing, floor(x + 0.5) for
// rounding), and generation stops when a difference matches none of the listed reasons.
'use strict';

const view = new DataView(new ArrayBuffer(8));
function hex(x) {
    view.setFloat64(0, x);
    return '0x' + view.getBigUint64(0).toString(16).toUpperCase().padStart(16, '0') + 'ull';
}
function quote(s) {
    return JSON.stringify(s);
}
function same(a, b) {
    return Object.is(a, b);
}

const out = [];
function emit(line) {
    out.push(line);
}

// ---------------------------------------------------------------------------------
// toString with a radix. The VM prints only the integral part of the magnitude, "0" for
// magnitudes below 1 whatever the sign, and "-" before negative values from 1 up.

function vmRadix(x, radix) {
    if (!Number.isFinite(x) || radix === 10)
        return String(x);
    const magnitude = Math.trunc(Math.abs(x));
    if (magnitude < 1)
        return '0';
    return (x < 0 ? '-' : '') + BigInt(magnitude).toString(radix);
}

const radixValues = [0, -0, 1, -1, 255, -255, 255.9, -255.9, 0.5, -0.5, 35, 36, 2147483647, -2147483648,
    4294967295, 4294967296, 9007199254740991, 1e21, 1.7976931348623157e308, 5e-324, 123456789.125, NaN,
    Infinity, -Infinity, 0.1, 1e300];
const radices = [2, 3, 8, 10, 16, 36];
const radixRows = [];
const radixDifferences = [];
for (const x of radixValues) {
    for (const radix of radices) {
        // Where ToString itself prints these two differently is the number printer's own
        // table; here radix 10 only has to reach it.
        if (radix === 10 && (x === 5e-324 || x === 1.7976931348623157e308))
            continue;
        const node = x.toString(radix);
        const vm = vmRadix(x, radix);
        if (node === vm) {
            radixRows.push(`    { ${hex(x)}, ${radix}, ${quote(vm)} },`);
            continue;
        }
        let reason;
        if (Math.abs(x) < 1)
            reason = 'magnitudes below 1 print as 0';
        else if (!Number.isInteger(x))
            reason = 'the fraction is dropped';
        else if (Math.abs(x) > Number.MAX_SAFE_INTEGER)
            reason = 'large values print their exact integral digits';
        else
            throw new Error(`unexplained radix difference for ${x} radix ${radix}: ${node} / ${vm}`);
        radixDifferences.push(`    { { ${hex(x)}, ${radix}, ${quote(vm)} }, ${quote(reason)} },`);
    }
}

// ---------------------------------------------------------------------------------
// toFixed, toPrecision and toExponential within the VM's ranges. The values avoid the
// printer's deliberate differences (zero with toPrecision, subnormals, toFixed from 1e21
// up), which the number printer's own tables hold; here the modes and digit counts only
// have to reach it unchanged.

const modes = { toFixed: 1, toPrecision: 2, toExponential: 3 };
const formatValues = [1, -1, 1.5, 2.5, 123.456, -123.456, 1e20, 1.005, 0.000001234, 3.14159, 1234567.89, NaN, Infinity, -Infinity, 4294967295];
const digitChoices = { toFixed: [0, 2, 5, 20], toPrecision: [1, 3, 10, 21], toExponential: [0, 3, 10, 20] };
const formatRows = [];
for (const [name, mode] of Object.entries(modes)) {
    for (const x of formatValues) {
        for (const digits of digitChoices[name]) {
            formatRows.push(`    { ${hex(x)}, ${digits}, ${mode}, ${quote(Number.prototype[name].call(x, digits))} },`);
        }
    }
}

// Precision ranges: Node accepts 0-100 (toFixed, toExponential) and 1-100 (toPrecision);
// the VM accepts 0-20 and 1-21 and raises RangeError 1002 beyond.
const rangeRows = [];
function rangeRow(name, digits, vmAccepts) {
    let nodeAccepts = true;
    try {
        Number.prototype[name].call(1.5, digits);
    } catch (e) {
        nodeAccepts = false;
    }
    const comment = nodeAccepts === vmAccepts ? '' : ' // Node.js accepts up to 100';
    rangeRows.push(`    { ${modes[name]}, ${digits}, ${vmAccepts} },${comment}`);
}
for (const digits of [-1, 0, 20, 21, 22, 100, 101])
    rangeRow('toFixed', digits, digits >= 0 && digits <= 20);
for (const digits of [-1, 0, 20, 21, 22, 101])
    rangeRow('toExponential', digits, digits >= 0 && digits <= 20);
for (const digits of [-1, 0, 1, 21, 22, 101])
    rangeRow('toPrecision', digits, digits >= 1 && digits <= 21);

// ---------------------------------------------------------------------------------
// Math functions whose results are exact, so that the C library and Node.js agree.

const unary = {
    abs: Math.abs,
    ceil: Math.ceil,
    floor: Math.floor,
    sqrt: Math.sqrt,
    round: Math.round,
};
const vmUnary = { round: (x) => Math.floor(x + 0.5) };
const unaryValues = [0, -0, 1, -1, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
    4, 2, 1e300, -1e-300, 4503599627370497, -4503599627370497, 9007199254740991, NaN, Infinity, -Infinity];
const unaryRows = [];
const unaryDifferences = [];
for (const [name, f] of Object.entries(unary)) {
    for (const x of unaryValues) {
        const node = f(x);
        const vm = (vmUnary[name] || f)(x);
        if (same(node, vm)) {
            unaryRows.push(`    { ${quote(name)}, ${hex(x)}, ${hex(vm)} },`);
            continue;
        }
        let reason;
        if (name === 'round' && Object.is(node, -0) && vm === 0)
            reason = 'rounding is floor(x + 0.5), which gives +0 for -0.5 to -0';
        else if (name === 'round' && Math.abs(vm - node) === 1)
            reason = 'x + 0.5 rounds before floor for values just below a half or beyond 2^52';
        else
            throw new Error(`unexplained difference for ${name}(${x}): ${node} / ${vm}`);
        unaryDifferences.push(`    { { ${quote(name)}, ${hex(x)}, ${hex(vm)} }, ${quote(reason)} },`);
    }
}

const powRows = [];
const powPairs = [[2, 10], [2, -1], [-8, 1 / 3], [0, 0], [NaN, 0], [1, NaN], [1, Infinity], [-1, Infinity],
    [0.5, -Infinity], [-0, -1], [-0, -2], [0, -1], [-Infinity, 3], [-Infinity, -3], [2, 1024],
    [-2, 3], [4, 0.5]];
for (const [x, y] of powPairs)
    powRows.push(`    { ${hex(x)}, ${hex(y)}, ${hex(Math.pow(x, y))} },`);

// min and max over up to four values.
const minMaxRows = [];
const minMaxArgs = [[], [1], [1, 2], [2, 1], [0, -0], [-0, 0], [1, NaN], [NaN, 1], [3, 1, 2], [3, 1, -5, 0],
    [0, 0, -0], [-0, -0, 0], [1, 2, NaN, 0], [Infinity, -Infinity], [-Infinity, -Infinity, -1]];
for (const args of minMaxArgs) {
    const values = args.map(hex).concat(Array(4 - args.length).fill('0'));
    minMaxRows.push(`    { ${args.length}, { ${values.join(', ')} }, ${hex(Math.min(...args))}, ${hex(Math.max(...args))} },`);
}

emit('// Generated by gen_number_native_tables.js; do not edit.');
emit('');
emit('static const RadixCase kRadixCases[] = {');
radixRows.forEach(emit);
emit('};');
emit('');
emit('static const RadixDifference kRadixDifferences[] = {');
radixDifferences.forEach(emit);
emit('};');
emit('');
emit('static const FormatCase kFormatCases[] = {');
formatRows.forEach(emit);
emit('};');
emit('');
emit('static const RangeCase kRangeCases[] = {');
rangeRows.forEach(emit);
emit('};');
emit('');
emit('static const UnaryCase kUnaryCases[] = {');
unaryRows.forEach(emit);
emit('};');
emit('');
emit('static const UnaryDifference kUnaryDifferences[] = {');
unaryDifferences.forEach(emit);
emit('};');
emit('');
emit('static const BinaryCase kPowCases[] = {');
powRows.forEach(emit);
emit('};');
emit('');
emit('static const MinMaxCase kMinMaxCases[] = {');
minMaxRows.forEach(emit);
emit('};');
process.stdout.write(out.join('\n') + '\n');
