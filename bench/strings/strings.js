// The String benchmark's work in JavaScript: node --jitless strings.js prints the
// nanoseconds of one split of the 1 MB text by "," and of one count of "lazy" by indexOf
// (the fastest of several runs), and the two results.
'use strict';

const sentence = 'The quick brown fox 123-4567 jumps over the lazy dog, mail alice@example.com today; ';
let text = '';
while (text.length < (1 << 20)) text += sentence;
text = text.slice(0, 1 << 20);

function countIndexOf(s, word) {
    let count = 0;
    for (let i = s.indexOf(word); i >= 0; i = s.indexOf(word, i + 1)) count++;
    return count;
}

function fastest(work) {
    let best = Infinity;
    let result;
    for (let run = 0; run < 5; run++) {
        const start = process.hrtime.bigint();
        result = work();
        best = Math.min(best, Number(process.hrtime.bigint() - start));
    }
    return [best, result];
}

const [splitNs, pieces] = fastest(() => text.split(',').length);
const [indexNs, found] = fastest(() => countIndexOf(text, 'lazy'));
console.log(`${splitNs} ${indexNs} ${pieces} ${found}`);
