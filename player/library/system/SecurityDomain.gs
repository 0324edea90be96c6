package glimt.system {
    // The security domain of the calling code: one object per domain, which only the class
    // itself makes (a script's new is refused with ArgumentError 2012).
    [native(cls="::player::SecurityDomainClass", instance="::player::SecurityDomainObject")]
    public class SecurityDomain {
        public function SecurityDomain();
        public static function get currentDomain():SecurityDomain;
        [answer(null)] public function get domainID():String;
    }
}
