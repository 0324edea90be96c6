// Depends on DependentMiddle at load time, and through it on DependentBase; its own class
// names none of theirs, so it is read before they are loaded.
package glimt.tests.top {
    public class Top {
    }
}
