// How the table generators of the String and RegExp tests write values, the way the C++
// tests write their own: strings quoted with printable ASCII as is and other units as
// \uXXXX, arrays in brackets with the exec index after "@"; and the inputs as C++ literals.
'use strict';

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

// A C++ string literal of the text's UTF-8 bytes, every byte past ASCII an octal escape (a
// hex escape would swallow the digits after it).
function cString(text) {
    let out = '"';
    for (const byte of Buffer.from(text, 'utf8')) {
        if (byte === 0x22 || byte === 0x5c) out += '\\' + String.fromCharCode(byte);
        else if (byte >= 0x20 && byte < 0x7f) out += String.fromCharCode(byte);
        else out += '\\' + byte.toString(8).padStart(3, '0');
    }
    return out + '"';
}

module.exports = { quote, show, cString };
