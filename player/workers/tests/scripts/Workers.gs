// Programs of the worker tests: the primordial worker, channels to itself and to a worker
// that has not started, shared properties and the errors of each role.
package glimt.workertests {
    public var channel:* = null;
    public var worker:* = null;

    // Starts a background worker from the movie in the shared property "movie", with a
    // channel from it to this worker in its shared property "toMain".
    public function startWorker():* asm {
        findproperty glimt.workertests.worker
        getlex glimt.system.WorkerDomain
        getproperty current
        getlex glimt.system.Worker
        getproperty current
        pushstring "movie"
        callproperty getSharedProperty, 1
        callproperty createWorker, 1
        setproperty glimt.workertests.worker
        findpropstrict glimt.workertests.startCreated
        callpropvoid glimt.workertests.startCreated, 0
        returnvoid
    }

    // The same, with the worker made from an empty byte array that gets the movie's bytes only
    // after the worker was created: the worker reads its movie when it starts.
    public function startWorkerWrittenLate():* asm {
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        setlocal1
        findproperty glimt.workertests.worker
        getlex glimt.system.WorkerDomain
        getproperty current
        getlocal1
        callproperty createWorker, 1
        setproperty glimt.workertests.worker
        getlocal1
        getlex glimt.system.Worker
        getproperty current
        pushstring "movie"
        callproperty getSharedProperty, 1
        callpropvoid writeBytes, 1
        findpropstrict glimt.workertests.startCreated
        callpropvoid glimt.workertests.startCreated, 0
        returnvoid
    }

    // Gives the new worker a channel to this one in its shared property "toMain", listens for
    // its state and starts it.
    public function startCreated():* asm {
        findproperty glimt.workertests.channel
        getlex glimt.workertests.worker
        getlex glimt.system.Worker
        getproperty current
        callproperty createMessageChannel, 1
        setproperty glimt.workertests.channel
        getlex glimt.workertests.worker
        pushstring "toMain"
        getlex glimt.workertests.channel
        callpropvoid setSharedProperty, 2
        getlex glimt.workertests.worker
        pushstring "workerState"
        getlex glimt.workertests.onWorkerState
        callpropvoid addEventListener, 2
        getlex glimt.workertests.worker
        callpropvoid start, 0
        returnvoid
    }

    public function onWorkerState(event:*):* asm {
        findpropstrict trace
        pushstring "state"
        getlex glimt.workertests.worker
        getproperty state
        callpropvoid trace, 2
        returnvoid
    }

    // Traces a message when one is there.
    public function tryReceive():* asm {
        getlex glimt.workertests.channel
        getproperty messageAvailable
        iffalse none
        findpropstrict trace
        pushstring "received"
        getlex glimt.workertests.channel
        callproperty receive, 0
        callpropvoid trace, 2
    none:
        returnvoid
    }

    public function workerState():* asm {
        getlex glimt.workertests.worker
        getproperty state
        returnvalue
    }

    public function terminateWorker():* asm {
        getlex glimt.workertests.worker
        callproperty terminate, 0
        returnvalue
    }

    // Worker.current is one object, the primordial worker, and its state is running.
    public function current():* asm {
        findpropstrict trace
        getlex glimt.system.Worker
        getproperty current
        getlex glimt.system.Worker
        getproperty current
        strictequals
        getlex glimt.system.Worker
        getproperty current
        getproperty isPrimordial
        getlex glimt.system.Worker
        getproperty current
        getproperty state
        getlex glimt.system.Worker
        getproperty isSupported
        callpropvoid trace, 4
        returnvoid
    }

    // A channel from the worker to itself: both ends are this worker's.
    public function toSelf():* asm {
        getlex glimt.system.Worker
        getproperty current
        dup
        callproperty createMessageChannel, 1
        setlocal1
        findpropstrict trace
        getlocal1
        getproperty messageAvailable
        getlocal1
        getproperty state
        callpropvoid trace, 2
        getlocal1
        pushstring "hello"
        callpropvoid send, 1
        getlocal1
        pushbyte 42
        callpropvoid send, 1
        findpropstrict trace
        getlocal1
        getproperty messageAvailable
        getlocal1
        callproperty receive, 0
        getlocal1
        callproperty receive, 0
        getlocal1
        callproperty receive, 0
        callpropvoid trace, 4
        getlocal1
        callpropvoid close, 0
        findpropstrict trace
        getlocal1
        getproperty state
        callpropvoid trace, 1
        returnvoid
    }

    // Locks a mutex, tries it again as its owner, waits a millisecond on a condition of it
    // (which times out) and unlocks both levels: traces the try's and the wait's answers.
    public function mutexAndCondition():* asm {
        findpropstrict glimt.concurrent.Mutex
        constructprop glimt.concurrent.Mutex, 0
        setlocal1
        getlocal1
        callpropvoid lock, 0
        findpropstrict glimt.concurrent.Condition
        getlocal1
        constructprop glimt.concurrent.Condition, 1
        setlocal2
        findpropstrict trace
        getlocal1
        callproperty tryLock, 0
        getlocal2
        pushbyte 1
        callproperty wait, 1
        callpropvoid trace, 2
        getlocal1
        callpropvoid unlock, 0
        getlocal1
        callpropvoid unlock, 0
        returnvoid
    }

    // Closing with two queued messages: closing, both still come, then closed; a receive
    // on the closed channel throws 3738.
    public function closeDrains():* asm {
        getlex glimt.system.Worker
        getproperty current
        dup
        callproperty createMessageChannel, 1
        setlocal1
        getlocal1
        pushbyte 1
        callpropvoid send, 1
        getlocal1
        pushbyte 2
        callpropvoid send, 1
        getlocal1
        callpropvoid close, 0
        findpropstrict trace
        getlocal1
        getproperty state
        getlocal1
        callproperty receive, 0
        getlocal1
        getproperty state
        getlocal1
        callproperty receive, 0
        getlocal1
        getproperty state
        callpropvoid trace, 5
        getlocal1
        callproperty receive, 0
        returnvalue
    }

    public function terminatePrimordial():* asm {
        getlex glimt.system.Worker
        getproperty current
        callproperty terminate, 0
        returnvalue
    }

    public function constructWorker():* asm {
        findpropstrict glimt.system.Worker
        constructprop glimt.system.Worker, 0
        returnvalue
    }

    // A worker made from movie bytes is new; a channel between it and itself has no end in
    // this worker.
    public function newWorkerChannel():* asm {
        getlex glimt.system.WorkerDomain
        getproperty current
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        callproperty createWorker, 1
        setlocal1
        findpropstrict trace
        getlocal1
        getproperty state
        getlocal1
        getproperty isPrimordial
        callpropvoid trace, 2
        findproperty glimt.workertests.channel
        getlocal1
        getlocal1
        callproperty createMessageChannel, 1
        setproperty glimt.workertests.channel
        returnvoid
    }

    public function sendOnForeignChannel():* asm {
        getlex glimt.workertests.channel
        pushbyte 1
        callpropvoid send, 1
        returnvoid
    }

    public function receiveOnForeignChannel():* asm {
        getlex glimt.workertests.channel
        callproperty receive, 0
        returnvalue
    }

    // Shared properties: a copy of a string, and the channel itself as the same object.
    public function sharedProperties():* asm {
        getlex glimt.system.Worker
        getproperty current
        dup
        callproperty createMessageChannel, 1
        setlocal1
        getlex glimt.system.Worker
        getproperty current
        pushstring "greeting"
        pushstring "hi"
        callpropvoid setSharedProperty, 2
        getlex glimt.system.Worker
        getproperty current
        pushstring "channel"
        getlocal1
        callpropvoid setSharedProperty, 2
        findpropstrict trace
        getlex glimt.system.Worker
        getproperty current
        pushstring "greeting"
        callproperty getSharedProperty, 1
        getlex glimt.system.Worker
        getproperty current
        pushstring "channel"
        callproperty getSharedProperty, 1
        getlocal1
        strictequals
        getlex glimt.system.Worker
        getproperty current
        pushstring "missing"
        callproperty getSharedProperty, 1
        callpropvoid trace, 3
        returnvoid
    }

    // A channel and a worker inside an object stay the same objects: stored as a shared
    // property and read back, and sent through a channel and received.
    public function nestedReferences():* asm {
        getlex glimt.system.Worker
        getproperty current
        dup
        callproperty createMessageChannel, 1
        setlocal1
        getlex glimt.system.Worker
        getproperty current
        pushstring "box"
        pushstring "channel"
        getlocal1
        pushstring "worker"
        getlex glimt.system.Worker
        getproperty current
        newobject 2
        callpropvoid setSharedProperty, 2
        getlex glimt.system.Worker
        getproperty current
        pushstring "box"
        callproperty getSharedProperty, 1
        setlocal2
        getlocal1
        getlocal2
        callpropvoid send, 1
        findpropstrict trace
        getlocal2
        getproperty channel
        getlocal1
        strictequals
        getlocal2
        getproperty worker
        getlex glimt.system.Worker
        getproperty current
        strictequals
        getlocal1
        callproperty receive, 0
        getproperty channel
        getlocal1
        strictequals
        callpropvoid trace, 3
        returnvoid
    }

    // Each "channelMessage" takes one message and traces it.
    public function onMessage(event:*):* asm {
        findpropstrict trace
        pushstring "message"
        getlex glimt.workertests.channel
        callproperty receive, 0
        callpropvoid trace, 2
        returnvoid
    }

    // A channel to itself kept in `channel`, two messages sent before anyone listens.
    public function sendBeforeListening():* asm {
        findproperty glimt.workertests.channel
        getlex glimt.system.Worker
        getproperty current
        dup
        callproperty createMessageChannel, 1
        setproperty glimt.workertests.channel
        getlex glimt.workertests.channel
        pushstring "a"
        callpropvoid send, 1
        getlex glimt.workertests.channel
        pushstring "b"
        callpropvoid send, 1
        returnvoid
    }

    public function listen():* asm {
        getlex glimt.workertests.channel
        pushstring "channelMessage"
        getlex glimt.workertests.onMessage
        callpropvoid addEventListener, 2
        returnvoid
    }

    public function sendOne():* asm {
        getlex glimt.workertests.channel
        pushstring "c"
        callpropvoid send, 1
        returnvoid
    }
}

script init asm {
    getlocal0
    pushscope
    returnvoid
}
