#!/usr/bin/env node
// Writes URLVariablesTable.inc (URL-encoded texts decoded by Node's querystring) and
// URLVariablesEscapes.inc (texts whose escapes Node's querystring.unescape turns back into them),
// the references the URL variables codec is checked against. Every text here has "=" in each
// piece (Node keeps a piece without one as a name with an empty value; the codec refuses it).
//     node make_urlvariables_table.js      (writes both files beside itself)
'use strict';
const fs = require('fs');
const path = require('path');
const querystring = require('querystring');
const lines = [];
const escapes = [];

const texts = [
    'a=1',
    'a=1&b=2',
    'a=1&a=2&a=3',
    'x=%41+b%20c',
    '=v',
    'k=a=b',
    'name=caf%C3%A9',
    'q=%E2%82%AC%20100',
    'plus=1%2B1+%3D+2',
    'odd=%zz&pct=%',
    'empty=&b=',
    'mixed=%4a%4A',
    'sym=%21%23%24%26%27%28%29',
];

// A C++ string literal of UTF-8 bytes.
function literal(text) {
    let out = '"';
    for (const byte of Buffer.from(text, 'utf8')) {
        if (byte >= 0x20 && byte < 0x7f && byte !== 0x22 && byte !== 0x5c && byte !== 0x3f)
            out += String.fromCharCode(byte);
        else
            out += '\\x' + byte.toString(16).padStart(2, '0') + '""';
    }
    return out + '"';
}

// The escaped form of each value: every byte but ASCII letters and digits as %XX.
function escapeAll(text) {
    let out = '';
    for (const byte of Buffer.from(text, 'utf8')) {
        const c = String.fromCharCode(byte);
        out += /[A-Za-z0-9]/.test(c) ? c : '%' + byte.toString(16).toUpperCase().padStart(2, '0');
    }
    return out;
}

const header = '// Written by make_urlvariables_table.js from Node.js ' + process.version + '\'s querystring.';
lines.push(header, '// { text, { name, value }... } in the order of the pieces.');
for (const text of texts) {
    const pairs = [];
    for (const piece of text.split('&')) {
        const parsed = querystring.parse(piece);
        for (const name of Object.keys(parsed))
            pairs.push([name, parsed[name]]);
    }
    const cells = pairs.map(([n, v]) => '{ ' + literal(n) + ', ' + literal(v) + ' }').join(', ');
    lines.push('{ ' + literal(text) + ', { ' + cells + ' } },');
}
escapes.push(header, '// { text, escaped }: each byte that is no letter or digit escaped.');
for (const text of ['a b', 'caf\u00e9', '1+1=2', '-_.!~*\'()', 'A-z_09']) {
    // Node's escape leaves -_.!~*'() plain; unescaping Node's form gives the text back, which
    // ties the two escapes to the same bytes.
    if (querystring.unescape(escapeAll(text)) !== text)
        throw new Error('escape round trip failed for ' + text);
    escapes.push('{ ' + literal(text) + ', ' + literal(escapeAll(text)) + ' },');
}
fs.writeFileSync(path.join(__dirname, 'URLVariablesTable.inc'), lines.join('\n') + '\n');
fs.writeFileSync(path.join(__dirname, 'URLVariablesEscapes.inc'), escapes.join('\n') + '\n');
