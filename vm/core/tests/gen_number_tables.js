#!/usr/bin/env node
// Generates NumberTables.inc, the expected results of number printing and parsing.
// Run: node vm/core/tests/gen_number_tables.js > vm/core/tests/NumberTables.inc
//
// The main tables hold what Node.js prints and parses (ECMAScript ToString, toFixed,
// toPrecision, toExponential, ToNumber, parseInt, parseFloat). Where the VM deliberately
// prints differently, the row goes into the differences table with the VM's own output and
// the reason. Those outputs come from printNumber below, a model of the VM's printing
// written with BigInt arithmetic; every such row must match one of the listed reasons,
// otherwise generation stops.
'use strict';

// ---------------------------------------------------------------------------------
// Doubles and their parts.

const view = new DataView(new ArrayBuffer(8));
function bitsOf(x) {
    view.setFloat64(0, x);
    return view.getBigUint64(0);
}
function fromBits(bits) {
    view.setBigUint64(0, BigInt.asUintN(64, bits));
    return view.getFloat64(0);
}
function hex(x) {
    return '0x' + bitsOf(x).toString(16).toUpperCase().padStart(16, '0');
}
function isDenormal(x) {
    return x !== 0 && Math.abs(x) < 2.2250738585072014e-308;
}

// Deterministic generator for the random rows (xorshift128+).
let s0 = 0x9E3779B97F4A7C15n, s1 = 0xD1B54A32D192ED03n;
function next64() {
    let a = s0, b = s1;
    s0 = b;
    a ^= (a << 23n) & 0xFFFFFFFFFFFFFFFFn;
    a ^= a >> 17n;
    a ^= b ^ (b >> 26n);
    s1 = a;
    return (s0 + s1) & 0xFFFFFFFFFFFFFFFFn;
}
function nextInt(n) {
    return Number(next64() % BigInt(n));
}

// The exact value of a positive double as a fraction num / den.
function exactFraction(x) {
    const bits = bitsOf(x);
    const biased = Number((bits >> 52n) & 0x7FFn);
    const fraction = bits & ((1n << 52n) - 1n);
    const mantissa = biased ? fraction | (1n << 52n) : fraction;
    const exponent = biased ? biased - 1075 : -1074;
    return exponent >= 0 ? [mantissa << BigInt(exponent), 1n] : [mantissa, 1n << BigInt(-exponent)];
}

// k with 10^(k-1) <= |x| < 10^k, exactly.
function decimalExponent(x) {
    const [num, den] = exactFraction(Math.abs(x));
    let k = Math.floor(Math.log10(Math.abs(x)));
    for (;;) {
        const low = k - 1 >= 0 ? [10n ** BigInt(k - 1), 1n] : [1n, 10n ** BigInt(1 - k)];
        const high = k >= 0 ? [10n ** BigInt(k), 1n] : [1n, 10n ** BigInt(-k)];
        if (num * low[1] < low[0] * den) k--;
        else if (num * high[1] >= high[0] * den) k++;
        else return k;
    }
}

// ---------------------------------------------------------------------------------
// The VM's printing: free-format and fixed-count digit generation on exact integers
// (the mantissa always taken as 53 bits wide, as frexp gives it), then the four modes.

function digitGenerator(x, fixedCount, count) {
    const bits = bitsOf(x);
    const biased = Number((bits >> 52n) & 0x7FFn);
    let f = bits & ((1n << 52n) - 1n);
    let e;
    if (biased) {
        f |= 1n << 52n;
        e = biased - 1075;
    } else {
        e = -1074;
        while (f < (1n << 52n)) {
            f <<= 1n;
            e--;
        }
    }
    const inclusive = fixedCount || f % 2n === 0n;
    const closer = f === 1n << 52n;
    let r, s, mPlus, mMinus;
    if (e < 0) {
        r = closer ? 4n * f : 2n * f;
        s = 1n << BigInt((closer ? 2 : 1) - e);
        mPlus = closer ? 2n : 1n;
        mMinus = 1n;
    } else {
        r = (closer ? 4n * f : 2n * f) << BigInt(e);
        s = closer ? 4n : 2n;
        mPlus = closer ? 1n << BigInt(e + 1) : 1n << BigInt(e);
        mMinus = 1n << BigInt(e);
    }
    if (fixedCount) {
        r *= 10n ** BigInt(count);
        s *= 10n ** BigInt(count);
    }
    let k = Math.ceil((e + 52) * 0.3010299956639812 - 1e-10);
    if (k >= 0) s *= 10n ** BigInt(k);
    else {
        const scale = 10n ** BigInt(-k);
        r *= scale;
        mPlus *= scale;
        mMinus *= scale;
    }
    if (inclusive ? r + mPlus < s : r + mPlus <= s) {
        r *= 10n;
        mPlus *= 10n;
        mMinus *= 10n;
    } else {
        k++;
    }
    const gen = {
        k,
        finished: false,
        next() {
            if (this.finished) return 0;
            const q = r / s;
            r %= s;
            const low = inclusive ? r <= mMinus : r < mMinus;
            const high = inclusive ? r + mPlus >= s : r + mPlus > s;
            if (low && high) {
                this.finished = true;
                return Number(2n * r >= s ? q + 1n : q);
            }
            if (low || high) {
                this.finished = true;
                return Number(high ? q + 1n : q);
            }
            r *= 10n;
            mPlus *= 10n;
            mMinus *= 10n;
            return Number(q);
        },
    };
    return gen;
}

// Text under construction: a spare leading '0' that absorbs a carry.
function roundUp(chars) {
    for (let i = chars.length - 1; i >= 1; i--) {
        if (chars[i] === '.') continue;
        if (chars[i] !== '9') {
            chars[i] = String.fromCharCode(chars[i].charCodeAt(0) + 1);
            return false;
        }
        chars[i] = '0';
    }
    chars[0] = '1';
    return true;
}
function finishText(chars, negative) {
    let text = chars.join('');
    if (text[0] === '0' && text[1] !== '.') text = text.slice(1);
    return (negative ? '-' : '') + text;
}

function printNumber(mode, p, x, flags) {
    if (Number.isNaN(x)) return 'NaN';
    if (x === Infinity) return 'Infinity';
    if (x === -Infinity) return '-Infinity';
    if (mode === 0 && Number.isInteger(x) && x > -2147483648 && x <= 2147483647) return String(x === 0 ? 0 : x);
    const negative = x < 0;
    const g = Math.abs(x) === 0 ? null : digitGenerator(Math.abs(x), mode !== 0, mode === 0 ? 0 : p);
    const c = ['0'];
    const put = (t) => { for (const ch of String(t)) c.push(ch); };
    const digit = () => (g ? g.next() : 0);
    const zeros = (n) => { for (let i = 0; i < n; i++) c.push('0'); };
    const roundNext = () => { if (digit() >= 5) return roundUp(c); return false; };
    if (mode === 0) {
        const k = g.k;
        if (k >= -5 && k <= 0) {
            put('0.');
            zeros(-k);
            while (!g.finished) put(g.next());
        } else if (k >= 1 && k <= 21) {
            for (let i = 0; i < k; i++) put(digit());
            if (!g.finished) {
                put('.');
                while (!g.finished) put(g.next());
            }
        } else {
            put(digit());
            if (!g.finished) {
                put('.');
                for (let n = 1; !g.finished && (k < 0 || n < p); n++) put(g.next());
            }
            put(k >= 22 ? 'e+' + (k - 1) : 'e-' + (1 - k));
        }
    } else if (mode === 1) {
        const atLast = (flags & 0x20) !== 0;
        if (!g) {
            put('0');
            if (p || !atLast) put('.');
            zeros(p);
        } else if (g.k >= 1) {
            for (let i = 0; i < g.k; i++) put(digit());
            if (p > 0) {
                put('.');
                for (let i = 0; i < p; i++) put(digit());
            }
            roundNext();
        } else {
            put('0.');
            const z = Math.min(-g.k, p);
            zeros(z);
            for (let i = z; i < p; i++) put(digit());
            if (!atLast) roundNext();
            else {
                if (-g.k <= p) roundNext();
                if (!p) c.pop();
            }
        }
    } else if (mode === 2) {
        if (!g) {
            put('0.');
            zeros(p);
        } else if (g.k > p) {
            let k = g.k;
            const start = c.length;
            put(digit());
            if (p > 1) {
                put('.');
                for (let i = 1; i < p; i++) put(digit());
            }
            if (digit() >= 5 && roundUp(c)) {
                c[0] = '0';
                c[start] = '1';
                k++;
            }
            put('e+' + (k - 1));
        } else if (g.k >= 1) {
            for (let i = 0; i < g.k; i++) put(digit());
            if (p > g.k) {
                put('.');
                for (let i = g.k; i < p; i++) put(digit());
            }
            roundNext();
        } else {
            put('0.');
            zeros(-g.k);
            for (let i = 0; i < p; i++) put(digit());
            roundNext();
        }
    } else {
        const start = c.length;
        put(digit());
        if (p > 0) {
            put('.');
            for (let i = 0; i < p; i++) put(digit());
        }
        let exponent = 0;
        if (g) {
            exponent = g.k - 1;
            if (digit() >= 5 && roundUp(c)) {
                c[0] = '0';
                c[start] = '1';
                exponent++;
            }
        }
        put('e' + (exponent >= 0 ? '+' : '') + exponent);
    }
    return finishText(c, negative);
}

// ---------------------------------------------------------------------------------
// The doubles printed.

const doubles = [];
function addDouble(x) {
    if (!Number.isFinite(x)) return;
    if (!doubles.some((y) => Object.is(x, y))) doubles.push(x);
}
[0, -0, 1, -1, 0.1, 0.2, 0.3, 0.1 + 0.2, 1 / 3, 2 / 3, -2 / 3, 123.456, -123.456, 0.5, 1.5, 2.5, -2.5, 1.25,
    1.005, 99.95, 9.99, 99.6, 0.000123, 0.0009, 0.009, 12345, 9.96, 0.3, Math.PI, Math.E, -Math.PI,
    Number.MAX_VALUE, -Number.MAX_VALUE, Number.MIN_VALUE, 2.2250738585072014e-308, 2.225073858507201e-308,
    Number.MAX_SAFE_INTEGER, 2 ** 53, 2 ** 53 + 2, 2 ** 31, 2 ** 31 - 1, -(2 ** 31), -(2 ** 31) - 1, 2 ** 32,
    4294967295, 2 ** 60, 2 ** 63, 2 ** 64, 2 ** 69, 2 ** 70, 1e21, 999999999999999900000, 1e21 * (1 - 2 ** -52),
    1e-7, 1e-6, 9.999999999999999e-7, 1.5e-7, 0.000001234, 123e-20, 5e-324, 1e-310, 2 ** -1074 * 3,
    2 ** -1022 - 2 ** -1074, 1 + 2 ** -52, 1 - 2 ** -53, 2 ** 50 + 0.25, 0.1 * 3, 1e23, 8.41e21, 5e-7,
    4.35, 0.045, 1.45, 8.345, 1.0000000000000002, 100, 1e15, 1e16, 1e17, 123456789012345680000,
    // Exactly halfway between two shortest candidates.
    245010723912258.125, -885696802133.78125, 205926315088207.625, 1375961570588922.25,
].forEach(addDouble);
for (let n = -30; n <= 30; n++) {
    addDouble(Number('1e' + n));
    addDouble(Number('5e' + n));
    addDouble(Number('1.5e' + n));
}
for (const n of [-323, -320, -310, -308, -307, -300, -200, -100, -50, 50, 100, 200, 300, 307, 308]) addDouble(Number('1e' + n));
for (let i = 0; i < 24; i++) addDouble(fromBits(BigInt(1 + nextInt(2 ** 52 - 1)) * BigInt(1 + nextInt(4)))); // subnormals
for (let i = 0; i < 160; i++) addDouble(fromBits(next64()));
for (let i = 0; i < 100; i++) addDouble((nextInt(2 ** 31) - 2 ** 30) / 10 ** nextInt(12));

// ---------------------------------------------------------------------------------
// Printing rows.

const formatRows = [];
const formatDifferences = [];

function shortestDigitCount(x) {
    const t = Math.abs(x).toExponential();
    return t.slice(0, t.indexOf('e')).replace('.', '').length;
}

// Why the VM's text differs from ECMAScript's, or null when no reason applies.
function differenceReason(mode, p, x, vm, ecma) {
    if (mode === 0) {
        if (isDenormal(x)) return 'denormals: the mantissa counts as 53 bits wide, so the margins are narrower and more digits print';
        if (decimalExponent(x) >= 22 && shortestDigitCount(x) > 15) return 'above 1e21 the exponent form keeps at most 15 digits, cut rather than rounded';
        if (vm.length === ecma.length) return 'two shortest candidates lie equally close: the last digit rounds half up';
        return null;
    }
    const k = x === 0 ? 0 : decimalExponent(x);
    const doubleRounding = 'with no fraction digits the digits are generated as in free format, and their last digit, itself rounded, is rounded again';
    if (mode === 3) return p === 0 ? doubleRounding : null;
    if (mode === 1) {
        if (p === 0 && Math.abs(x) < 2 ** 53 && shortestDigitCount(x) === k + 1) return doubleRounding;
        if (Math.abs(x) >= 1e21) return 'fixed form never switches to the exponent form, whatever the size';
        if (Math.abs(x) >= 2 ** 53) return 'integer digits past the generated ones are padded with zeros, not exact';
        return null;
    }
    if (mode === 2) {
        if (x === 0) return 'zero prints the point and precision zeros';
        if (k <= -6) return 'small values are never printed in exponent form';
        if (k <= p) return 'a carry out of the first digit keeps every digit, one more than the precision';
        return null;
    }
    return null;
}

const ecmaFormat = [(x) => String(x), (x, p) => x.toFixed(p), (x, p) => x.toPrecision(p), (x, p) => x.toExponential(p)];
function addFormat(mode, p, x, flags) {
    const vm = printNumber(mode, p, x, flags);
    const ecma = ecmaFormat[mode](x, p);
    if (vm === ecma) {
        formatRows.push({ mode, p, x, flags, expected: ecma });
        return;
    }
    const reason = differenceReason(mode, p, x, vm, ecma);
    if (!reason) throw new Error(`unexplained difference: mode ${mode} p ${p} x ${x} (${hex(x)}): VM ${vm}, ECMAScript ${ecma}`);
    formatDifferences.push({ mode, p, x, flags, expected: vm, reason, ecma });
}

for (const x of doubles) {
    addFormat(0, 15, x, 0);
    for (const p of [0, 2, 20]) addFormat(1, p, x, 0x20);
    for (const p of [1, 6, 21]) addFormat(2, p, x, 0);
    for (const p of [0, 5, 20]) addFormat(3, p, x, 0);
}
// Older content's fixed-point rounding of values below one.
for (const [x, p] of [[0.5, 0], [0.4, 0], [0.0009, 2], [0.009, 2], [0.00049, 3], [0.0005, 3], [0, 0], [0.06, 1], [0.96, 1]]) {
    const vm = printNumber(1, p, x, 0);
    const ecma = x.toFixed(p);
    formatDifferences.push({ mode: 1, p, x, flags: 0, expected: vm, ecma,
        reason: vm === ecma ? 'older content rounding (agrees here)' : 'older content rounds with the next generated digit and keeps a bare point' });
}

// Radix printing: the digits of the integral part, exactly.
const radixRows = [];
const radixDifferences = [];
const radixValues = [0, 1, -1, 255, -255.9, 0.5, -0.5, 35, 36, 2 ** 31, -(2 ** 31), 2 ** 53 - 1, 2 ** 53 + 2, 2 ** 64,
    1e21, 123456789.75, Number.MAX_VALUE, -Number.MAX_VALUE, 1e300];
for (let i = 0; i < 12; i++) radixValues.push(fromBits(next64() & 0x47FFFFFFFFFFFFFFn)); // up to about 1e38
for (let i = 0; i < 12; i++) radixValues.push(nextInt(2 ** 31) * (i % 2 ? -1 : 1) + nextInt(1000) / 1000);
for (const x of radixValues) {
    for (let radix = 2; radix <= 36; radix++) {
        const integral = Math.trunc(x);
        let expected = BigInt(integral < 0 ? -integral : integral).toString(radix);
        if (x <= -1) expected = '-' + expected;
        const ecma = x.toString(radix);
        if (ecma === expected) {
            radixRows.push({ x, radix, expected });
            continue;
        }
        let reason;
        if (!Number.isInteger(x)) reason = 'the fraction is dropped';
        else if (Math.abs(x) > 2 ** 53) reason = 'every digit of the exact integer, where ECMAScript leaves digits past the precision to the engine';
        else throw new Error(`radix mismatch: ${x} radix ${radix}`);
        radixDifferences.push({ x, radix, expected, reason, ecma: ecma.slice(0, 40) + (ecma.length > 40 ? '...' : '') });
    }
}

// ---------------------------------------------------------------------------------
// Parsing rows: [text, kind, radix]; kind 0 ToNumber, 1 parseInt, 2 parseFloat.

const parseTexts = ['', ' ', '\t\n\v\f\r ', '0', '-0', '+0', '0x1A', '0X1a', '12', '  12  ', '1e5', '1E+5', '-1.5e-3', '.5', '5.',
    '00012', '1e400', '-1e400', '1e-400', '0.1e-400', 'Infinity', '-Infinity', '+Infinity', ' Infinity ', 'infinity', 'NaN',
    '3.5abc', 'abc', '.', '+', '-', 'e5', '1e+', '0x', '0xg', '1_000', '12\u0000', '\u3000 42 \u2029', '\u2000\u200A7',
    '\u205F8', '2.2250738585072011e-308', '2.2250738585072012e-308', '2.2250738585072014e-308', '4.9e-324',
    '2.4703282292062327e-324', '2.4703282292062328e-324', '1.7976931348623157e308', '1.7976931348623158e308',
    '1.7976931348623159e308', '9007199254740993', '9007199254740992.5', '9007199254740993.0000000000000001',
    '0.30000000000000004', '0.1', '123456789012345678901234567890', '1' + '0'.repeat(400), '0.' + '0'.repeat(340) + '1',
    '1' + '9'.repeat(30) + 'e-30', '7.' + '1'.repeat(900), '2.' + '0'.repeat(1000) + '1', '1e2147483648', '1e-2147483649',
    '0e99999999999', '1.5e0000000000000000000000000000001', '123.', '-.5e-1', '  -1.25E+2xyz', '08', '1e3', '0x10', '-0x10',
    '777', 'ff', 'zz', 'Z1', '0x7FFFFFFF', '-2147483649', '1' + '1'.repeat(53) + '1',
];
for (let i = 0; i < 20; i++) parseTexts.push('1'.repeat(53 + i) + '0'.repeat(i));
const shortTextCount = parseTexts.length;
for (const x of doubles) {
    parseTexts.push(String(x));
    if (parseTexts.length % 3 === 0) parseTexts.push(x.toExponential(20));
}
for (let i = 0; i < 100; i++) {
    const digits = 1 + nextInt(25);
    let t = '';
    for (let d = 0; d < digits; d++) t += nextInt(10);
    const point = nextInt(digits + 1);
    t = t.slice(0, point) + '.' + t.slice(point);
    parseTexts.push(t + 'e' + (nextInt(700) - 350));
}

const parseRows = [];
const radices = [0, 2, 8, 10, 16, 32, 36];
for (const text of parseTexts) {
    parseRows.push({ text, kind: 0, radix: 0, value: Number(text) });
    parseRows.push({ text, kind: 2, radix: 0, value: parseFloat(text) });
    for (const radix of parseTexts.indexOf(text) < shortTextCount ? radices : [0]) {
        const value = parseInt(text, radix);
        // Radices other than powers of two and ten round large values however they like.
        if (Math.abs(value) >= 2 ** 53 && radix !== 0 && radix !== 10 && (radix & (radix - 1)) !== 0) continue;
        parseRows.push({ text, kind: 1, radix, value });
    }
}
// Long power-of-two radix texts: exact rounding of every digit.
for (let i = 0; i < 40; i++) {
    const radix = [2, 4, 8, 16, 32][i % 5];
    let t = '';
    const length = 10 + nextInt(120);
    for (let d = 0; d < length; d++) t += nextInt(radix).toString(radix);
    parseRows.push({ text: t, kind: 1, radix, value: parseInt(t, radix) });
}

// Where the VM parses differently on purpose: [text, kind, radix, flags, value, reason].
const parseDifferences = [
    ['-0x1A', 0, 0, 0, -26, 'a sign may stand before a hexadecimal number'],
    ['+0x10', 0, 0, 0, 16, 'a sign may stand before a hexadecimal number'],
    ['-0x10', 0, 0, 0, -16, 'a sign may stand before a hexadecimal number'],
    ['1e', 0, 0, 0, 1, 'an exponent mark without digits reads as exponent 0'],
    ['1e+', 0, 0, 0, 1, 'an exponent mark without digits reads as exponent 0'],
    ['1e-', 2, 0, 0, NaN, 'e- without digits is no number at all'],
    ['Infinity x', 0, 0, 0, Infinity, 'text after white space following Infinity is not examined'],
    ['Infinityx', 2, 0, 0, NaN, 'Infinity must end the text or be followed by white space'],
    ['- Infinity', 0, 0, 0, -Infinity, 'white space may stand between the sign and Infinity'],
    ['+.Infinity', 0, 0, 0, Infinity, 'a lone point belongs to the number, so Infinity may follow it'],
    ['0b101', 0, 0, 0, NaN, 'no binary literals'],
    ['0o17', 0, 0, 0, NaN, 'no octal literals'],
    ['\u00A01', 0, 0, 0, NaN, 'U+00A0 is not white space'],
    ['\uFEFF1', 0, 0, 0, NaN, 'U+FEFF is not white space'],
    ['\u16801', 0, 0, 0, NaN, 'U+1680 is not white space'],
    ['\u200B1', 0, 0, 0, 1, 'U+200B is white space'],
    ['1.2.3', 2, 0, 0, 12.3, 'older content reads every digit and point, each point restarting the fraction'],
    ['1.2.3', 2, 0, 0x10, 1.2, 'newer content stops at the end of the number (agrees with ECMAScript)'],
    ['1.2.3e1', 2, 0, 0, 12.3, 'older content rereads digits and points only, so the exponent is lost'],
];

// ---------------------------------------------------------------------------------
// Output.

function cString(text) {
    let out = '';
    for (const ch of text) {
        const code = ch.codePointAt(0);
        if (ch === '"' || ch === '\\') out += '\\' + ch;
        else if (code < 0x20 || code === 0x7F) out += '\\' + code.toString(8).padStart(3, '0');
        else if (code < 0x7F) out += ch;
        else if (code >= 0xD800 && code <= 0xDFFF) throw new Error('lone surrogate');
        else if (code > 0xFFFF) out += '\\U' + code.toString(16).padStart(8, '0');
        else out += '\\u' + code.toString(16).padStart(4, '0');
    }
    return out;
}
function comment(x) {
    return Object.is(x, -0) ? '-0' : String(x);
}

const lines = [];
lines.push('// Generated by gen_number_tables.js from Node.js ' + process.version + '; do not edit.');
lines.push('');
lines.push('static const FormatCase kFormatCases[] = {');
for (const r of formatRows) lines.push(`    { ${hex(r.x)}, ${r.mode}, ${r.p}, 0x${r.flags.toString(16)}, "${cString(r.expected)}" }, // ${comment(r.x)}`);
lines.push('};');
lines.push('');
// Each difference row names its reason by index; the ECMAScript text follows as a comment.
function pushDifferences(type, name, rows, caseText) {
    const reasons = [];
    const rowLines = rows.map((r) => {
        if (!reasons.includes(r.reason)) reasons.push(r.reason);
        return `    { { ${caseText(r)} }, ${reasons.indexOf(r.reason)} }, // ${comment(r.x)}; ECMAScript: ${r.ecma}`;
    });
    lines.push(`static const char* const ${name}Reasons[] = {`);
    for (const reason of reasons) lines.push(`    "${cString(reason)}",`);
    lines.push('};', '', `static const ${type} ${name}s[] = {`, ...rowLines, '};', '');
}
pushDifferences('FormatDifference', 'kFormatDifference', formatDifferences,
    (r) => `${hex(r.x)}, ${r.mode}, ${r.p}, 0x${r.flags.toString(16)}, "${cString(r.expected)}"`);
lines.push('static const RadixCase kRadixCases[] = {');
for (const r of radixRows) lines.push(`    { ${hex(r.x)}, ${r.radix}, "${r.expected}" },`);
lines.push('};');
lines.push('');
pushDifferences('RadixDifference', 'kRadixDifference', radixDifferences, (r) => `${hex(r.x)}, ${r.radix}, "${r.expected}"`);
lines.push('static const ParseCase kParseCases[] = {');
const differingParses = new Set(parseDifferences.map(([text, kind]) => kind + ':' + text));
for (const r of parseRows) {
    if (differingParses.has(r.kind + ':' + r.text)) continue;
    const text = r.text.length > 60 ? `${r.text.length} units` : JSON.stringify(r.text);
    lines.push(`    { u"${cString(r.text)}", ${r.text.length}, ${r.kind}, ${r.radix}, 0x0, ${hex(r.value)} }, // ${text}`);
}
lines.push('};');
lines.push('');
lines.push('static const ParseDifference kParseDifferences[] = {');
for (const [text, kind, radix, flags, value, reason] of parseDifferences) {
    lines.push(`    { { u"${cString(text)}", ${text.length}, ${kind}, ${radix}, 0x${flags.toString(16)}, ${hex(value)} }, "${cString(reason)}" },`);
}
lines.push('};');
process.stdout.write(lines.join('\n') + '\n');
