#!/usr/bin/env node
// Writes ../GlobalFunctions.gs and ../GlobalFunctions.expected: a program that calls the global
// functions (encodeURI, decodeURI, their component forms, escape, unescape, parseInt,
// parseFloat, isNaN, isFinite) on the inputs of the engine's own tables
// (vm/core/tests/gen_global_function_tables.js) and compares each answer with what Node.js
// answers for the same input, computed here and written into the program. Where the engine
// deliberately answers otherwise, the program checks the engine's answer and the reason stands
// beside the row. The program prints every row that disagrees and returns the two counts.
// Run: node vm/runner/programs/tools/gen_global_functions.js
'use strict';
const fs = require('fs');
const path = require('path');
const tables = require('../../../../core/tests/gen_global_function_tables.js');

// Text as an operand of pushstring: printable ASCII as itself, the rest escaped.
function asmString(s) {
    let out = '';
    for (let i = 0; i < s.length; i++) {
        const c = s.charCodeAt(i);
        if (c >= 0x20 && c < 0x7f && c !== 0x5c && c !== 0x22)
            out += s[i];
        else
            out += '\\u' + c.toString(16).padStart(4, '0');
    }
    return '"' + out + '"';
}

function hasSurrogate(s) {
    return /[\ud800-\udfff]/.test(s);
}

// Instructions that push the string s. Texts with surrogates are made of their code units by
// String.fromCharCode, so that lone surrogates reach the engine as they are.
function pushText(s) {
    if (!hasSurrogate(s))
        return [`pushstring ${asmString(s)}`];
    const code = ['getlex String'];
    for (let i = 0; i < s.length; i++)
        code.push(`pushint ${s.charCodeAt(i)}`);
    code.push(`callproperty fromCharCode, ${s.length}`);
    return code;
}

function pushNumber(x) {
    if (Number.isNaN(x)) return ['pushdouble NaN'];
    if (x === Infinity) return ['pushdouble Infinity'];
    if (x === -Infinity) return ['pushdouble -Infinity'];
    return [`pushdouble ${Object.is(x, -0) ? '-0.0' : String(x).includes('.') || String(x).includes('e') ? String(x) : String(x) + '.0'}`];
}

// A value of any kind: strings, numbers, booleans, null and undefined.
function pushValue(v) {
    if (v === undefined) return ['pushundefined'];
    if (v === null) return ['pushnull'];
    if (v === true) return ['pushtrue'];
    if (v === false) return ['pushfalse'];
    if (typeof v === 'number') return pushNumber(v);
    return pushText(v);
}

function label(fn, input) {
    return `${fn}(${JSON.stringify(input).replace(/[^\x20-\x7e]/g, c => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'))})`;
}

const rows = [];   // { local, code } where local is 1 (agrees with Node.js) or 2 (engine's rule)

// A call that may throw, through the runner's tryCall: "ok " and the result, or "caught " and
// the error's text (the runner attaches a debugger: the message carries its text).
function tryRow(local, fn, input, expected) {
    const code = ['findpropstrict glimt.programs.agree', `pushstring ${asmString(label(fn, input))}`,
        'findpropstrict package("glimt.runner")::tryCall', 'pushstring "f"', `getlex ${fn}`, 'newobject 1',
        'pushstring "f"', ...pushText(input), 'callproperty package("glimt.runner")::tryCall, 3'];
    if (expected === null)
        code.push(`pushstring "caught URIError: Error #1052: Invalid URI passed to ${fn} function."`);
    else
        code.push('pushstring "ok "', ...pushText(expected), 'add');
    rows.push({ local, code });
}

// A direct call with the given arguments and the expected value.
function callRow(local, fn, args, expected, name) {
    const code = ['findpropstrict glimt.programs.agree', `pushstring ${asmString(name || label(fn, args[0]))}`,
        `findpropstrict ${fn}`];
    for (const a of args)
        code.push(...pushValue(a));
    code.push(`callproperty ${fn}, ${args.length}`, ...pushValue(expected));
    rows.push({ local, code });
}

const uriFunctions = { encodeURI, encodeURIComponent, decodeURI, decodeURIComponent };
function nodeUri(fn, input) {
    try {
        return uriFunctions[fn](input);
    } catch (e) {
        return null;
    }
}

for (const fn of Object.keys(uriFunctions))
    for (const input of tables.uriInputs)
        tryRow(1, fn, input, nodeUri(fn, input));
for (const input of tables.escapeInputs)
    callRow(1, 'escape', [input], escape(input));
for (const input of tables.unescapeInputs)
    callRow(1, 'unescape', [input], unescape(input));
for (const [text, radix] of tables.parseIntCases)
    callRow(1, 'parseInt', [text, radix], parseInt(text, radix), label('parseInt', text) + ' radix ' + radix);
for (const text of tables.parseFloatCases)
    callRow(1, 'parseFloat', [text], parseFloat(text));
const numberInputs = [NaN, 0, -0, 1.5, -1e300, Infinity, -Infinity, 'abc', '12', '', ' ', '0x10', '1e3', 'Infinity',
    undefined, null, true, false];
for (const fn of ['isNaN', 'isFinite'])
    for (const v of numberInputs)
        callRow(1, fn, [v], fn === 'isNaN' ? isNaN(v) : isFinite(v), `${fn}(${Object.is(v, -0) ? '-0' : typeof v === 'string' ? JSON.stringify(v) : String(v)})`);

// The engine's own rules, where they differ from ECMAScript. Rows that depend on the running
// code's compatibility flags (4-byte UTF-8 sequences, digits after a second point) are the
// engine's tables' alone.
const notes = [];
for (const d of tables.differences) {
    if (d.reason.includes('compatibility'))
        continue;
    tryRow(2, d.fn, d.input, d.expected);
    notes.push(`${label(d.fn, d.input)}: ${d.reason}`);
}
for (const d of tables.parseDifferences) {
    if (d.flags || d.text === '1.2.3')
        continue;
    if (d.fn === 'parseInt')
        callRow(2, 'parseInt', [d.text, d.radix], d.expected, label('parseInt', d.text) + ' radix ' + d.radix);
    else
        callRow(2, 'parseFloat', [d.text], d.expected);
    notes.push(`${label(d.fn, d.text)}: ${d.reason}`);
}
// Number of a text whose exponent marker has no digits: the exponent is 0 and the text still
// reads as a number (Node.js: NaN).
for (const [text, value] of [['1.5e', 1.5], ['2e+', 2], ['1.5e-', NaN]]) {
    callRow(2, 'Number', [text], value);
    notes.push(`${label('Number', text)}: an exponent marker without digits reads as exponent 0, unless a minus sign follows`);
}

const agreeing = rows.filter(r => r.local === 1).length;
const own = rows.filter(r => r.local === 2).length;
const out = [];
out.push('// Generated by tools/gen_global_functions.js from Node.js ' + process.version + '; do not edit.');
out.push('// The global functions on the inputs of the engine\'s tables, each answer compared with Node.js');
out.push('// (' + agreeing + ' rows), then the rows where the engine\'s rules answer otherwise (' + own + '):');
for (const n of notes)
    out.push('//   ' + n);
out.push('package glimt.programs {');
out.push('    // 1 when actual is expected (NaN counts as NaN); otherwise the row is printed and 0 returned.');
out.push('    public function agree(name:*, actual:*, expected:*):int asm {');
for (const line of ['getlocal2', 'getlocal3', 'strictequals', 'iftrue same', 'getlocal3', 'getlocal3', 'strictequals',
    'iftrue differ', 'getlocal2', 'getlocal2', 'strictequals', 'iffalse same', 'differ:', 'findpropstrict print',
    'pushstring "differs:"', 'getlocal1', 'getlocal2', 'pushstring "expected"', 'getlocal3', 'callpropvoid print, 5',
    'pushbyte 0', 'returnvalue', 'same:', 'pushbyte 1', 'returnvalue'])
    out.push(line.endsWith(':') ? '    ' + line : '        ' + line);
out.push('    }');
out.push('');
out.push('    public function main():* asm {');
out.push('        pushbyte 0', '        setlocal1', '        pushbyte 0', '        setlocal2');
for (const row of rows) {
    out.push(`        getlocal${row.local}`);
    for (const line of row.code)
        out.push('        ' + line);
    out.push('        callproperty glimt.programs.agree, 3', '        add_i', `        setlocal${row.local}`);
}
out.push('        getlocal1', '        pushstring " agree with Node.js, "', '        add', '        getlocal2', '        add',
    '        pushstring " follow the engine\'s own rules"', '        add', '        returnvalue');
out.push('    }');
out.push('}');
out.push('');
out.push('// The entry script prints what main answers.');
out.push('script init asm {');
for (const line of ['getlocal0', 'pushscope', 'findpropstrict print', 'findpropstrict package("glimt.programs")::main',
    'callproperty package("glimt.programs")::main, 0', 'callpropvoid print, 1', 'returnvoid'])
    out.push('    ' + line);
out.push('}');
out.push('');

const folder = path.join(__dirname, '..');
fs.writeFileSync(path.join(folder, 'GlobalFunctions.gs'), out.join('\n'));
fs.writeFileSync(path.join(folder, 'GlobalFunctions.expected'),
    `${agreeing} agree with Node.js, ${own} follow the engine's own rules\n`);
