// Each event class of the platform services made by a script: its constants, the event built
// with its constructor's arguments, printed, cloned and the clone printed; then two events
// built with their constructors' defaults. Every line goes to trace output.
package glimt.tests {
    import glimt.utils.ByteArray;

    // A ByteArray holding the text's bytes.
    public function bytesOf(text:*):* asm {
        getlex glimt.utils.ByteArray
        construct 0
        dup
        getlocal1
        callpropvoid writeUTFBytes, 1
        returnvalue
    }

    // Traces "NAME=value" for each name of the class's constants, the event's text, its
    // clone's text, and whether the clone is a new object of the class.
    public function describeEvent(cls:*, names:*, event:*):* asm {
        .locals 8
        pushstring ""
        setlocal 4
        pushbyte 0
        setlocal 5
    loop:
        label
        getlocal 5
        getlocal2
        getproperty length
        ifge done
        getlocal2
        getlocal 5
        getproperty [public]::[]
        setlocal 6
        getlocal 4
        getlocal 6
        add
        pushstring "="
        add
        getlocal1
        getlocal 6
        getproperty [public]::[]
        add
        pushstring " "
        add
        setlocal 4
        getlocal 5
        increment_i
        setlocal 5
        jump loop
    done:
        findpropstrict trace
        getlocal 4
        callpropvoid trace, 1
        findpropstrict trace
        getlocal3
        callproperty toString, 0
        callpropvoid trace, 1
        getlocal3
        callproperty clone, 0
        setlocal 7
        findpropstrict trace
        getlocal 7
        callproperty toString, 0
        callpropvoid trace, 1
        findpropstrict trace
        getlocal 7
        getlocal3
        strictequals
        not
        getlocal 7
        getlocal1
        istypelate
        callpropvoid trace, 2
        returnvoid
    }

    public function serviceEvents():* asm {
        // AccelerometerEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.AccelerometerEvent
        pushstring "UPDATE"
        newarray 1
        getlex glimt.events.AccelerometerEvent
        pushstring "update"
        pushtrue
        pushfalse
        pushbyte 12
        pushdouble 0.5
        pushbyte -1
        pushdouble 9.75
        construct 7
        callpropvoid glimt.tests.describeEvent, 3
        // ActivityEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.ActivityEvent
        pushstring "ACTIVITY"
        newarray 1
        getlex glimt.events.ActivityEvent
        pushstring "activity"
        pushtrue
        pushfalse
        pushtrue
        construct 4
        callpropvoid glimt.tests.describeEvent, 3
        // DataEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.DataEvent
        pushstring "DATA"
        pushstring "UPLOAD_COMPLETE_DATA"
        newarray 2
        getlex glimt.events.DataEvent
        pushstring "data"
        pushtrue
        pushfalse
        pushstring "payload"
        construct 4
        callpropvoid glimt.tests.describeEvent, 3
        // DatagramSocketDataEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.DatagramSocketDataEvent
        pushstring "DATA"
        newarray 1
        getlex glimt.events.DatagramSocketDataEvent
        pushstring "data"
        pushtrue
        pushfalse
        pushstring "127.0.0.1"
        pushshort 5000
        pushstring "127.0.0.2"
        pushshort 6000
        findpropstrict glimt.tests.bytesOf
        pushstring "dgram"
        callproperty glimt.tests.bytesOf, 1
        construct 8
        callpropvoid glimt.tests.describeEvent, 3
        // DeviceRotationEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.DeviceRotationEvent
        pushstring "UPDATE"
        newarray 1
        getlex glimt.events.DeviceRotationEvent
        pushstring "update"
        pushtrue
        pushfalse
        pushbyte 1
        pushbyte 2
        pushbyte 3
        pushbyte 4
        pushbyte 1
        pushbyte 0
        pushbyte 0
        pushbyte 0
        newarray 4
        construct 8
        callpropvoid glimt.tests.describeEvent, 3
        // GeolocationEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.GeolocationEvent
        pushstring "UPDATE"
        newarray 1
        getlex glimt.events.GeolocationEvent
        pushstring "update"
        pushtrue
        pushfalse
        pushdouble 59.5
        pushdouble 10.75
        pushbyte 12
        pushbyte 5
        pushbyte 6
        pushdouble 1.5
        pushbyte 90
        pushshort 1000
        construct 11
        callpropvoid glimt.tests.describeEvent, 3
        // IMEEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.IMEEvent
        pushstring "IME_COMPOSITION"
        pushstring "IME_START_COMPOSITION"
        newarray 2
        getlex glimt.events.IMEEvent
        pushstring "imeComposition"
        pushtrue
        pushfalse
        pushstring "kana"
        pushnull
        construct 5
        callpropvoid glimt.tests.describeEvent, 3
        // MediaEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.MediaEvent
        pushstring "COMPLETE"
        pushstring "SELECT"
        newarray 2
        getlex glimt.events.MediaEvent
        pushstring "select"
        pushtrue
        pushfalse
        pushnull
        construct 4
        callpropvoid glimt.tests.describeEvent, 3
        // NetDataEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.NetDataEvent
        pushstring "MEDIA_TYPE_DATA"
        newarray 1
        getlex glimt.events.NetDataEvent
        pushstring "mediaTypeData"
        pushtrue
        pushfalse
        pushshort 250
        pushnull
        construct 5
        callpropvoid glimt.tests.describeEvent, 3
        // NetMonitorEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.NetMonitorEvent
        pushstring "NET_STREAM_CREATE"
        newarray 1
        getlex glimt.events.NetMonitorEvent
        pushstring "netStreamCreate"
        pushtrue
        pushfalse
        pushnull
        construct 4
        callpropvoid glimt.tests.describeEvent, 3
        // NetStatusEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.NetStatusEvent
        pushstring "NET_STATUS"
        newarray 1
        getlex glimt.events.NetStatusEvent
        pushstring "netStatus"
        pushtrue
        pushfalse
        pushnull
        construct 4
        callpropvoid glimt.tests.describeEvent, 3
        // OutputProgressEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.OutputProgressEvent
        pushstring "OUTPUT_PROGRESS"
        newarray 1
        getlex glimt.events.OutputProgressEvent
        pushstring "outputProgress"
        pushtrue
        pushfalse
        pushbyte 10
        pushshort 4096
        construct 5
        callpropvoid glimt.tests.describeEvent, 3
        // PermissionEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.PermissionEvent
        pushstring "PERMISSION_STATUS"
        newarray 1
        getlex glimt.events.PermissionEvent
        pushstring "permissionStatus"
        pushtrue
        pushfalse
        pushstring "granted"
        construct 4
        callpropvoid glimt.tests.describeEvent, 3
        // SampleDataEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.SampleDataEvent
        pushstring "SAMPLE_DATA"
        newarray 1
        getlex glimt.events.SampleDataEvent
        pushstring "sampleData"
        pushtrue
        pushfalse
        pushshort 8192
        pushnull
        construct 5
        callpropvoid glimt.tests.describeEvent, 3
        // ServerSocketConnectEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.ServerSocketConnectEvent
        pushstring "CONNECT"
        newarray 1
        getlex glimt.events.ServerSocketConnectEvent
        pushstring "connect"
        pushtrue
        pushfalse
        pushnull
        construct 4
        callpropvoid glimt.tests.describeEvent, 3
        // ShaderEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.ShaderEvent
        pushstring "COMPLETE"
        newarray 1
        getlex glimt.events.ShaderEvent
        pushstring "complete"
        pushtrue
        pushfalse
        pushnull
        pushnull
        pushnull
        construct 6
        callpropvoid glimt.tests.describeEvent, 3
        // StageVideoEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.StageVideoEvent
        pushstring "RENDER_STATE"
        pushstring "RENDER_STATUS_ACCELERATED"
        pushstring "RENDER_STATUS_SOFTWARE"
        pushstring "RENDER_STATUS_UNAVAILABLE"
        newarray 4
        getlex glimt.events.StageVideoEvent
        pushstring "renderState"
        pushtrue
        pushfalse
        pushstring "software"
        pushstring "BT.601"
        construct 5
        callpropvoid glimt.tests.describeEvent, 3
        // SyncEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.SyncEvent
        pushstring "SYNC"
        newarray 1
        getlex glimt.events.SyncEvent
        pushstring "sync"
        pushtrue
        pushfalse
        newarray 0
        construct 4
        callpropvoid glimt.tests.describeEvent, 3
        // VideoEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.VideoEvent
        pushstring "RENDER_STATE"
        pushstring "RENDER_STATUS_ACCELERATED"
        pushstring "RENDER_STATUS_SOFTWARE"
        pushstring "RENDER_STATUS_UNAVAILABLE"
        newarray 4
        getlex glimt.events.VideoEvent
        pushstring "renderState"
        pushtrue
        pushfalse
        pushstring "unavailable"
        construct 4
        callpropvoid glimt.tests.describeEvent, 3
        // VideoTextureEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.VideoTextureEvent
        pushstring "RENDER_STATE"
        newarray 1
        getlex glimt.events.VideoTextureEvent
        pushstring "renderState"
        pushtrue
        pushfalse
        pushstring "accelerated"
        pushstring "sRGB"
        construct 5
        callpropvoid glimt.tests.describeEvent, 3
        // VsyncStateChangeAvailabilityEvent
        findpropstrict glimt.tests.describeEvent
        getlex glimt.events.VsyncStateChangeAvailabilityEvent
        pushstring "VSYNC_STATE_CHANGE_AVAILABILITY"
        newarray 1
        getlex glimt.events.VsyncStateChangeAvailabilityEvent
        pushstring "vsyncStateChangeAvailability"
        pushtrue
        pushfalse
        pushfalse
        construct 4
        callpropvoid glimt.tests.describeEvent, 3
        // The defaults: a permission event's status is "denied", a geolocation event's type
        // "update".
        findpropstrict trace
        getlex glimt.events.PermissionEvent
        pushstring "permissionStatus"
        construct 1
        callproperty toString, 0
        callpropvoid trace, 1
        findpropstrict trace
        getlex glimt.events.GeolocationEvent
        construct 0
        callproperty toString, 0
        callpropvoid trace, 1
        returnvoid
    }
}
