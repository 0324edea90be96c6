// The program of an application movie that listens with a ServerSocket: it traces the errors
// of misuse and the state of unbound and bound sockets, then listens on a loopback port and
// talks to the one client that connects: "hello" on connect, "bye" for each piece of data,
// and the server closes when the client has gone.
package glimt.serversocket {
    import glimt.net.ServerSocket;
    import glimt.net.Socket;

    public var server:* = null;
    public var client:* = null;

    // The number of the error the function throws, or "none".
    public function errorOf(f:*):* asm {
        .catch start, end, caught
    start:
        getlocal1
        pushnull
        call 0
        pop
    end:
        pushstring "none"
        returnvalue
    caught:
        getproperty errorID
        returnvalue
    }

    // A server bound to a loopback port the system picks.
    public function boundServer():* asm {
        getlex glimt.net.ServerSocket
        construct 0
        dup
        pushbyte 0
        pushstring "127.0.0.1"
        callpropvoid bind, 2
        returnvalue
    }

    public function bindTwice():* asm {
        findpropstrict glimt.serversocket.boundServer
        callproperty glimt.serversocket.boundServer, 0
        pushbyte 0
        pushstring "127.0.0.1"
        callpropvoid bind, 2
        returnvoid
    }

    public function bindPortTooLarge():* asm {
        getlex glimt.net.ServerSocket
        construct 0
        pushint 65536
        callpropvoid bind, 1
        returnvoid
    }

    public function bindHostName():* asm {
        getlex glimt.net.ServerSocket
        construct 0
        pushbyte 0
        pushstring "localhost"
        callpropvoid bind, 2
        returnvoid
    }

    public function listenNegative():* asm {
        findpropstrict glimt.serversocket.boundServer
        callproperty glimt.serversocket.boundServer, 0
        pushbyte -1
        callpropvoid listen, 1
        returnvoid
    }

    public function listenUnbound():* asm {
        getlex glimt.net.ServerSocket
        construct 0
        callpropvoid listen, 0
        returnvoid
    }

    public function closeUnbound():* asm {
        getlex glimt.net.ServerSocket
        construct 0
        callpropvoid close, 0
        returnvoid
    }

    public function bindAfterClose():* asm {
        findpropstrict glimt.serversocket.boundServer
        callproperty glimt.serversocket.boundServer, 0
        dup
        callpropvoid close, 0
        pushbyte 0
        pushstring "127.0.0.1"
        callpropvoid bind, 2
        returnvoid
    }

    public function readWithoutLink():* asm {
        getlex glimt.net.Socket
        construct 0
        pushbyte 1
        callpropvoid readUTFBytes, 1
        returnvoid
    }

    public function connectToHost():* asm {
        getlex glimt.net.Socket
        pushstring "127.0.0.1"
        pushbyte 80
        construct 2
        pop
        returnvoid
    }

    public function closeClient():* asm {
        getlex glimt.serversocket.client
        callpropvoid close, 0
        returnvoid
    }

    public function onConnect(event:*):* asm {
        findproperty glimt.serversocket.client
        getlocal1
        getproperty socket
        setproperty glimt.serversocket.client
        findpropstrict trace
        pushstring "connect"
        getlocal1
        getproperty type
        getlex glimt.serversocket.client
        getlex glimt.net.Socket
        istypelate
        getlex glimt.serversocket.client
        getproperty connected
        getlex glimt.serversocket.client
        getproperty remoteAddress
        getlex glimt.serversocket.client
        getproperty remotePort
        pushbyte 0
        greaterthan
        callpropvoid trace, 6
        getlex glimt.serversocket.client
        pushstring "socketData"
        getlex glimt.serversocket.onData
        callpropvoid addEventListener, 2
        getlex glimt.serversocket.client
        pushstring "close"
        getlex glimt.serversocket.onClose
        callpropvoid addEventListener, 2
        getlex glimt.serversocket.client
        pushstring "hello\n"
        callpropvoid writeUTFBytes, 1
        getlex glimt.serversocket.client
        callpropvoid flush, 0
        returnvoid
    }

    public function onData(event:*):* asm {
        findpropstrict trace
        pushstring "data"
        getlocal1
        getproperty bytesLoaded
        getlex glimt.serversocket.client
        getlex glimt.serversocket.client
        getproperty bytesAvailable
        callproperty readUTFBytes, 1
        callpropvoid trace, 3
        getlex glimt.serversocket.client
        pushstring "bye\n"
        callpropvoid writeUTFBytes, 1
        getlex glimt.serversocket.client
        callpropvoid flush, 0
        returnvoid
    }

    public function onClose(event:*):* asm {
        findpropstrict trace
        pushstring "close"
        getlex glimt.serversocket.client
        getproperty connected
        callpropvoid trace, 2
        getlex glimt.serversocket.server
        callpropvoid close, 0
        findpropstrict trace
        pushstring "server"
        getlex glimt.serversocket.server
        getproperty bound
        getlex glimt.serversocket.server
        getproperty listening
        findpropstrict glimt.serversocket.errorOf
        getlex glimt.serversocket.closeClient
        callproperty glimt.serversocket.errorOf, 1
        callpropvoid trace, 4
        returnvoid
    }

    public function start():* asm {
        findpropstrict trace
        pushstring "errors"
        findpropstrict glimt.serversocket.errorOf
        getlex glimt.serversocket.bindTwice
        callproperty glimt.serversocket.errorOf, 1
        findpropstrict glimt.serversocket.errorOf
        getlex glimt.serversocket.bindPortTooLarge
        callproperty glimt.serversocket.errorOf, 1
        findpropstrict glimt.serversocket.errorOf
        getlex glimt.serversocket.bindHostName
        callproperty glimt.serversocket.errorOf, 1
        findpropstrict glimt.serversocket.errorOf
        getlex glimt.serversocket.listenNegative
        callproperty glimt.serversocket.errorOf, 1
        findpropstrict glimt.serversocket.errorOf
        getlex glimt.serversocket.listenUnbound
        callproperty glimt.serversocket.errorOf, 1
        findpropstrict glimt.serversocket.errorOf
        getlex glimt.serversocket.closeUnbound
        callproperty glimt.serversocket.errorOf, 1
        findpropstrict glimt.serversocket.errorOf
        getlex glimt.serversocket.bindAfterClose
        callproperty glimt.serversocket.errorOf, 1
        findpropstrict glimt.serversocket.errorOf
        getlex glimt.serversocket.readWithoutLink
        callproperty glimt.serversocket.errorOf, 1
        findpropstrict glimt.serversocket.errorOf
        getlex glimt.serversocket.connectToHost
        callproperty glimt.serversocket.errorOf, 1
        callpropvoid trace, 10
        // An unbound socket, and one bound to every interface by default.
        getlex glimt.net.ServerSocket
        construct 0
        setlocal1
        findpropstrict trace
        pushstring "unbound"
        getlex glimt.net.ServerSocket
        getproperty isSupported
        getlocal1
        getproperty bound
        getlocal1
        getproperty listening
        getlocal1
        getproperty localAddress
        getlocal1
        getproperty localPort
        callpropvoid trace, 6
        getlocal1
        callpropvoid bind, 0
        findpropstrict trace
        pushstring "any"
        getlocal1
        getproperty bound
        getlocal1
        getproperty localAddress
        getlocal1
        getproperty localPort
        pushbyte 0
        greaterthan
        callpropvoid trace, 4
        getlocal1
        callpropvoid close, 0
        // The server the client talks to.
        findproperty glimt.serversocket.server
        findpropstrict glimt.serversocket.boundServer
        callproperty glimt.serversocket.boundServer, 0
        setproperty glimt.serversocket.server
        getlex glimt.serversocket.server
        pushstring "connect"
        getlex glimt.serversocket.onConnect
        callpropvoid addEventListener, 2
        getlex glimt.serversocket.server
        callpropvoid listen, 0
        findpropstrict trace
        pushstring "listening"
        getlex glimt.serversocket.server
        getproperty bound
        getlex glimt.serversocket.server
        getproperty listening
        getlex glimt.serversocket.server
        getproperty localAddress
        callpropvoid trace, 4
        findpropstrict trace
        pushstring "port"
        getlex glimt.serversocket.server
        getproperty localPort
        callpropvoid trace, 2
        returnvoid
    }
}

script init asm {
    getlocal0
    pushscope
    findpropstrict glimt.serversocket.start
    callpropvoid glimt.serversocket.start, 0
    returnvoid
}
