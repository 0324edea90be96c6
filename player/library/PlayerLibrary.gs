// The player library: the classes the player dispatches events into and the errors it throws.
// Methods whose behaviour is not built yet raise Error 1001 naming themselves.
// Each area's declarations are in its own folder, included here in class order; an area's
// classes are made by its own function, called from the script initializer in the same order.
script include "events/Events.gs";
script include "display/Display.gs";
script include "utils/Timer.gs";
script include "geom/Geom.gs";
script include "bitmap/BitmapData.gs";
script include "system/System.gs";
script include "errors/Errors.gs";
script include "app/App.gs";
script include "workers/Workers.gs";
script include "loader/Loader.gs";
script include "graphics/Graphics.gs";
script include "input/Input.gs";
script include "net/URLRequest.gs";
script include "natives/Natives.gs";
script include "geom/Transform.gs";
script include "bitmap/Bitmap.gs";
script include "filters/Filters.gs";
script include "geom/Matrix3D.gs";
script include "system/Security.gs";
script include "ui/Multitouch.gs";
script include "text/StaticText.gs";
script include "text/TextFormat.gs";
script include "text/StyleSheet.gs";
script include "text/TextRenderer.gs";
script include "text/Font.gs";
script include "text/TextSnapshot.gs";
script include "text/TextField.gs";
script include "text/TextValues.gs";
script include "events/TouchEvents.gs";
script include "extensions/Extensions.gs";
script include "gameinput/GameInput.gs";
script include "video/StageVideo.gs";
script include "display/Timeline.gs";
script include "media/Media.gs";
script include "display/Screen.gs";
script include "display/LegacyMovie.gs";
script include "display/Shader.gs";
script include "ui/Mouse.gs";
script include "events/LoadEvents.gs";
script include "system/SecurityDomain.gs";
script include "desktop/Desktop.gs";
script include "events/ServiceEvents.gs";
script include "media/Sound.gs";
script include "media/CameraRoll.gs";
script include "net/SharedObject.gs";
script include "net/URLStream.gs";
script include "net/Socket.gs";
script include "net/ServerSocket.gs";
script include "net/NetworkInfo.gs";
script include "net/DatagramSocket.gs";
script include "net/XMLSocket.gs";
script include "net/LocalConnection.gs";
script include "net/Responder.gs";
script include "net/NetStream.gs";
script include "net/NetMonitor.gs";
script include "net/NetGroup.gs";
script include "net/NetStatistics.gs";
script include "net/Certificates.gs";
script include "media/Camera.gs";
script include "media/Microphone.gs";
script include "video/Video.gs";
script include "filesystem/File.gs";
script include "filesystem/FileStream.gs";
script include "globalization/Globalization.gs";
script include "profiler/Telemetry.gs";
script include "profiler/Sampler.gs";
script include "data/Data.gs";
script include "data/SQL.gs";
script include "data/EncryptedLocalStore.gs";
script include "text/StageText.gs";
script include "textengine/TextEngine.gs";
script include "display3D/Display3D.gs";
script include "desktop/Clipboard.gs";
script include "desktop/NativeDrag.gs";
script include "desktop/RemoteNotifierOptions.gs";
script include "utils/Describe.gs";
script include "system/Enumerations.gs";
script include "ui/Keyboard.gs";
script include "sensors/Sensors.gs";
script include "menus/NativeMenu.gs";
script include "system/SmallValues.gs";
script include "system/XMLDocument.gs";
script include "accessibility/Accessibility.gs";
script include "utils/CustomActions.gs";
script include "app/Windows.gs";
script include "external/ExternalInterface.gs";
script include "system/HostCommand.gs";
script include "system/Updates.gs";
script include "desktop/NativeProcess.gs";
script include "desktop/HTMLLoader.gs";
script include "system/SignatureValidator.gs";
script include "system/Automation.gs";
script include "desktop/JSClipboard.gs";

package {
    // Writes its arguments' strings, separated by spaces, as one line of trace output.
    [native("player::libraryTrace")]
    public native function trace(...rest):void;
}

package glimt.utils {
    // Milliseconds of the player's clock.
    [native("player::libraryGetTimer")]
    public native function getTimer():int;
}

script init;
