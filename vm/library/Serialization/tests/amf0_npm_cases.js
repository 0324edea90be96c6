#!/usr/bin/env node
// Writes Amf0NpmCases.inc: the golden AMF0 byte strings of Amf0PythonCases.inc as npm's "amf"
// package (0.1.0, an AMF0 reader written apart from ours and from the Python encoder) decodes
// them, for Amf0Tests.cpp, which reads the same bytes with the runtime's reader and compares.
//
//     npm install --prefix /tmp/amf-reader amf@0.1.0
//     NODE_PATH=/tmp/amf-reader/node_modules node amf0_npm_cases.js > Amf0NpmCases.inc
//
// Each row: the Python table's name of the case and the value in a plain text form that the test
// builds the same way (see canonical below). The package reads numbers, booleans, strings of up
// to 65,535 bytes, null, undefined, objects, ECMA and strict arrays, dates and typed objects;
// cases with another marker (references, long strings, XML) and cases cut short are left out,
// each named in a comment line. A typed object's alias is not compared: the package keeps it in a
// "__className__" member, the runtime's reader in the class it registered for the alias.
"use strict";

const fs = require("fs");
const path = require("path");
const amf = require("amf");

// "XX", "XX*N" and "XXYY*N" groups, as the Python table writes runs of bytes.
function expandHex(text) {
    const bytes = [];
    for (const token of text.split(/\s+/).filter((t) => t.length > 0)) {
        const [unit, times] = token.split("*");
        const group = [];
        for (let i = 0; i + 1 < unit.length; i += 2)
            group.push(parseInt(unit.substr(i, 2), 16));
        for (let n = 0; n < (times === undefined ? 1 : Number(times)); ++n)
            bytes.push(...group);
    }
    return Buffer.from(bytes);
}

// FNV-1a over the UTF-16 units of a text, as eight hex digits.
function fnv1a(text) {
    let hash = 0x811c9dc5;
    for (let i = 0; i < text.length; ++i) {
        const unit = text.charCodeAt(i);
        for (const octet of [unit & 0xff, unit >> 8]) {
            hash ^= octet;
            hash = Math.imul(hash, 0x01000193) >>> 0;
        }
    }
    return hash.toString(16).padStart(8, "0");
}

// A text with printable ASCII as it is (but for the quote and the backslash) and every other
// UTF-16 unit as \uXXXX; a text of more than 64 units as its length and hash.
function escaped(text) {
    if (text.length > 64)
        return "(" + text.length + ":" + fnv1a(text) + ")";
    let out = "";
    for (let i = 0; i < text.length; ++i) {
        const unit = text.charCodeAt(i);
        if (unit >= 0x20 && unit < 0x7f && unit !== 0x22 && unit !== 0x5c)
            out += text[i];
        else
            out += "\\u" + unit.toString(16).toUpperCase().padStart(4, "0");
    }
    return out;
}

// Indexes first, in their numeric order, then names in code-unit order.
function orderedKeys(object) {
    const keys = Object.keys(object).filter((k) => k !== "__className__");
    const isIndex = (k) => /^(0|[1-9][0-9]*)$/.test(k);
    return keys.sort((a, b) => {
        if (isIndex(a) && isIndex(b))
            return Number(a) - Number(b);
        if (isIndex(a) !== isIndex(b))
            return isIndex(a) ? -1 : 1;
        return a < b ? -1 : a > b ? 1 : 0;
    });
}

function canonical(value) {
    if (value === undefined)
        return "undefined";
    if (value === null)
        return "null";
    if (typeof value === "boolean" || typeof value === "number")
        return String(value);
    if (typeof value === "string")
        return '"' + escaped(value) + '"';
    if (value instanceof Date)
        return "Date(" + value.getTime() + ")";
    const array = Array.isArray(value);
    let out = array ? "[" : "{";
    for (const key of orderedKeys(value))
        out += escaped(key) + ":" + canonical(value[key]) + ",";
    return out + (array ? "]" : "}");
}

function main() {
    const table = fs.readFileSync(path.join(__dirname, "Amf0PythonCases.inc"), "utf8");
    const row = /^\{ "([^"]*)", "([^"]*)", "([^"]*)", (true|false) \},$/;
    const lines = ["// Made by amf0_npm_cases.js with npm's amf 0.1.0; do not edit."];
    for (const line of table.split("\n")) {
        const match = row.exec(line);
        if (!match)
            continue;
        const [, what, hex, , cutShort] = match;
        if (cutShort === "true") {
            lines.push("// " + what + ": cut short, not compared");
            continue;
        }
        const bytes = expandHex(hex);
        let value;
        const info = { offset: 0 };
        try {
            value = amf.read(bytes, info);
        } catch (error) {
            lines.push("// " + what + ": the package cannot read it (" + error.message + ")");
            continue;
        }
        if (info.byteLength !== bytes.length) {
            lines.push("// " + what + ": the package read " + info.byteLength + " of " + bytes.length + " bytes");
            continue;
        }
        const text = canonical(value);
        lines.push('{ "' + what + '", "' + text.replace(/\\/g, "\\\\").replace(/"/g, '\\"') + '" },');
    }
    process.stdout.write(lines.join("\n") + "\n");
}

main();
