// The same program as Classes.gs.
class Point {
    constructor(x, y) {
        Point.count++;
        this.x = x;
        this.y = y;
        this.tag = "p";
    }
    sum() { return this.x + this.y; }
    get len() { return this.x * this.x + this.y * this.y; }
    set scale(k) { this.x = this.x * k; this.y = this.y * k; }
}
Point.count = 0;

class Point3 extends Point {
    constructor(x, y, z) {
        super(x, y);
        this.z = z;
    }
    sum() { return super.sum() + this.z; }
    baseX() { return this.x; }
    setBaseY(v) { this.y = v; }
}

function main() {
    const p = new Point(3, 4);
    const q = new Point3(1, 2, 3);
    let s = String(p.sum()) + " " + q.sum() + " " + q.baseX();
    q.setBaseY(9);
    s = s + " " + q.y + " " + Point.count + " " + q.tag;
    s = s + " " + (q instanceof Point) + " " + (p instanceof Point3) + " " + (q instanceof Point) + " "
        + (p instanceof Point3 ? p : null) + " " + (p instanceof Point3);
    const f = p.sum.bind(p);
    const r = f();
    s = s + " " + r + " " + p.len;
    p.scale = 2;
    return s + " " + p.sum() + " " + p.x;
}
console.log(String(main()));
