// The constant classes of the system, media, desktop and HTML packages: names the natives
// compare their string arguments with, and the status numbers of the HTML capabilities.

package glimt.system {
    // How a loaded image is decoded: when first drawn, or as soon as it is loaded.
    public final class ImageDecodingPolicy {
        public static const ON_DEMAND:String = "onDemand";
        public static const ON_LOAD:String = "onLoad";
    }
}

package glimt.system {
    // What an application installer does.
    public final class ApplicationInstallerMode {
        public static const INSTALL_ONLY:String = "install_only";
        public static const SHORTCUTS_ONLY:String = "shortcuts_only";
        public static const INSTALL_WITH_SHORTCUTS:String = "install_with_shortcuts";
    }
}

package glimt.system {
    // The privileges a security domain may hold.
    public final class SecurityPrivilege {
        public static const FILE:* = "file";
        public static const FILE_READ:* = "fileRead";
        public static const FILE_WRITE:* = "fileWrite";
        public static const FILE_APPSTORE:* = "fileAppstore";
        public static const FILE_PATHACCESS:* = "filePathAccess";
        public static const FILE_TEMP:* = "fileTemp";
        public static const FILE_WRITE_RESOURCE:* = "fileWriteResource";
        public static const HTTP_ALL:* = "httpAll";
        public static const HTML:* = "html";
        public static const WINDOW:* = "window";
        public static const SCREEN:* = "screen";
    }
}

package glimt.system {
    // The panels of the settings manager.
    public final class SecurityPanel {
        public static const DEFAULT:String = "default";
        public static const PRIVACY:String = "privacy";
        public static const LOCAL_STORAGE:String = "localStorage";
        public static const MICROPHONE:String = "microphone";
        public static const CAMERA:String = "camera";
        public static const DISPLAY:String = "display";
        public static const SETTINGS_MANAGER:String = "settingsManager";
    }
}

package glimt.system {
    // What the device's touch screen is touched with.
    public final class TouchscreenType {
        public static const FINGER:String = "finger";
        public static const STYLUS:String = "stylus";
        public static const NONE:String = "none";
    }
}

package glimt.system {
    // The conversion modes of an input method.
    public final class IMEConversionMode {
        public static const ALPHANUMERIC_FULL:String = "ALPHANUMERIC_FULL";
        public static const ALPHANUMERIC_HALF:String = "ALPHANUMERIC_HALF";
        public static const CHINESE:String = "CHINESE";
        public static const JAPANESE_HIRAGANA:String = "JAPANESE_HIRAGANA";
        public static const JAPANESE_KATAKANA_FULL:String = "JAPANESE_KATAKANA_FULL";
        public static const JAPANESE_KATAKANA_HALF:String = "JAPANESE_KATAKANA_HALF";
        public static const KOREAN:String = "KOREAN";
        public static const UNKNOWN:String = "UNKNOWN";
    }
}

package glimt.media {
    // Compressed audio formats a device may decode.
    public final class AudioDecoder {
        public static const DOLBY_DIGITAL:String = "DolbyDigital";
        public static const DOLBY_DIGITAL_PLUS:String = "DolbyDigitalPlus";
        public static const DTS:String = "DTS";
        public static const DTS_EXPRESS:String = "DTSExpress";
        public static const DTS_HD_HIGH_RESOLUTION_AUDIO:String = "DTSHDHighResolutionAudio";
        public static const DTS_HD_MASTER_AUDIO:String = "DTSHDMasterAudio";
    }
}

package glimt.media {
    // How the device plays sound: beside other applications, as media, or as a call.
    public final class AudioPlaybackMode {
        public static const AMBIENT:String = "ambient";
        public static const MEDIA:String = "media";
        public static const VOICE:String = "voice";
    }
}

package glimt.media {
    // Which side of the device a camera faces.
    public final class CameraPosition {
        public static const FRONT:String = "front";
        public static const BACK:String = "back";
        public static const UNKNOWN:String = "unknown";
    }
}

package glimt.media {
    // The levels of H.264 video.
    public final class H264Level {
        public static const LEVEL_1:String = "1";
        public static const LEVEL_1B:String = "1b";
        public static const LEVEL_1_1:String = "1.1";
        public static const LEVEL_1_2:String = "1.2";
        public static const LEVEL_1_3:String = "1.3";
        public static const LEVEL_2:String = "2";
        public static const LEVEL_2_1:String = "2.1";
        public static const LEVEL_2_2:String = "2.2";
        public static const LEVEL_3:String = "3";
        public static const LEVEL_3_1:String = "3.1";
        public static const LEVEL_3_2:String = "3.2";
        public static const LEVEL_4:String = "4";
        public static const LEVEL_4_1:String = "4.1";
        public static const LEVEL_4_2:String = "4.2";
        public static const LEVEL_5:String = "5";
        public static const LEVEL_5_1:String = "5.1";
    }
}

package glimt.media {
    // The profiles of H.264 video.
    public final class H264Profile {
        public static const BASELINE:String = "baseline";
        public static const MAIN:String = "main";
    }
}

package glimt.media {
    // The echo-cancelling modes of a microphone.
    public final class MicrophoneEnhancedMode {
        public static const FULL_DUPLEX:String = "fullDuplex";
        public static const HALF_DUPLEX:String = "halfDuplex";
        public static const HEADSET:String = "headset";
        public static const SPEAKER_MUTE:String = "speakerMute";
        public static const OFF:String = "off";
    }
}

package glimt.media {
    // Whether stage video can be used.
    public final class StageVideoAvailability {
        public static const AVAILABLE:String = "available";
        public static const UNAVAILABLE:String = "unavailable";
    }
}

package glimt.media {
    // Why stage video is or is not available.
    public final class StageVideoAvailabilityReason {
        public static const NO_ERROR:String = "noError";
        public static const WMODE_INCOMPATIBLE:String = "wModeIncompatible";
        public static const USER_DISABLED:String = "userDisabled";
        public static const DRIVER_TOO_OLD:String = "driverTooOld";
        public static const UNAVAILABLE:String = "unavailable";
    }
}

package glimt.media {
    // How video is decoded.
    public final class VideoStatus {
        public static const UNAVAILABLE:String = "unavailable";
        public static const SOFTWARE:String = "software";
        public static const ACCELERATED:String = "accelerated";
    }
}

package glimt.media {
    // The codecs of published video.
    public final class VideoCodec {
        public static const H264AVC:String = "H264Avc";
        public static const SORENSON:String = "Sorenson";
        public static const VP6:String = "VP6";
    }
}

package glimt.media {
    // The codecs of published sound.
    public final class SoundCodec {
        public static const NELLYMOSER:String = "NellyMoser";
        public static const SPEEX:String = "Speex";
        public static const PCMA:String = "pcma";
        public static const PCMU:String = "pcmu";
    }
}

package glimt.desktop {
    // Whether the device may sleep while the application runs.
    public final class SystemIdleMode {
        public static const NORMAL:String = "normal";
        public static const KEEP_AWAKE:String = "keepAwake";
    }
}

package glimt.desktop {
    // Why the application was invoked.
    public final class InvokeEventReason {
        public static const LOGIN:String = "login";
        public static const NOTIFICATION:String = "notification";
        public static const OPEN_URL:String = "openUrl";
        public static const STANDARD:String = "standard";
    }
}

package glimt.desktop {
    // How urgent a notification is.
    public final class NotificationType {
        public static const INFORMATIONAL:String = "informational";
        public static const CRITICAL:String = "critical";
    }
}

package glimt.html {
    // Whether HTML content can show movies.
    public final class HTMLZKTCapability {
        public static const STATUS_OK:int = 0;
        public static const ERROR_INSTALLED_PLAYER_NOT_FOUND:int = 3221;
        public static const ERROR_INSTALLED_PLAYER_TOO_OLD:int = 3222;
    }
}

package glimt.html {
    // Whether HTML content can show PDF documents.
    public final class HTMLPDFCapability {
        public static const STATUS_OK:int = 0;
        public static const ERROR_INSTALLED_READER_NOT_FOUND:int = 3201;
        public static const ERROR_INSTALLED_READER_TOO_OLD:int = 3202;
        public static const ERROR_PREFERRED_READER_TOO_OLD:int = 3203;
        public static const ERROR_CANNOT_LOAD_READER:int = 3204;
    }
}
