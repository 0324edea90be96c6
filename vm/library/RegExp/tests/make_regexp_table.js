// Writes RegExpNodeTable.inc: what Node.js answers for RegExp exec, test, match, replace,
// search and split over patterns whose meaning this system's dialect shares. Each row is
// { operation, pattern, flags, subject, argument, expected }, the result written the way
// RegExpNodeTableTests.cpp writes its own (see show below).
//   node make_regexp_table.js > RegExpNodeTable.inc
'use strict';

// A string as the test prints it: printable ASCII as is, other units as \uXXXX.
function quote(text) {
    let out = '"';
    for (let i = 0; i < text.length; i++) {
        const c = text.charCodeAt(i);
        if (c === 0x22 || c === 0x5c) out += '\\' + text[i];
        else if (c >= 0x20 && c < 0x7f) out += text[i];
        else out += '\\u' + c.toString(16).padStart(4, '0');
    }
    return out + '"';
}

function show(value) {
    if (value === null) return 'null';
    if (value === undefined) return 'undefined';
    if (typeof value === 'string') return quote(value);
    if (typeof value === 'number' || typeof value === 'boolean') return String(value);
    if (Array.isArray(value)) {
        let out = '[' + value.map(show).join(',') + ']';
        if (value.index !== undefined) out += '@' + value.index;
        return out;
    }
    throw new Error('cannot show ' + value);
}

// The replacement function of replaceFn: every argument joined, in angle brackets.
function joined(...args) {
    return '<' + args.join('|') + '>';
}

function run(op, pattern, flags, subject, argument) {
    const re = new RegExp(pattern, flags);
    switch (op) {
    case 'exec': {
        const results = [];
        for (let i = 0; i < 6; i++) {
            const r = re.exec(subject);
            results.push(show(r) + ' ' + re.lastIndex);
            if (r === null || !re.global) break;
        }
        return results.join(' ; ');
    }
    case 'test': {
        const results = [];
        for (let i = 0; i < 6; i++) {
            const r = re.test(subject);
            results.push(r + ' ' + re.lastIndex);
            if (!r || !re.global) break;
        }
        return results.join(' ; ');
    }
    case 'match': return show(subject.match(re));
    case 'replace': return show(subject.replace(re, argument));
    case 'replaceFn': return show(subject.replace(re, joined));
    case 'search': return show(subject.search(re));
    case 'split': return show(argument === '' ? subject.split(re) : subject.split(re, Number(argument)));
    }
    throw new Error(op);
}

const cases = [
    ['exec', 'b', '', 'abc', ''],
    ['exec', 'b', 'g', 'abcb', ''],
    ['exec', 'x', 'g', 'abc', ''],
    ['exec', '(a)(x)?(c)?', '', 'zac', ''],
    ['exec', '(\\d+)-(\\d+)', '', 'tel 12-345 and 6-7', ''],
    ['exec', '(\\d+)', 'g', 'a1b22c333', ''],
    ['exec', '^\\w+$', 'm', 'one\ntwo', ''],
    ['exec', '^two', '', 'one\ntwo', ''],
    ['exec', '^two', 'm', 'one\ntwo', ''],
    ['exec', 'ABC', 'i', 'xxabcxx', ''],
    ['exec', '\u00e9+', 'g', 'caf\u00e9\u00e9 \u00e9', ''],
    ['exec', '\u4e2d(\u6587)', '', 'x\u4e2d\u6587y', ''],
    ['exec', 'a|b', 'g', 'cab', ''],
    ['exec', '', '', 'abc', ''],
    ['exec', '(a+)+b', '', 'aaab', ''],
    ['exec', '(?:x|(y))z', '', 'xz', ''],
    ['exec', '\\bfoo\\b', 'g', 'foo food foo', ''],
    ['exec', '[^a-c]+', '', 'abcdefabc', ''],
    ['exec', 'a{2,3}', 'g', 'aaaaaaa', ''],
    ['exec', '(\\w)\\1', '', 'abccd', ''],
    ['exec', 'a.c', '', 'a\nc abc', ''],
    ['test', 'x', 'g', 'xx', ''],
    ['test', 'x', '', 'abc', ''],
    ['test', '^$', '', '', ''],
    ['match', 'a', 'g', 'banana', ''],
    ['match', 'an', '', 'banana', ''],
    ['match', '\\d+', 'g', '1 22 333', ''],
    ['match', '(\\w)(\\d)?', '', '-a', ''],
    ['match', '[\u00e0-\u00ff]', 'g', 'voil\u00e0 \u00e7a', ''],
    ['replace', '(\\d)', 'g', 'a1b2', '[$1]'],
    ['replace', 'b', '', 'abc', '$$'],
    ['replace', 'b', '', 'abc', '[$&]'],
    ['replace', 'b', '', 'abc', '[$`]'],
    ['replace', 'b', '', 'abc', "[$']"],
    ['replace', 'b', 'g', 'abcbd', "($`|$&|$')"],
    ['replace', '(a)(b)?', '', 'ac', '[$2]'],
    ['replace', '(a)', '', 'abc', '$0'],
    ['replace', '(a)', '', 'abc', '$9'],
    ['replace', '(a)', '', 'abc', '$'],
    ['replace', '(a)', '', 'abc', '$x'],
    ['replace', '(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)', '', 'abcdefghijk', '$11-$10-$1'],
    ['replace', '(a)', '', 'abc', '$12'],
    ['replace', 'o', 'g', 'foo boo', '0'],
    ['replace', 'x', 'g', 'abc', 'y'],
    ['replace', '\\s+', 'g', ' a  b   c ', '_'],
    ['replace', '(\\w+)\\s(\\w+)', '', 'John Smith', '$2, $1'],
    ['replace', '\u00e9', 'g', 'caf\u00e9 \u00e9t\u00e9', 'e'],
    ['replace', 'a', 'i', 'AaA', 'b'],
    ['replaceFn', '(\\d)(x)?', 'g', 'a1b2', ''],
    ['replaceFn', 'b', '', 'abc', ''],
    ['replaceFn', 'q', 'g', 'abc', ''],
    ['search', 'c', '', 'abc', ''],
    ['search', 'x', '', 'abc', ''],
    ['search', '\u00e9', '', 'caf\u00e9', ''],
    ['search', 'b', 'g', 'abcb', ''],
    ['split', 'X', '', 'aXbXc', ''],
    ['split', '', '', 'abc', ''],
    ['split', ',', '', 'a,b,', ''],
    ['split', ',', '', ',a', ''],
    ['split', '(,)', '', 'a,b', ''],
    ['split', '(-)(x)?', '', 'a-b', ''],
    ['split', '\\s*;\\s*', '', 'a ; b;c ;  d', ''],
    ['split', 'X', '', 'aXbXc', '2'],
    ['split', '(X)', '', 'aXbXc', '2'],
    ['split', 'X', '', 'aXbXc', '0'],
    ['split', '\u00e9', '', 'a\u00e9b\u00e9', ''],
    ['split', 'X', '', 'abc', ''],
];

const lines = ['// Generated by make_regexp_table.js from Node.js ' + process.version + '; do not edit.'];
for (const [op, pattern, flags, subject, argument] of cases) {
    const expected = run(op, pattern, flags, subject, argument);
    lines.push(`{ ${quote(op)}, ${quote(pattern)}, ${quote(flags)}, ${quote(subject)}, ${quote(argument)}, ${quote(expected)} },`);
}
process.stdout.write(lines.join('\n') + '\n');
