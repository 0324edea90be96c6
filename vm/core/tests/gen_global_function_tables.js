#!/usr/bin/env node
// Writes GlobalFunctionTables.inc: encodeURI, decodeURI, their component forms, escape,
// unescape, parseInt and parseFloat as Node.js computes them, and, in their own table,
// the inputs where the VM deliberately answers otherwise, with the reason.
// Run: node vm/core/tests/gen_global_function_tables.js
'use strict';
const fs = require('fs');
const path = require('path');

// Text as a C string: printable ASCII as itself, every other unit (and the backslash) as \\uXXXX.
function cText(s) {
    let out = '';
    for (let i = 0; i < s.length; i++) {
        const c = s.charCodeAt(i);
        if (c >= 0x20 && c < 0x7f && c !== 0x5c && c !== 0x22)
            out += s[i];
        else
            out += '\\\\u' + c.toString(16).toUpperCase().padStart(4, '0');
    }
    return '"' + out + '"';
}

function cDouble(x) {
    if (Number.isNaN(x)) return 'kNaN';
    if (x === Infinity) return 'kInfinity';
    if (x === -Infinity) return '-kInfinity';
    if (Object.is(x, -0)) return '-0.0';
    let s = String(x);
    if (!/[.e]/.test(s)) s += '.0';
    return s;
}

const uriInputs = [
    '', 'abc', 'a b', 'A-Z_a.z!~*\'()', '#$&+,/:;=?@', '%', '100%', '%3B', '%3b', '%2F%3A', '%23',
    '%41%42', '%4', '%G1', '%E4%BD%A0', '%C0%80', '%E4%BD', '%E4%BDx', '%80', '%FF', '%C3%A9',
    '%E0%80%80', '%F8%80%80%80%80', '%F4%90%80%80', 'caf\u00e9', '\u4f60\u597d',
    '\ud83d\ude00', '\ud83d', '\ude00', '\ud83dx', 'x\ude00y', '<tag attr="v">', '\u0000\u007f\u0080',
    'http://ex.com/a b?q=1&r=\u00fc#f', '%25', '%%41', 'a%20b%2', '\u07ff\u0800\uffff',
];

const escapeInputs = [
    '', 'a b', 'ABCxyz019*+-./@_', '~!#$%^&()', '\u00e9\u00ff', '\u20ac', '\u0100\uffff', '\ud83d\ude00',
    '\u0000', '<>"\'',
];
const unescapeInputs = [
    '', 'abc', '%20', '%u20AC', '%u20ac', '%zz', '%u12', '%u123', '%u1234', '%u12G4', '%', '%2', '%41%', 'a%u00', 
    '%u0041%u', '%%41', '%ud83d%ude00', '%FF', '%u', '%uu1234', 'x%4y',
];

const parseIntCases = [
    ['123', 10], ['  42', 0], ['-17', 0], ['+17', 0], ['0x1F', 0], ['0X1f', 16], ['0x', 16], ['ff', 16],
    ['FF', 0], ['101', 2], ['102', 2], ['z', 36], ['Z9', 36], ['10', 37], ['10', 1], ['10', -1], ['', 10],
    ['   ', 10], ['abc', 10], ['12abc', 10], ['1e3', 10], ['3.99', 10], ['-0', 10], ['9007199254740993', 10],
    ['123456789012345678901234567890', 10], ['0777', 0], ['0777', 8], ['\t\n\u20287', 10],
    ['\u20007', 10], ['Infinity', 10], ['-0x10', 0], ['0x10', 10], ['ffffffffffffffffffff', 16],
    ['1000000000000000000000000000000000000000000000000000000000000000000000001', 2],
];

const parseFloatCases = [
    '3.14', '  -1.5e3x', '.5', '-.5e-3', 'Infinity', '-Infinity', '+Infinity', 'Infinity ', '1e400', '-1e-400',
    '0x10', '', '   ', '.', '-', 'e5', '1e', '1e+',  '5.', '00012', '-0', '+0.0', '\u2029 7.5',
    '123456789012345678901234567890', '2.2250738585072011e-308', '1.7976931348623157e308', '4.9e-324',
    '0.1', '100000000000000000000000', 'abc',
];

// Inputs where the VM answers otherwise than ECMAScript, each with what it answers and why.
const differences = [
    { fn: 'decodeURIComponent', input: '%ED%A0%80', expected: '\ud800', reason: 'encoded surrogates decode to the unit' },
    { fn: 'decodeURI', input: '%ED%BF%BF', expected: '\udfff', reason: 'encoded surrogates decode to the unit' },
    { fn: 'decodeURI', input: '%F0%9F%98%80', expected: null, reason: '4-byte sequences need compatibility bit 15' },
    { fn: 'decodeURIComponent', input: '%F0%90%80%80', expected: null, reason: '4-byte sequences need compatibility bit 15' },
];

// Number parsing where the VM differs: { fn, text, radix, flags, expected, reason }. The number
// tables of MathUtils cover these rules in depth; these rows show they reach the globals.
const parseDifferences = [
    { fn: 'parseInt', text: '\u00a07', radix: 10, flags: 0, expected: NaN, reason: 'U+00A0 is not white space' },
    { fn: 'parseInt', text: '\ufeff7', radix: 10, flags: 0, expected: NaN, reason: 'U+FEFF is not white space' },
    { fn: 'parseFloat', text: '1.2.3', radix: 0, flags: 0, expected: 12.3, reason: 'older content reads every digit and point' },
    { fn: 'parseFloat', text: '1.2.3', radix: 0, flags: 0x10, expected: 1.2, reason: 'newer content stops at the end of the number (agrees)' },
    { fn: 'parseFloat', text: 'Infinityx', radix: 0, flags: 0, expected: NaN, reason: 'Infinity must end the text or be followed by white space' },
];

const uriFunctions = { encodeURI, encodeURIComponent, decodeURI, decodeURIComponent };

// The runner's program of the global functions reads the same inputs (see
// vm/runner/programs/tools/gen_global_functions.js).
module.exports = { uriInputs, escapeInputs, unescapeInputs, parseIntCases, parseFloatCases, differences, parseDifferences };
if (require.main !== module)
    return;

function uriRow(fn, input) {
    let result;
    try {
        result = uriFunctions[fn](input);
    } catch (e) {
        result = null;
    }
    return `    { "${fn}", ${cText(input)}, ${result === null ? 'nullptr' : cText(result)} },`;
}

const lines = ['// Generated by gen_global_function_tables.js from Node.js ' + process.version + '; do not edit.', ''];
lines.push('// { function, input, result or nullptr for URIError }');
lines.push('static const UriCase kUriCases[] = {');
for (const fn of Object.keys(uriFunctions))
    for (const input of uriInputs)
        lines.push(uriRow(fn, input));
lines.push('};', '');

lines.push('// The same with compatibility bit 15 set: 4-byte sequences decode.');
lines.push('static const UriCase kUriFourByteCases[] = {');
for (const fn of ['decodeURI', 'decodeURIComponent'])
    for (const input of ['%F0%9F%98%80', '%F4%8F%BF%BF', '%F4%90%80%80', '%F0%8F%BF%BF', '%F0%9F%98'])
        lines.push(uriRow(fn, input));
lines.push('};', '');

lines.push('// Where the VM differs from ECMAScript (compatibility flags clear).');
lines.push('static const UriCase kUriDifferences[] = {');
for (const d of differences) {
    let node;
    try {
        node = JSON.stringify(uriFunctions[d.fn](d.input));
    } catch (e) {
        node = e.name;
    }
    lines.push(`    // ${d.reason}; Node.js: ${node.replace(/[^\x20-\x7e]/g, '?')}`);
    lines.push(`    { "${d.fn}", ${cText(d.input)}, ${d.expected === null ? 'nullptr' : cText(d.expected)} },`);
}
lines.push('};', '');

lines.push('// { function, input, result }');
lines.push('static const TextCase kEscapeCases[] = {');
for (const input of escapeInputs)
    lines.push(`    { "escape", ${cText(input)}, ${cText(escape(input))} },`);
for (const input of unescapeInputs)
    lines.push(`    { "unescape", ${cText(input)}, ${cText(unescape(input))} },`);
lines.push('};', '');

lines.push('// { text, radix, result }');
lines.push('static const ParseIntCase kParseIntCases[] = {');
for (const [text, radix] of parseIntCases)
    lines.push(`    { ${cText(text)}, ${radix}, ${cDouble(parseInt(text, radix))} },`);
lines.push('};', '');

lines.push('// { text, result }');
lines.push('static const ParseFloatCase kParseFloatCases[] = {');
for (const text of parseFloatCases)
    lines.push(`    { ${cText(text)}, ${cDouble(parseFloat(text))} },`);
lines.push('};', '');

lines.push('// Number parsing where the VM differs from ECMAScript: { function, text, radix, flags, result }');
lines.push('static const ParseDifference kParseDifferences[] = {');
for (const d of parseDifferences) {
    const node = d.fn === 'parseInt' ? parseInt(d.text, d.radix) : parseFloat(d.text);
    lines.push(`    // ${d.reason}; Node.js: ${node}`);
    lines.push(`    { "${d.fn}", ${cText(d.text)}, ${d.radix}, 0x${d.flags.toString(16)}, ${cDouble(d.expected)} },`);
}
lines.push('};', '');

fs.writeFileSync(path.join(__dirname, 'GlobalFunctionTables.inc'), lines.join('\n'));
