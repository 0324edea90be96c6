// Prints the time-zone cases of VMPITest.cpp and PlatformTimeTest.cpp from Node's
// own time-zone handling: for each zone and moment, the full offset from UTC, the
// standard offset (the smaller of January's and July's) and whether daylight
// saving is in force. Run: node time_zone_table.js
const { execFileSync } = require('child_process');
const zones = ['America/New_York', 'Europe/Berlin', 'Australia/Lord_Howe', 'Asia/Kolkata', 'UTC'];
const moments = [Date.UTC(2021, 0, 15, 12), Date.UTC(2021, 6, 15, 12), Date.UTC(1999, 11, 31, 23, 59, 59)];
const lines = [];
for (const zone of zones) {
    const script = `
        const moments = ${JSON.stringify(moments)};
        const offset = (t) => -new Date(t).getTimezoneOffset() * 60000;
        for (const t of moments) {
            const year = new Date(t).getUTCFullYear();
            const standard = Math.min(offset(Date.UTC(year, 0, 1)), offset(Date.UTC(year, 6, 1)));
            console.log([t, offset(t), standard, offset(t) !== standard].join(' '));
        }`;
    const out = execFileSync(process.execPath, ['-e', script], { env: { TZ: zone } }).toString().trim().split('\n');
    for (const line of out) {
        const [t, full, standard, dst] = line.split(' ');
        lines.push(`    { "${zone}", ${t}, ${full}, ${standard}, ${dst} },`);
    }
}
console.log(lines.join('\n'));
