package glimt.security {
    // What a TLS peer's certificate was found to be.
    public final class CertificateStatus {
        public static const TRUSTED:String = "trusted";
        public static const UNKNOWN:String = "unknown";
        public static const INVALID:String = "invalid";
        public static const EXPIRED:String = "expired";
        public static const NOT_YET_VALID:String = "notYetValid";
        public static const PRINCIPAL_MISMATCH:String = "principalMismatch";
        public static const UNTRUSTED_SIGNERS:String = "untrustedSigners";
        public static const REVOKED:String = "revoked";
        public static const INVALID_CHAIN:String = "invalidChain";
    }

    // Which signers' identities a signature check accepts.
    public final class ReferencesValidationSetting {
        public static const VALID_IDENTITY:String = "validIdentity";
        public static const VALID_OR_UNKNOWN_IDENTITY:String = "validOrUnknownIdentity";
        public static const NEVER:String = "never";
    }

    // Whether a signature check asks whether a certificate was revoked. The name and the value of
    // REQUIRED_IF_AVAILABLE differ.
    public final class RevocationCheckSettings {
        public static const NEVER:String = "never";
        public static const BEST_EFFORT:String = "bestEffort";
        public static const REQUIRED_IF_AVAILABLE:String = "requiredIfInfoAvailable";
        public static const ALWAYS_REQUIRED:String = "alwaysRequired";
    }

    // What a signer is trusted for.
    public final class SignerTrustSettings {
        public static const SIGNING:String = "signing";
        public static const CODE_SIGNING:String = "codeSigning";
        public static const PLAYLIST_SIGNING:String = "playlistSigning";
    }

    // The outcome of a signature check.
    public final class SignatureStatus {
        public static const VALID:String = "valid";
        public static const INVALID:String = "invalid";
        public static const UNKNOWN:String = "unknown";
    }

    // A TLS peer's certificate, as a secure socket would hand it out. This platform's
    // certificate layer supplies none: every getter answers null (version 0).
    public class X509Certificate {
        // No socket hands out a certificate here, and one a script makes has no record.
        [answer(0)] public function get version():uint;
        [answer(null)] public function get serialNumber():String;
        [answer(null)] public function get signatureAlgorithmOID():String;
        [answer(null)] public function get signatureAlgorithmParams():Object;
        [answer(null)] public function get issuer():X500DistinguishedName;
        [answer(null)] public function get validNotBefore():Date;
        [answer(null)] public function get validNotAfter():Date;
        [answer(null)] public function get subject():X500DistinguishedName;
        [answer(null)] public function get subjectPublicKeyAlgorithmOID():String;
        [answer(null)] public function get subjectPublicKey():String;
        [answer(null)] public function get issuerUniqueID():String;
        [answer(null)] public function get subjectUniqueID():String;
        [answer(null)] public function get encoded():Object;
    }

    // The names of a certificate's subject or issuer; like the certificate, null here.
    public class X500DistinguishedName {
        [answer(null)] public function get commonName():String;
        [answer(null)] public function get organizationName():String;
        [answer(null)] public function get organizationalUnitName():String;
        [answer(null)] public function get localityName():String;
        [answer(null)] public function get stateOrProvinceName():String;
        [answer(null)] public function get countryName():String;
        // The name's text is the platform layer's as well: null, like each of its parts.
        [answer(null)] public function toString():String;
    }
}
