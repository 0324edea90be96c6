// The create menu as the shelf's tests stand it in: a clip whose timeline places the shelf
// page's symbols on its frame 3 and sets them as its fields.
package lab.test {
    import glimt.display.MovieClip;

    public dynamic class ShelfMenu extends MovieClip {
        public function ShelfMenu() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }
}
