#pragma once

#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapFilterObject.h"
#include "api/display/Matrix3DObject.h"
#include "api/display/SecurityClasses.h"
#include "player/library/filesystem/FileObjects.h"
#include "player/library/data/EncryptedLocalStore.h"
#include "player/library/desktop/ClipboardObjects.h"
#include "player/library/data/SQLObjects.h"
#include "player/library/display/ShaderJobObject.h"
#include "player/library/display3D/Context3DObjects.h"
#include "player/library/display3D/Stage3DObject.h"
#include "player/library/filesystem/FileStreamObject.h"
#include "player/library/globalization/GlobalizationObjects.h"
#include "player/library/natives/PackageNatives.h"
#include "player/library/loader/LoaderNatives.h"
#include "player/library/media/CameraObject.h"
#include "player/library/media/CameraRollObjects.h"
#include "player/library/media/CameraUIObjects.h"
#include "player/library/media/MicrophoneObject.h"
#include "player/library/media/SoundObjects.h"
#include "player/library/menus/MenuObjects.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/GroupspecObject.h"
#include "player/library/net/NetGroupObject.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/URLRequestObject.h"
#include "player/library/net/ResponderObject.h"
#include "player/library/net/SecureSocketObject.h"
#include "player/library/net/DatagramSocketObject.h"
#include "player/library/net/NetMonitorObject.h"
#include "player/library/net/ServerSocketObject.h"
#include "player/library/net/SocketObject.h"
#include "player/library/net/XMLSocketObject.h"
#include "player/library/profiler/SampleIterator.h"
#include "player/library/net/URLStreamObject.h"
#include "player/library/sensors/SensorObjects.h"
#include "player/library/system/SandboxBridge.h"
#include "player/library/system/SecurityDomainObject.h"
#include "player/library/system/XMLParserObject.h"
#include "player/library/text/TextObjects.h"
#include "player/library/textengine/TextEngineObjects.h"
#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {
class FunctionObject;
class ScriptObject;
}

// The package-level natives of the player library block.
namespace player {

// Writes the strings of the values, separated by spaces, and a newline to the core's console,
// which hands each line to the player's trace output.
void libraryTrace(pondrak::ScriptObject* global, pondrak::Atom* values, uint32_t count);
// Milliseconds of the player's clock.
int32_t libraryGetTimer(pondrak::ScriptObject* global);
// setInterval and setTimeout: a new SetIntervalTimer over the function, the delay and the
// further arguments, repeating or once; its id. clearInterval and clearTimeout stop the timer
// of an id and free its entry; any other id is ignored.
uint32_t librarySetInterval(pondrak::ScriptObject* global, pondrak::FunctionObject* closure, double delay,
    pondrak::Atom* rest, uint32_t restCount);
uint32_t librarySetTimeout(pondrak::ScriptObject* global, pondrak::FunctionObject* closure, double delay,
    pondrak::Atom* rest, uint32_t restCount);
void libraryClearInterval(pondrak::ScriptObject* global, uint32_t id);
void libraryClearTimeout(pondrak::ScriptObject* global, uint32_t id);

}

namespace pondrak::playerlib {
class ClassMaker;
}

namespace player {

// Makes the worker classes (WorkerState, MessageChannelState, Worker, WorkerDomain,
// MessageChannel) in the player library's script initializer.
void makeWorkerClasses(pondrak::playerlib::ClassMaker& maker);

} // namespace player
