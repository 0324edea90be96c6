// Depends on DependentBase at load time.
package glimt.tests.middle {
    import glimt.tests.base.Base;
    public class Middle extends Base {
    }
}
