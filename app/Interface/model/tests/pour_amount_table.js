#!/usr/bin/env node
// Prints the rows of the pour tables in PourAmountTests.cpp, computed with the script language's
// own Math.round and number-to-text conversion (Node.js).
//
// Usage: node pour_amount_table.js

function precise(x) {
    if (x >= 0 && x < 100) return x / 10;
    if (x >= 100 && x < 150) return Math.round(x / 5) - 10;
    if (x >= 150 && x < 190) return Math.round(x * 0.5) - 55;
    return x - 150;
}

function slider(raise, height) {
    return Math.round(Math.max(raise, 0) / (0.8 * height) * 250);
}

// Raw slider values across every seam and beyond both ends.
const raws = [-20, -1, 0, 1, 55, 99, 100, 102, 103, 149, 150, 151, 160, 189, 190, 250, 400];
console.log('// raw slider value, amount');
for (const x of raws) console.log(`{ ${x}, ${precise(x)} },`);

// Finger heights over a vessel 120 high: the level 15 below its origin gives 0, four fifths of
// the height above it gives 250.
console.log('// vessel y, finger y, vessel height, slider value, amount');
const fingers = [[400, 415, 120], [400, 500, 120], [400, 319, 120], [400, 319.5, 120], [400, 319.6, 120],
    [400, 319, 100], [400, 319, 60], [400, 300, 80], [400, 250, 120], [400, 404, 120]];
for (const [vy, fy, h] of fingers) {
    const raise = (vy + 15) - fy;
    const s = slider(raise, h);
    console.log(`{ ${vy}, ${fy}, ${h}, ${s}, ${precise(s)} },`);
}

// The reading by state: state, amount, height, capacity, watch glass, density, molar mass.
function reading(state, F, H, K, watch, rho, m) {
    const full = 0.8 * H;
    if (state === 0) {
        const g = F <= 0 ? 0.1 : F;
        return [g, '"g"', false, 0, g, F, false];
    }
    if (state === 2 || state === 3 || state === 4) {
        let v = watch ? 0.5 : F;
        if (v <= 0) v = 0.1;
        const mass = v * rho;
        return [v, '"mL"', true, Math.round(mass / m * 10) / 10, mass, full * (v / K), !watch];
    }
    let g = watch ? rho * 0.5 : F;
    if (g <= 0) g = 0.1;
    return [g, '"g"', true, Math.round(g / m * 10) / 10, g, full * ((g / rho) / K), true];
}
const readings = [
    [0, 12, 120, 250, false, 1, 18], [0, 0, 120, 250, false, 1, 18], [0, -3, 120, 250, false, 1, 18],
    [1, 20, 120, 250, false, 2.16, 58.5], [1, 0, 120, 250, false, 2.16, 58.5], [1, 20, 60, 25, true, 2.16, 58.5],
    [2, 36.5, 120, 250, false, 1.19, 36.5], [2, 0, 120, 250, false, 1.19, 36.5], [2, 36.5, 60, 25, true, 1.19, 36.5],
    [3, 5, 120, 100, false, 0.0013, 32], [4, 40, 120, 250, false, 0.79, 46], [5, 3, 120, 250, false, 1.5, 100],
];
console.log('// state, amount, height, capacity, watch glass, density, molar mass; shown, unit, moles shown, moles, mass, preview height, layout');
for (const r of readings) {
    const [state, F, H, K, watch, rho, m] = r;
    const out = reading(state, F, H, K, watch, rho, m);
    console.log(`{ ${state}, ${F}, ${H}, ${K}, ${watch}, ${rho}, ${m}, ${out.join(', ')} },`);
}

// The addition's amount text: state, amount, density.
const notes = [[1, 3, 2.16], [1, 2.5, 1], [2, 4, 0.8], [2, 10, 1], [2, 1, 3], [3, 7, 0.001], [4, 0.1, 1], [0, 10, 1]];
console.log('// state, amount, density, text');
for (const [state, amount, rho] of notes) {
    let text;
    if (state === 2) text = String(amount / rho) + 'ml';
    else text = String(amount) + 'g';
    console.log(`{ ${state}, ${amount}, ${rho}, "${text}" },`);
}

// The indicator's volume to one decimal.
const volumes = [12.25, 12, 0.04, 0.05, 99.95, 250.123, 0];
console.log('// volume, shown');
for (const v of volumes) console.log(`{ ${v}, ${Math.round(v * 10) / 10} },`);
