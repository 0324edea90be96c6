// Writes StringNodeTable.inc: what Node.js answers for the String functions this system
// shares with it. Each row is { operation, subject, first argument, second argument,
// expected }; an empty argument is an absent one, numbers are written as text (NaN and
// Infinity included) and results the way StringNodeTableTests.cpp writes its own.
//   node make_string_table.js > StringNodeTable.inc
'use strict';

const { quote, show, cString } = require('../../RegExp/tests/table_format.js');

const args = (a, b) => [a, b].filter(x => x !== '');
const num = x => Number(x);

function run(op, s, a, b) {
    switch (op) {
    case 'indexOf': return show(s.indexOf(...[a, ...args(b, '').map(num)]));
    case 'lastIndexOf': return show(s.lastIndexOf(...[a, ...args(b, '').map(num)]));
    case 'charAt': return show(s.charAt(...args(a, '').map(num)));
    case 'charCodeAt': return show(s.charCodeAt(...args(a, '').map(num)));
    case 'substring': return show(s.substring(...args(a, b).map(num)));
    case 'substr': return show(s.substr(...args(a, b).map(num)));
    case 'slice': return show(s.slice(...args(a, b).map(num)));
    case 'fromCharCode': return show(String.fromCharCode(...s.split(',').filter(x => x).map(num)));
    case 'split': return show(b === '' ? s.split(a) : s.split(a, num(b)));
    case 'toLowerCase': return show(s.toLowerCase());
    case 'toUpperCase': return show(s.toUpperCase());
    case 'localeCompare': return show(Math.sign(s.localeCompare(a)));
    case 'concat': return show(s.concat(...args(a, b)));
    case 'replace': return show(s.replace(a, b));
    case 'match': return show(s.match(a));
    case 'search': return show(s.search(a));
    }
    throw new Error(op);
}

const cases = [
    ['indexOf', 'hello world', 'o', ''],
    ['indexOf', 'hello world', 'o', '5'],
    ['indexOf', 'hello world', 'o', '-5'],
    ['indexOf', 'hello world', 'o', 'NaN'],
    ['indexOf', 'hello world', 'o', '100'],
    ['indexOf', 'hello world', 'o', '4.9'],
    ['indexOf', 'hello world', '', '3'],
    ['indexOf', 'hello world', '', '99'],
    ['indexOf', 'hello world', 'world', ''],
    ['indexOf', 'hello world', 'worlds', ''],
    ['indexOf', 'hello', 'hello!', ''],
    ['indexOf', 'x\u263ay\u263a', '\u263a', '2'],
    ['indexOf', 'caf\u00e9', '\u00e9', ''],
    ['lastIndexOf', 'hello world', 'o', ''],
    ['lastIndexOf', 'hello world', 'o', '5'],
    ['lastIndexOf', 'hello world', 'o', '3'],
    ['lastIndexOf', 'hello world', 'o', '-3'],
    ['lastIndexOf', 'hello world', 'o', 'NaN'],
    ['lastIndexOf', 'hello world', 'h', '0'],
    ['lastIndexOf', 'hello world', '', ''],
    ['lastIndexOf', 'hello world', '', '4'],
    ['lastIndexOf', 'aaa', 'aa', ''],
    ['charAt', 'abc', '', ''],
    ['charAt', 'abc', '2', ''],
    ['charAt', 'abc', '3', ''],
    ['charAt', 'abc', '-1', ''],
    ['charAt', 'abc', '1.7', ''],
    ['charAt', 'abc', 'NaN', ''],
    ['charAt', 'a\u263a', '1', ''],
    ['charCodeAt', 'abc', '', ''],
    ['charCodeAt', 'abc', '1', ''],
    ['charCodeAt', 'abc', '3', ''],
    ['charCodeAt', 'abc', '-1', ''],
    ['charCodeAt', 'abc', 'NaN', ''],
    ['charCodeAt', 'a\u263a', '1', ''],
    ['substring', 'hello', '1', '3'],
    ['substring', 'hello', '3', '1'],
    ['substring', 'hello', '-2', '2'],
    ['substring', 'hello', '2', ''],
    ['substring', 'hello', 'NaN', '2'],
    ['substring', 'hello', '1', '100'],
    ['substring', 'hello', '1.5', '3.9'],
    ['substring', 'hello', 'Infinity', '-Infinity'],
    ['substr', 'hello', '1', '3'],
    ['substr', 'hello', '-3', '2'],
    ['substr', 'hello', '-30', '2'],
    ['substr', 'hello', '2', ''],
    ['substr', 'hello', '1', '-1'],
    ['substr', 'hello', '1', '100'],
    ['substr', 'hello', 'NaN', 'NaN'],
    ['slice', 'hello', '1', '3'],
    ['slice', 'hello', '-3', '-1'],
    ['slice', 'hello', '3', '1'],
    ['slice', 'hello', '-30', '2'],
    ['slice', 'hello', '2', ''],
    ['slice', 'hello', '', ''],
    ['slice', 'hello', 'NaN', '2'],
    ['slice', 'hello', '1', 'Infinity'],
    ['fromCharCode', '', '', ''],
    ['fromCharCode', '72,105', '', ''],
    ['fromCharCode', '65,65602', '', ''],
    ['fromCharCode', '9786', '', ''],
    ['fromCharCode', '233,9786,-1', '', ''],
    ['split', 'a,b,c', ',', ''],
    ['split', 'a,b,', ',', ''],
    ['split', ',', ',', ''],
    ['split', 'abc', '', ''],
    ['split', 'abc', '', '2'],
    ['split', 'a,b,c', ',', '0'],
    ['split', 'a,b,c', ',', '2'],
    ['split', 'a,b,c', ',', '3000000000'],
    ['split', 'a--b--c', '--', ''],
    ['split', '', ',', ''],
    ['split', 'abc', 'abcd', ''],
    ['split', 'caf\u00e9\u263acaf\u00e9', '\u263a', ''],
    ['toLowerCase', 'Hello W\u00d6RLD \u00c0\u00c9 \u0391\u0392', '', ''],
    ['toUpperCase', 'Hello w\u00f6rld \u00e0\u00e9 \u03b1\u03b2', '', ''],
    ['toUpperCase', '', '', ''],
    ['localeCompare', 'abc', 'abd', ''],
    ['localeCompare', 'abc', 'abc', ''],
    ['localeCompare', 'b', 'a', ''],
    ['localeCompare', 'ab', 'abc', ''],
    ['concat', 'a', 'b', 'c'],
    ['concat', 'a', '', ''],
    ['replace', 'a-b-c', '-', '+'],
    ['replace', 'abc', 'x', '+'],
    ['replace', 'abc', 'abc', ''],
    ['replace', 'a.c', '.', '!'],
    ['match', 'a.c abc', 'b', ''],
    ['match', 'abc', 'x', ''],
    ['search', 'a.c', '.', ''],
    ['search', 'xyz', 'z', ''],
];

const lines = ['// Generated by make_string_table.js from Node.js ' + process.version + '; do not edit.'];
for (const [op, s, a, b] of cases)
    lines.push(`{ ${quote(op)}, ${cString(s)}, ${cString(a)}, ${cString(b)}, ${quote(run(op, s, a, b))} },`);
process.stdout.write(lines.join('\n') + '\n');
