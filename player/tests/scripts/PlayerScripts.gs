// Programs the player's script core runs in its tests.
package glimt.tests {
    // Frames the listeners saw.
    public var frames:int = 0;
    // Stereo frames a "sampleData" listener writes in each event; below 0, one lone float.
    public var sampleFrames:int = 0;
    // The socket of the last "connect" a server socket sent.
    public var acceptedSocket:* = null;
    // What the menu listeners saw, in order: each event's type and current target (a context
    // menu event's type, mouse target and owner). The tests set a fresh Array.
    public var menuLog:* = null;

    // The events the window and application listeners saw, each event itself, in order. The
    // tests set a fresh Array.
    public var eventLog:* = null;

    public function onLoggedEvent(event:*):* asm {
        getlex glimt.tests.eventLog
        getlocal1
        callpropvoid push, 1
        returnvoid
    }
    // The same, then its default is prevented.
    public function onLoggedEventPrevent(event:*):* asm {
        getlex glimt.tests.eventLog
        getlocal1
        callpropvoid push, 1
        getlocal1
        callpropvoid preventDefault, 0
        returnvoid
    }

    // The same, then an Error escapes.
    public function onLoggedEventThrow(event:*):* asm {
        getlex glimt.tests.eventLog
        getlocal1
        callpropvoid push, 1
        findpropstrict Error
        pushstring "logged listener failed"
        constructprop Error, 1
        throw
    }

    public function onMenuEvent(event:*):* asm {
        getlex glimt.tests.menuLog
        getlocal1
        getproperty type
        getlocal1
        getproperty currentTarget
        callpropvoid push, 2
        returnvoid
    }
    // The same, then the event goes no further.
    public function onMenuEventStop(event:*):* asm {
        getlex glimt.tests.menuLog
        getlocal1
        getproperty type
        getlocal1
        getproperty currentTarget
        callpropvoid push, 2
        getlocal1
        callpropvoid stopPropagation, 0
        returnvoid
    }
    // The same, then its default is prevented.
    public function onMenuEventPrevent(event:*):* asm {
        getlex glimt.tests.menuLog
        getlocal1
        getproperty type
        getlocal1
        getproperty currentTarget
        callpropvoid push, 2
        getlocal1
        callpropvoid preventDefault, 0
        returnvoid
    }
    // The same, then an Error escapes.
    public function onMenuEventThrow(event:*):* asm {
        getlex glimt.tests.menuLog
        getlocal1
        getproperty type
        getlocal1
        getproperty currentTarget
        callpropvoid push, 2
        findpropstrict Error
        pushstring "menu listener failed"
        constructprop Error, 1
        throw
    }
    public function onContextMenuEvent(event:*):* asm {
        getlex glimt.tests.menuLog
        getlocal1
        getproperty type
        getlocal1
        getproperty mouseTarget
        getlocal1
        getproperty contextMenuOwner
        callpropvoid push, 3
        returnvoid
    }

    // A "sampleData" listener: sampleFrames frames of (0.5, -0.25), or a lone float.
    public function onSampleData(event:*):* asm {
        getlocal1
        getproperty data
        setlocal2
        getlex glimt.tests.sampleFrames
        pushbyte 0
        ifge frames
        getlocal2
        pushdouble 0.5
        callpropvoid writeFloat, 1
        returnvoid
    frames:
        pushbyte 0
        setlocal3
    loop:
        label
        getlocal3
        getlex glimt.tests.sampleFrames
        ifge done
        getlocal2
        pushdouble 0.5
        callpropvoid writeFloat, 1
        getlocal2
        pushdouble -0.25
        callpropvoid writeFloat, 1
        getlocal3
        increment_i
        setlocal3
        jump loop
    done:
        returnvoid
    }

    // A shader job's "complete": the event's type and the length of the byte array it filled.
    public function onShaderComplete(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        callpropvoid trace, 1
        findpropstrict trace
        getlocal1
        getproperty byteArray
        getproperty length
        callpropvoid trace, 1
        returnvoid
    }

    // Listeners of a Sound's load: the event's type; a progress event's counts; an error
    // event's id.
    public function onSoundEvent(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        callpropvoid trace, 1
        returnvoid
    }

    public function onSoundProgress(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty bytesLoaded
        getlocal1
        getproperty bytesTotal
        callpropvoid trace, 3
        returnvoid
    }

    public function onSoundError(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty errorID
        callpropvoid trace, 2
        returnvoid
    }

    // Never ends: the time limit interrupts it with error 1502.
    public function spin():* asm {
    loop:
        label
        jump loop
    }

    // Catches the timeout's 1502 and goes on: the second timeout is the uncatchable 1503.
    public function catchesTimeout():* asm {
        .catch loop, loopEnd, caught
    loop:
        label
        jump loop
    loopEnd:
        returnvoid
    caught:
        pop
        jump loop
    }

    // Recursion without end.
    public function down(n:*):* asm {
        findpropstrict glimt.tests.down
        getlocal1
        increment
        callproperty glimt.tests.down, 1
        returnvalue
    }

    // Overflows the stack without catching.
    public function overflow():* asm {
        findpropstrict glimt.tests.down
        pushbyte 0
        callproperty glimt.tests.down, 1
        returnvalue
    }

    // Overflows the stack, catches the error, and answers it.
    public function overflowAndRecover():* asm {
        .catch start, end, caught
    start:
        findpropstrict glimt.tests.down
        pushbyte 0
        callproperty glimt.tests.down, 1
        pop
    end:
        pushstring "no overflow"
        returnvalue
    caught:
        returnvalue
    }

    // An enterFrame listener: counts the frame and traces it.
    public function onFrame(event:*):* asm {
        findproperty glimt.tests.frames
        getlex glimt.tests.frames
        increment_i
        setproperty glimt.tests.frames
        findpropstrict trace
        pushstring "frame"
        getlex glimt.tests.frames
        getlocal1
        getproperty type
        callpropvoid trace, 3
        returnvoid
    }

    // A listener of a SQL connection's success events: the type.
    public function onSQLEvent(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        callpropvoid trace, 1
        returnvoid
    }
    // A listener of a SQL connection's row changes: the type, the table and the row id.
    public function onSQLUpdate(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty table
        getlocal1
        getproperty rowID
        callpropvoid trace, 3
        returnvoid
    }
    // A listener of SQL failures: the type, the error's number, operation and detail id.
    public function onSQLError(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty error
        getproperty errorID
        getlocal1
        getproperty error
        getproperty operation
        getlocal1
        getproperty error
        getproperty detailID
        callpropvoid trace, 4
        returnvoid
    }
    // A responder's functions: "result" and the value's text; "status", the error's number and
    // operation.
    public function onResponderResult(value:*):* asm {
        findpropstrict trace
        pushstring "result"
        getlocal1
        callpropvoid trace, 2
        returnvoid
    }
    public function onResponderStatus(error:*):* asm {
        findpropstrict trace
        pushstring "status"
        getlocal1
        getproperty errorID
        getlocal1
        getproperty operation
        callpropvoid trace, 3
        returnvoid
    }
    // A responder's status function for a status object: "status", its code and description.
    public function onResponderStatusCode(info:*):* asm {
        findpropstrict trace
        pushstring "status"
        getlocal1
        getproperty code
        getlocal1
        getproperty description
        callpropvoid trace, 3
        returnvoid
    }
    // A client's handler of a server's header: "header" and the value.
    public function onServerHeader(value:*):* asm {
        findpropstrict trace
        pushstring "header"
        getlocal1
        callpropvoid trace, 2
        returnvoid
    }
    // Listeners of file events: the type; with the error number of an "ioError"; with the
    // number of files of a "directoryListing" and the url of the first.
    public function onFileEvent(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        callpropvoid trace, 1
        returnvoid
    }
    // A microphone's "sampleData" listener: the type, the position and the length of the bytes.
    public function onMicrophoneSamples(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty position
        getlocal1
        getproperty data
        getproperty length
        callpropvoid trace, 3
        returnvoid
    }
    // An ExternalInterface callback that answers with the arguments it was given, as an Array.
    public function externalEcho(...values):* asm {
        getlocal1
        returnvalue
    }
    // A trace listener: what it hears of each call (file, line, name, arguments) goes into
    // eventLog as one Array.
    public function onTraced(...values):* asm {
        getlex glimt.tests.eventLog
        getlocal1
        callpropvoid push, 1
        returnvoid
    }
    // An ExternalInterface callback that throws an Error.
    public function externalFails(...values):* asm {
        findpropstrict Error
        pushstring "callback failed"
        constructprop Error, 1
        throw
    }
    // Any event, as its toString describes it.
    public function onDescribedEvent(event:*):* asm {
        findpropstrict trace
        getlocal1
        callpropvoid trace, 1
        returnvoid
    }
    // A "status" listener: the type, the code and the level.
    public function onStatusCode(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty code
        getlocal1
        getproperty level
        callpropvoid trace, 3
        returnvoid
    }
    // A StageVideoEvent listener: the type, the status and the colour space.
    public function onStageVideoRenderState(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty status
        getlocal1
        getproperty colorSpace
        callpropvoid trace, 3
        returnvoid
    }
    // A VideoTextureEvent listener: the type, the status and the codec description.
    public function onTextureRenderState(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty status
        getlocal1
        getproperty codecInfo
        callpropvoid trace, 3
        returnvoid
    }
    // A Video's "renderState" listener: the type, the Video's name, the status and the codec
    // description.
    public function onVideoRenderState(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty target
        getproperty name
        getlocal1
        getproperty status
        getlocal1
        getproperty codecInfo
        callpropvoid trace, 4
        returnvoid
    }
    // A "permissionStatus" listener: the type and the status.
    public function onPermissionStatus(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty status
        callpropvoid trace, 2
        returnvoid
    }
    // The camera roll's classes, for the tests that make their objects.
    public function fileReferenceClass():* asm {
        getlex glimt.net.FileReference
        returnvalue
    }
    public function fileReferenceListClass():* asm {
        getlex glimt.net.FileReferenceList
        returnvalue
    }
    public function sharedObjectClass():* asm {
        getlex glimt.net.SharedObject
        returnvalue
    }
    public function fileFilterClass():* asm {
        getlex glimt.net.FileFilter
        returnvalue
    }
    public function cameraRollClass():* asm {
        getlex glimt.media.CameraRoll
        returnvalue
    }
    public function cameraRollBrowseOptionsClass():* asm {
        getlex glimt.media.CameraRollBrowseOptions
        returnvalue
    }
    public function inputMediaStreamClass():* asm {
        getlex glimt.media.InputMediaStream
        returnvalue
    }
    public function mediaPromiseClass():* asm {
        getlex glimt.media.MediaPromise
        returnvalue
    }
    public function cameraUIClass():* asm {
        getlex glimt.media.CameraUI
        returnvalue
    }
    // Launches the camera screen through the public method, for "image", "video" or anything.
    public function launchCamera(ui:*, type:*):* asm {
        getlocal1
        getlocal2
        callpropvoid launch, 1
        returnvoid
    }
    // A camera screen's "error" listener: the type, text and errorID.
    public function onCameraError(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty text
        getlocal1
        getproperty errorID
        callpropvoid trace, 3
        returnvoid
    }
    // The class's answers and the media type names, as one line.
    public function describeCameraUI():* asm {
        findpropstrict trace
        getlex glimt.media.CameraUI
        getproperty isSupported
        getlex glimt.media.CameraUI
        getproperty permissionStatus
        getlex glimt.media.MediaType
        getproperty IMAGE
        getlex glimt.media.MediaType
        getproperty VIDEO
        callpropvoid trace, 4
        returnvoid
    }
    // A server socket's "connect" listener: keeps the event's socket and traces the type.
    public function onServerConnect(event:*):* asm {
        findproperty glimt.tests.acceptedSocket
        getlocal1
        getproperty socket
        setproperty glimt.tests.acceptedSocket
        findpropstrict trace
        getlocal1
        getproperty type
        callpropvoid trace, 1
        returnvoid
    }
    public function onFileError(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty errorID
        callpropvoid trace, 2
        returnvoid
    }
    // An "httpStatus" or "httpResponseStatus" listener: the type and the status.
    public function onHTTPStatusEvent(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty status
        callpropvoid trace, 2
        returnvoid
    }
    // A "data" listener: the type and the text.
    public function onDataEvent(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty data
        callpropvoid trace, 2
        returnvoid
    }
    // A listener that throws, for the tests of what a failing listener leaves behind.
    public function onEventThrow(event:*):* asm {
        pushstring "listener failed"
        throw
    }
    public function onFileListing(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty files
        getproperty length
        callpropvoid trace, 2
        returnvoid
    }

    // A stageVideoAvailability listener: traces what the event tells.
    public function onStageVideoAvailability(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty availability
        getlocal1
        getproperty reason
        getlocal1
        getproperty driverInfo
        callpropvoid trace, 3
        returnvoid
    }

    // A listener that throws in every frame.
    public function failOnFrame(event:*):* asm {
        pushstring "listener failed"
        throw
    }

    // Two sprites: the first throws in every frame, the second counts.
    public function listen():* asm {
        findpropstrict glimt.display.Sprite
        constructprop glimt.display.Sprite, 0
        pushstring "enterFrame"
        getlex glimt.tests.failOnFrame
        callpropvoid addEventListener, 2
        findpropstrict glimt.display.Sprite
        constructprop glimt.display.Sprite, 0
        pushstring "enterFrame"
        getlex glimt.tests.onFrame
        callpropvoid addEventListener, 2
        pushstring "listening"
        returnvalue
    }

    // The error a library method that is not built yet raises: 1001 naming it.
    public function notBuilt():* asm {
        getlex Error
        getlex Error
        pushshort 1001
        pushstring "bugzilla"
        callproperty throwError, 3
        returnvalue
    }

    public function traceThree():* asm {
        findpropstrict trace
        pushstring "one"
        callpropvoid trace, 1
        findpropstrict trace
        pushstring "two"
        pushbyte 2
        callpropvoid trace, 2
        findpropstrict trace
        pushstring "three"
        callpropvoid trace, 1
        returnvoid
    }

    // Telemetry command handlers: one answers its arguments, one throws an Error with the id
    // 77, one throws a string.
    public function telemetryEcho(args:*):* asm {
        getlocal1
        returnvalue
    }

    public function telemetryFail(args:*):* asm {
        findpropstrict Error
        pushstring "bad"
        pushbyte 77
        constructprop Error, 2
        throw
    }

    public function telemetryThrowText(args:*):* asm {
        pushstring "not an error"
        throw
    }

    // Registers the handlers ("echo" twice) and answers the four results.
    public function registerTelemetryHandlers():* asm {
        getlex glimt.profiler.Telemetry
        pushstring "echo"
        getlex glimt.tests.telemetryEcho
        callproperty registerCommandHandler, 2
        getlex glimt.profiler.Telemetry
        pushstring "echo"
        getlex glimt.tests.telemetryFail
        callproperty registerCommandHandler, 2
        getlex glimt.profiler.Telemetry
        pushstring "fail"
        getlex glimt.tests.telemetryFail
        callproperty registerCommandHandler, 2
        getlex glimt.profiler.Telemetry
        pushstring "throwText"
        getlex glimt.tests.telemetryThrowText
        callproperty registerCommandHandler, 2
        newarray 4
        returnvalue
    }

    public function unregisterTelemetryEcho():* asm {
        getlex glimt.profiler.Telemetry
        pushstring "echo"
        callproperty unregisterCommandHandler, 1
        returnvalue
    }

    // Sends the metric "custom" with {a: 1} and a span "customSpan" from the marker 0 with no
    // value.
    public function sendTelemetryMetrics():* asm {
        getlex glimt.profiler.Telemetry
        pushstring "custom"
        pushstring "a"
        pushbyte 1
        newobject 1
        callpropvoid sendMetric, 2
        getlex glimt.profiler.Telemetry
        pushstring "customSpan"
        pushbyte 0
        pushnull
        callpropvoid sendSpanMetric, 3
        getlex glimt.profiler.Telemetry
        getproperty connected
        returnvalue
    }

    // What a Stage3D told: each event's type, and an error event's id after "#".
    public var stage3DEvents:String = "";

    public function onStage3DEvent(event:*):* asm {
        findproperty glimt.tests.stage3DEvents
        getlex glimt.tests.stage3DEvents
        getlocal1
        getproperty type
        add
        pushstring " "
        add
        setproperty glimt.tests.stage3DEvents
        returnvoid
    }

    public function onStage3DError(event:*):* asm {
        findproperty glimt.tests.stage3DEvents
        getlex glimt.tests.stage3DEvents
        pushstring "error#"
        add
        getlocal1
        getproperty errorID
        add
        pushstring " "
        add
        setproperty glimt.tests.stage3DEvents
        returnvoid
    }

    // A "netStatus" listener: the code, the level and the description of the event's info.
    public function onNetStatus(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty info
        getproperty code
        getlocal1
        getproperty info
        getproperty level
        getlocal1
        getproperty info
        getproperty description
        callpropvoid trace, 3
        returnvoid
    }
    // A stream's "onMetaData" handler: its name, the duration, width and height.
    // Methods of a net connection's client that its server calls: the first traces its two
    // arguments, the second answers their sum.
    public function onServerHello(a:*, b:*):* asm {
        findpropstrict trace
        pushstring "serverHello"
        getlocal1
        getlocal2
        callpropvoid trace, 3
        returnvoid
    }
    public function onServerAdd(a:*, b:*):* asm {
        getlocal1
        getlocal2
        add
        returnvalue
    }
    // A group's "netStatus" listener: the code, then the message, its identifier and the peer of
    // the event where it has them.
    public function onGroupStatus(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty info
        getproperty code
        getlocal1
        getproperty info
        getproperty message
        getlocal1
        getproperty info
        getproperty messageID
        getlocal1
        getproperty info
        getproperty peerID
        callpropvoid trace, 4
        returnvoid
    }
    // A group's listener for object replication: the code, the index, the request and the
    // object of the event.
    public function onReplicationStatus(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty info
        getproperty code
        getlocal1
        getproperty info
        getproperty index
        getlocal1
        getproperty info
        getproperty requestID
        getlocal1
        getproperty info
        getproperty object
        callpropvoid trace, 4
        returnvoid
    }
    // A publishing stream's onPeerConnect that turns every peer away.
    public function refusePeer(subscriber:*):* asm {
        pushfalse
        returnvalue
    }
    // A publishing stream's onPeerConnect that lets the peer draw the pictures, not read the
    // sound, and takes it.
    public function grantPictures(subscriber:*):* asm {
        getlocal1
        pushtrue
        setproperty videoSampleAccess
        getlocal1
        pushfalse
        setproperty audioSampleAccess
        pushtrue
        returnvalue
    }
    public function onMetaDataCall(info:*):* asm {
        findpropstrict trace
        pushstring "onMetaData"
        getlocal1
        getproperty duration
        getlocal1
        getproperty width
        getlocal1
        getproperty height
        callpropvoid trace, 4
        returnvoid
    }
    // An "asyncError" listener: the type, the error id and the text.
    public function onAsyncError(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty errorID
        getlocal1
        getproperty text
        callpropvoid trace, 3
        returnvoid
    }

    // A metric name of the player's own: the errorID of what is thrown.
    public function sendDottedMetric():* asm {
        .catch start, end, caught
    start:
        getlex glimt.profiler.Telemetry
        pushstring ".player.version"
        pushbyte 1
        callpropvoid sendMetric, 2
    end:
        pushstring "no error"
        returnvalue
    caught:
        getproperty errorID
        returnvalue
    }

    public function testFilePromiseClass():* asm {
        getlex glimt.tests.TestFilePromise
        returnvalue
    }
    // A file promise the tests hand to a FilePromiseWrapper: it logs each call into eventLog
    // ("open", "close", "reportError" then the event) and opens its source.
    public class TestFilePromise implements glimt.desktop.IFilePromise {
        public var source:*;
        public var async:Boolean;
        public function TestFilePromise() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function get relativePath():String asm {
            pushstring "promised/data.txt"
            returnvalue
        }
        public function get isAsync():Boolean asm {
            getlocal0
            getproperty async
            returnvalue
        }
        public function open():Object asm {
            getlex glimt.tests.eventLog
            pushstring "open"
            callpropvoid push, 1
            getlocal0
            getproperty source
            returnvalue
        }
        public function close():void asm {
            getlex glimt.tests.eventLog
            pushstring "close"
            callpropvoid push, 1
            returnvoid
        }
        public function reportError(e:Object):void asm {
            getlex glimt.tests.eventLog
            pushstring "reportError"
            getlocal1
            callpropvoid push, 2
            returnvoid
        }
    }
}

// The test promise's class first, as the default initializer would make it.
script init asm {
    getlocal0
    pushscope
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #0
    popscope
    initproperty glimt.tests.TestFilePromise
    returnvoid
}
