#!/usr/bin/env node
// Writes HostNamesTable.inc: host names and their ASCII form by Node's punycode.toASCII, the
// reference the host-name conversion is checked against. Every name here is one the conversion
// accepts and whose labels its small character tables leave as they are (no capital A, no
// no-break space, no combining marks, no loose Hangul jamo), so the two must agree byte for byte.
//     node make_host_names_table.js      (writes the file beside itself)
'use strict';
const fs = require('fs');
const path = require('path');
const punycode = require('punycode');

const names = [
    'example.com',
    'EXAMPLE.Com',
    'b\u00fccher.example',
    'm\u00fcnchen.de',
    'M\u00fcnchen.DE',
    '\u00e9t\u00e9',
    'caf\u00e9.fr',
    'a\u3002b\uff0ec\uff61d',
    '\u4f8b\u3048.\u30c6\u30b9\u30c8',
    '\u0645\u062b\u0627\u0644.\u0625\u062e\u062a\u0628\u0627\u0631',
    '\u043f\u0440\u0438\u043c\u0435\u0440.\u0438\u0441\u043f\u044b\u0442\u0430\u043d\u0438\u0435',
    '\ud55c\uad6d\uc5b4.kr',
    '\u0928\u092e\u0938\u094d\u0924\u0947',
    '\u2603.net',
    '\ud83d\ude00.example',
    'ma\u00f1ana.com',
    '\u00fc',
    'www.\u00e4\u00f6\u00fc\u00df.de',
    'x\u00fcx-y.org',
    '\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac.gr',
    'a..b',
    'trailing\u00e9.',
    '\u05d0\u05d1\u05d2',
    'ab--c\u00e9',
];

function cppLiteral(text) {
    let out = 'u"';
    for (const ch of text) {
        const c = ch.codePointAt(0);
        if (c < 0x80 && ch !== '"' && ch !== '\\')
            out += ch;
        else if (c <= 0xffff)
            out += '\\u' + c.toString(16).padStart(4, '0');
        else
            out += '\\U' + c.toString(16).padStart(8, '0');
    }
    return out + '"';
}

const lines = [
    `// Written by make_host_names_table.js from Node.js ${process.version}'s punycode.toASCII.`,
    '// { name, ASCII form }',
];
for (const name of names)
    lines.push(`{ ${cppLiteral(name)}, "${punycode.toASCII(name)}" },`);
fs.writeFileSync(path.join(__dirname, 'HostNamesTable.inc'), lines.join('\n') + '\n');
