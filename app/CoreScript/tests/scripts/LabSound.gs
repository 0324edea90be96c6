// The class of the laboratory test movie's sound, the boiling sound the boiling effect plays: it
// counts the times it is made. A block of its own, so that a movie can leave it out.
package {
    import glimt.media.Sound;

    public class mBoil1 extends Sound {
        public static var made:int;
        public function mBoil1() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex mBoil1
            getlex mBoil1
            getproperty made
            increment_i
            setproperty made
            returnvoid
        }
    }
}
