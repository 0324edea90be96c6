// The program of the loading movie: a class that loaded movies may see, and the functions the
// loader tests call to load a child movie into a chosen application domain, to look at what
// each domain defines and to watch the uncaught errors of the loader chain.
package glimt.parent {
    import glimt.display.Shape;
    import glimt.events.EventDispatcher;
    import glimt.text.Font;

    public class Shared {
        public function Shared() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public var loader:* = null;

    // The context of a domain choice: null for "child" (the Loader makes a child of the
    // current domain), the current domain for "same", a new domain under the system's for "new",
    // each importing code; the current domain without code for "noCode", and the current domain
    // with the code import a new context has for "default".
    public function contextFor(choice:*):* asm {
        getlocal1
        pushstring "child"
        ifne notChild
        pushnull
        returnvalue
    notChild:
        getlocal1
        pushstring "default"
        ifne notDefault
        findpropstrict glimt.system.LoaderContext
        pushfalse
        getlex glimt.system.ApplicationDomain
        getproperty currentDomain
        constructprop glimt.system.LoaderContext, 2
        returnvalue
    notDefault:
        getlocal1
        pushstring "same"
        ifne notSame
        findpropstrict glimt.system.LoaderContext
        pushfalse
        getlex glimt.system.ApplicationDomain
        getproperty currentDomain
        constructprop glimt.system.LoaderContext, 2
        dup
        pushtrue
        setproperty allowCodeImport
        returnvalue
    notSame:
        getlocal1
        pushstring "noCode"
        ifne notNoCode
        findpropstrict glimt.system.LoaderContext
        pushfalse
        getlex glimt.system.ApplicationDomain
        getproperty currentDomain
        constructprop glimt.system.LoaderContext, 2
        dup
        pushfalse
        setproperty allowCodeImport
        returnvalue
    notNoCode:
        findpropstrict glimt.system.LoaderContext
        pushfalse
        findpropstrict glimt.system.ApplicationDomain
        constructprop glimt.system.ApplicationDomain, 0
        constructprop glimt.system.LoaderContext, 2
        dup
        pushtrue
        setproperty allowCodeImport
        returnvalue
    }

    // Whether a context made without arguments imports code.
    public function defaultCodeImport():* asm {
        findpropstrict glimt.system.LoaderContext
        constructprop glimt.system.LoaderContext, 0
        getproperty allowCodeImport
        returnvalue
    }

    // Traces a load event of the contentLoaderInfo with what it tells by then.
    public function onLoadEvent(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        callpropvoid trace, 1
        returnvoid
    }

    public function onIOError(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty errorID
        callpropvoid trace, 2
        returnvoid
    }

    // A new Loader, kept in loader, whose contentLoaderInfo traces its events.
    public function makeLoader():* asm {
        findproperty glimt.parent.loader
        findpropstrict glimt.display.Loader
        constructprop glimt.display.Loader, 0
        setproperty glimt.parent.loader
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        setlocal1
        getlocal1
        pushstring "init"
        getlex glimt.parent.onLoadEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "complete"
        getlex glimt.parent.onLoadEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "unload"
        getlex glimt.parent.onLoadEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "ioError"
        getlex glimt.parent.onIOError
        callpropvoid addEventListener, 2
        returnvoid
    }

    // A new Loader loads the bytes into the domain of the choice.
    public function loadChild(bytes:*, choice:*):* asm {
        findpropstrict glimt.parent.makeLoader
        callpropvoid glimt.parent.makeLoader, 0
        getlex glimt.parent.loader
        getlocal1
        findpropstrict glimt.parent.contextFor
        getlocal2
        callproperty glimt.parent.contextFor, 1
        callpropvoid loadBytes, 2
        returnvoid
    }

    // The Loader goes to (50, 30) in the container.
    public function placeLoader(container:*):* asm {
        getlex glimt.parent.loader
        pushbyte 50
        setproperty x
        getlex glimt.parent.loader
        pushbyte 30
        setproperty y
        getlocal1
        getlex glimt.parent.loader
        callpropvoid addChild, 1
        returnvoid
    }

    // A new Loader, placed at (50, 30) in the container, loads the bytes.
    public function showChild(bytes:*, container:*):* asm {
        findpropstrict glimt.parent.makeLoader
        callpropvoid glimt.parent.makeLoader, 0
        findpropstrict glimt.parent.placeLoader
        getlocal2
        callpropvoid glimt.parent.placeLoader, 1
        getlex glimt.parent.loader
        getlocal1
        callpropvoid loadBytes, 1
        returnvoid
    }

    // Whether the Loader's content has the Loader as its parent.
    public function contentIsLoadersChild():* asm {
        getlex glimt.parent.loader
        getproperty content
        getproperty parent
        getlex glimt.parent.loader
        strictequals
        returnvalue
    }

    // The same Loader loads other bytes.
    public function loadAgain(bytes:*):* asm {
        getlex glimt.parent.loader
        getlocal1
        callpropvoid loadBytes, 1
        returnvoid
    }

    // The same Loader loads the movie file the URL names.
    public function loadURL(url:*):* asm {
        getlex glimt.parent.loader
        findpropstrict glimt.net.URLRequest
        getlocal1
        constructprop glimt.net.URLRequest, 1
        callpropvoid load, 1
        returnvoid
    }

    // The same Loader loads the bytes with a context of the given policy-file flag and
    // security domain.
    public function loadWithContext(bytes:*, policy:*, security:*):* asm {
        getlex glimt.parent.loader
        getlocal1
        findpropstrict glimt.system.LoaderContext
        getlocal2
        pushnull
        getlocal3
        constructprop glimt.system.LoaderContext, 3
        dup
        pushtrue
        setproperty allowCodeImport
        callpropvoid loadBytes, 2
        returnvoid
    }

    // The same Loader loads the bytes into the given application domain.
    public function loadIntoDomain(bytes:*, domain:*):* asm {
        getlex glimt.parent.loader
        getlocal1
        findpropstrict glimt.system.LoaderContext
        pushfalse
        getlocal2
        constructprop glimt.system.LoaderContext, 2
        dup
        pushtrue
        setproperty allowCodeImport
        callpropvoid loadBytes, 2
        returnvoid
    }

    // Draws the Loader, its content with it, into a small bitmap.
    public function drawLoader():* asm {
        findpropstrict glimt.display.BitmapData
        pushbyte 4
        pushbyte 4
        constructprop glimt.display.BitmapData, 2
        getlex glimt.parent.loader
        callpropvoid draw, 1
        pushtrue
        returnvalue
    }

    // The Loader's content as the loading code reads it.
    public function loaderContent():* asm {
        getlex glimt.parent.loader
        getproperty content
        returnvalue
    }

    // The sandbox of the loading code.
    public function sandbox():* asm {
        getlex glimt.system.Security
        getproperty sandboxType
        returnvalue
    }

    // A Loader of its own, with no listener, loads the movie file the URL names.
    public function loadQuietly(url:*):* asm {
        findpropstrict glimt.display.Loader
        constructprop glimt.display.Loader, 0
        findpropstrict glimt.net.URLRequest
        getlocal1
        constructprop glimt.net.URLRequest, 1
        callpropvoid load, 1
        returnvoid
    }

    public function unloadAndStopChild():* asm {
        getlex glimt.parent.loader
        pushtrue
        callpropvoid unloadAndStop, 1
        returnvoid
    }

    // The Loader's content, kept by the program: once unloaded, nothing else holds it, and what
    // its timelines do then would depend on when the collector finds it.
    public var keptContent:* = null;

    public function keepContent():* asm {
        findproperty glimt.parent.keptContent
        getlex glimt.parent.loader
        getproperty content
        setproperty glimt.parent.keptContent
        returnvoid
    }

    public function fontNameOf(font:*, index:*, list:*):* asm {
        getlocal1
        getproperty fontName
        returnvalue
    }

    // The names of the fonts the loading code lists, joined by ";".
    public function fontNames():* asm {
        getlex glimt.text.Font
        pushfalse
        callproperty enumerateFonts, 1
        getlex glimt.parent.fontNameOf
        callproperty map, 1
        pushstring ";"
        callproperty join, 1
        returnvalue
    }

    public function unloadChild():* asm {
        getlex glimt.parent.loader
        callpropvoid unload, 0
        returnvoid
    }

    // Whether the running code's domain defines the name.
    public function parentSees(name:*):* asm {
        getlex glimt.system.ApplicationDomain
        getproperty currentDomain
        getlocal1
        callproperty hasDefinition, 1
        returnvalue
    }

    // Whether the loaded movie's domain defines the name.
    public function childDomainSees(name:*):* asm {
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        getproperty applicationDomain
        getlocal1
        callproperty hasDefinition, 1
        returnvalue
    }

    // Sets the content's bridge of the name (a LoaderInfo property) to a new object; true when
    // it reads back as that very object.
    public function bridgeRoundTrip(name:*):* asm {
        newobject 0
        setlocal2
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        getlocal1
        getlocal2
        setproperty [public]::[]
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        getlocal1
        getproperty [public]::[]
        getlocal2
        strictequals
        returnvalue
    }

    // Sets the content's bridge of the name to the value and answers what it reads back.
    public function setBridge(name:*, value:*):* asm {
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        getlocal1
        getlocal2
        setproperty [public]::[]
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        getlocal1
        getproperty [public]::[]
        returnvalue
    }

    public function contentInfo():* asm {
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        returnvalue
    }

    // The content's loaderInfo is the Loader's contentLoaderInfo; the content is the Loader's
    // one child.
    public function contentKnowsItsInfo():* asm {
        getlex glimt.parent.loader
        getproperty content
        getproperty loaderInfo
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        strictequals
        getlex glimt.parent.loader
        getproperty numChildren
        pushbyte 1
        equals
        bitand
        returnvalue
    }

    public function contentBytesLength():* asm {
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        getproperty bytes
        getproperty length
        returnvalue
    }

    public function currentDomain():* asm {
        getlex glimt.system.ApplicationDomain
        getproperty currentDomain
        returnvalue
    }

    public function newDomain(parent:*):* asm {
        findpropstrict glimt.system.ApplicationDomain
        getlocal1
        constructprop glimt.system.ApplicationDomain, 1
        returnvalue
    }

    public function definitionByName(name:*):* asm {
        findpropstrict glimt.utils.getDefinitionByName
        getlocal1
        callproperty glimt.utils.getDefinitionByName, 1
        returnvalue
    }

    // The uncaught errors of the loader chain: each listener traces where it saw the error
    // and the phase; the content's own LoaderInfo keeps the error off the console.
    public function onParentInfo(event:*):* asm {
        findpropstrict trace
        pushstring "parent info"
        getlocal1
        getproperty eventPhase
        getlocal1
        getproperty error
        callpropvoid trace, 3
        returnvoid
    }

    public function onLoader(event:*):* asm {
        findpropstrict trace
        pushstring "loader"
        getlocal1
        getproperty eventPhase
        callpropvoid trace, 2
        returnvoid
    }

    public function onContentInfo(event:*):* asm {
        findpropstrict trace
        pushstring "content info"
        getlocal1
        getproperty eventPhase
        getlocal1
        getproperty target
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        strictequals
        callpropvoid trace, 3
        getlocal1
        callpropvoid preventDefault, 0
        returnvoid
    }

    public function watch(parentInfo:*):* asm {
        getlocal1
        getproperty uncaughtErrorEvents
        pushstring "uncaughtError"
        getlex glimt.parent.onParentInfo
        callpropvoid addEventListener, 2
        getlex glimt.parent.loader
        getproperty uncaughtErrorEvents
        pushstring "uncaughtError"
        getlex glimt.parent.onLoader
        callpropvoid addEventListener, 2
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        getproperty uncaughtErrorEvents
        pushstring "uncaughtError"
        getlex glimt.parent.onContentInfo
        callpropvoid addEventListener, 2
        returnvoid
    }

    // Traces "progress" with the counts it carries.
    public function onProgress(event:*):* asm {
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

    // Traces "httpStatus" with its status.
    public function onStatus(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty status
        callpropvoid trace, 2
        returnvoid
    }

    // The Loader's contentLoaderInfo also traces "open", "progress", "httpStatus",
    // "securityError" (with its id) and "allComplete".
    public function watchLoad():* asm {
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        setlocal1
        getlocal1
        pushstring "open"
        getlex glimt.parent.onLoadEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "progress"
        getlex glimt.parent.onProgress
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "httpStatus"
        getlex glimt.parent.onStatus
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "securityError"
        getlex glimt.parent.onIOError
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "allComplete"
        getlex glimt.parent.onLoadEvent
        callpropvoid addEventListener, 2
        returnvoid
    }

    // The same Loader loads the URL with a context that asks for the server's policy file.
    public function loadURLChecked(url:*):* asm {
        getlex glimt.parent.loader
        findpropstrict glimt.net.URLRequest
        getlocal1
        constructprop glimt.net.URLRequest, 1
        findpropstrict glimt.system.LoaderContext
        pushtrue
        constructprop glimt.system.LoaderContext, 1
        callpropvoid load, 2
        returnvoid
    }

    // The length of the loaded bytes as the loading code reads them, or null.
    public function loadedBytes():* asm {
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        getproperty bytes
        dup
        pushnull
        ifeq none
        getproperty length
        returnvalue
    none:
        returnvalue
    }

    // Closes the Loader's stream.
    public function closeLoad():* asm {
        getlex glimt.parent.loader
        callpropvoid close, 0
        returnvoid
    }

    // The same Loader loads the URL into the given parent.
    public function loadURLInto(url:*, parent:*):* asm {
        findpropstrict glimt.system.LoaderContext
        constructprop glimt.system.LoaderContext, 0
        setlocal3
        getlocal3
        getlocal2
        setproperty requestedContentParent
        getlex glimt.parent.loader
        findpropstrict glimt.net.URLRequest
        getlocal1
        constructprop glimt.net.URLRequest, 1
        getlocal3
        callpropvoid load, 2
        returnvoid
    }

    // The same Loader loads the bytes into the given parent.
    public function loadBytesInto(bytes:*, parent:*):* asm {
        findpropstrict glimt.system.LoaderContext
        constructprop glimt.system.LoaderContext, 0
        setlocal3
        getlocal3
        pushtrue
        setproperty allowCodeImport
        getlocal3
        getlocal2
        setproperty requestedContentParent
        getlex glimt.parent.loader
        getlocal1
        getlocal3
        callpropvoid loadBytes, 2
        returnvoid
    }

    // The security domain of the loading code, as its class gives it.
    public function currentSecurityDomain():* asm {
        getlex glimt.system.SecurityDomain
        getproperty currentDomain
        returnvalue
    }

    // Whether two reads of the class's currentDomain give one object.
    public function sameSecurityDomainTwice():* asm {
        getlex glimt.system.SecurityDomain
        getproperty currentDomain
        getlex glimt.system.SecurityDomain
        getproperty currentDomain
        strictequals
        returnvalue
    }

    // The security domain of the loading code, kept in kept (its class holds it only weakly).
    public var kept:* = null;
    public function keepSecurityDomain():* asm {
        findproperty glimt.parent.kept
        getlex glimt.system.SecurityDomain
        getproperty currentDomain
        setproperty glimt.parent.kept
        getlex glimt.parent.kept
        returnvalue
    }

    // A SecurityDomain made by the script itself.
    public function newSecurityDomain():* asm {
        findpropstrict glimt.system.SecurityDomain
        constructprop glimt.system.SecurityDomain, 0
        returnvalue
    }

    // The same Loader loads the URL with the security domain in its context (and the current
    // application domain).
    public function loadURLInSecurityDomain(url:*, security:*):* asm {
        getlex glimt.parent.loader
        findpropstrict glimt.net.URLRequest
        getlocal1
        constructprop glimt.net.URLRequest, 1
        findpropstrict glimt.system.LoaderContext
        pushfalse
        getlex glimt.system.ApplicationDomain
        getproperty currentDomain
        getlocal2
        constructprop glimt.system.LoaderContext, 3
        callpropvoid load, 2
        returnvoid
    }

    // The same Loader loads the request; checked asks for the server's policy file.
    public function loadRequest(request:*, checked:*):* asm {
        getlex glimt.parent.loader
        getlocal1
        findpropstrict glimt.system.LoaderContext
        getlocal2
        constructprop glimt.system.LoaderContext, 1
        callpropvoid load, 2
        returnvoid
    }

    // Whether the value is an instance of the class this movie's code sees under the name.
    public function isInstanceOf(value:*, name:*):* asm {
        getlocal1
        findpropstrict glimt.utils.getDefinitionByName
        getlocal2
        callproperty glimt.utils.getDefinitionByName, 1
        instanceof
        returnvalue
    }

    // The listener that keeps the last event it heard.
    public var heard:* = null;
    public function onHeard(event:*):* asm {
        findproperty glimt.parent.heard
        getlocal1
        setproperty glimt.parent.heard
        returnvoid
    }

    // The contentLoaderInfo's "httpStatus" event is kept in heard.
    public function keepStatusEvent():* asm {
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        pushstring "httpStatus"
        getlex glimt.parent.onHeard
        callpropvoid addEventListener, 2
        returnvoid
    }

    // The Loader's listener for the type keeps the event it hears in heard.
    public function listenOn(type:*):* asm {
        getlex glimt.parent.loader
        getlocal1
        getlex glimt.parent.onHeard
        callpropvoid addEventListener, 2
        returnvoid
    }

    // Traces "status", whether the load was redirected and the URL that answered.
    public function onStatusDetails(event:*):* asm {
        findpropstrict trace
        pushstring "status"
        getlocal1
        getproperty redirected
        getlocal1
        getproperty responseURL
        callpropvoid trace, 3
        returnvoid
    }

    public function watchStatusDetails():* asm {
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        pushstring "httpStatus"
        getlex glimt.parent.onStatusDetails
        callpropvoid addEventListener, 2
        returnvoid
    }

    // A new Loader loads the bytes and only then listens for "init" and "complete".
    public function loadThenListen(bytes:*):* asm {
        findproperty glimt.parent.loader
        findpropstrict glimt.display.Loader
        constructprop glimt.display.Loader, 0
        setproperty glimt.parent.loader
        getlex glimt.parent.loader
        getlocal1
        callpropvoid loadBytes, 1
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        setlocal2
        getlocal2
        pushstring "init"
        getlex glimt.parent.onLoadEvent
        callpropvoid addEventListener, 2
        getlocal2
        pushstring "complete"
        getlex glimt.parent.onLoadEvent
        callpropvoid addEventListener, 2
        returnvoid
    }

    // The context of the domain choice with the imageDecodingPolicy set, unless it is null.
    public function contextWith(choice:*, policy:*):* asm {
        findpropstrict glimt.parent.contextFor
        getlocal1
        callproperty glimt.parent.contextFor, 1
        setlocal3
        getlocal2
        pushnull
        ifeq done
        getlocal3
        pushnull
        ifne set
        findpropstrict glimt.system.LoaderContext
        constructprop glimt.system.LoaderContext, 0
        setlocal3
        getlocal3
        pushtrue
        setproperty allowCodeImport
    set:
        getlocal3
        getlocal2
        setproperty imageDecodingPolicy
    done:
        getlocal3
        returnvalue
    }

    // The same Loader loads the URL with the context of the choice and the policy.
    public function loadURLWith(url:*, choice:*, policy:*):* asm {
        getlex glimt.parent.loader
        findpropstrict glimt.net.URLRequest
        getlocal1
        constructprop glimt.net.URLRequest, 1
        findpropstrict glimt.parent.contextWith
        getlocal2
        getlocal3
        callproperty glimt.parent.contextWith, 2
        callpropvoid load, 2
        returnvoid
    }

    // The same Loader loads the bytes with the context of the choice and the policy.
    public function loadBytesWith(bytes:*, choice:*, policy:*):* asm {
        getlex glimt.parent.loader
        getlocal1
        findpropstrict glimt.parent.contextWith
        getlocal2
        getlocal3
        callproperty glimt.parent.contextWith, 2
        callpropvoid loadBytes, 2
        returnvoid
    }

    // The data input of an asynchronous file promise: the bytes of a ByteArray, and the events
    // the tests send.
    public class PromiseInput extends EventDispatcher {
        public var data:*;
        public function PromiseInput(bytes:*) asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty data
            returnvoid
        }
        public function get bytesAvailable():* asm {
            getlocal0
            getproperty data
            getproperty bytesAvailable
            returnvalue
        }
        public function readBytes(bytes:*, offset:*, length:*):* asm {
            getlocal0
            getproperty data
            getlocal1
            getlocal2
            getlocal3
            callpropvoid readBytes, 3
            returnvoid
        }
    }

    // A file promise over a ByteArray: open gives a PromiseInput when asynchronous, else the
    // array itself; open, close and reportError are traced.
    public class BytesPromise {
        public var input:*;
        public var async:*;
        public function BytesPromise(bytes:*, async:*) asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal2
            setproperty async
            getlocal2
            iffalse plain
            getlocal0
            findpropstrict glimt.parent.PromiseInput
            getlocal1
            constructprop glimt.parent.PromiseInput, 1
            setproperty input
            returnvoid
        plain:
            getlocal0
            getlocal1
            setproperty input
            returnvoid
        }
        public function open():* asm {
            findpropstrict trace
            pushstring "promise open"
            callpropvoid trace, 1
            getlocal0
            getproperty input
            returnvalue
        }
        public function close():* asm {
            findpropstrict trace
            pushstring "promise close"
            callpropvoid trace, 1
            returnvoid
        }
        public function reportError(e:*):* asm {
            findpropstrict trace
            pushstring "promise error"
            getlocal1
            getproperty errorID
            callpropvoid trace, 2
            returnvoid
        }
        public function get isAsync():* asm {
            getlocal0
            getproperty async
            returnvalue
        }
        public function get relativePath():* asm {
            pushstring "promised.bin"
            returnvalue
        }
    }

    public var promise:* = null;

    // The Loader reads a new promise over the bytes.
    public function loadPromise(bytes:*, async:*):* asm {
        findproperty glimt.parent.promise
        findpropstrict glimt.parent.BytesPromise
        getlocal1
        getlocal2
        constructprop glimt.parent.BytesPromise, 2
        setproperty glimt.parent.promise
        getlex glimt.parent.loader
        getlex glimt.parent.promise
        callpropvoid loadFilePromise, 1
        returnvoid
    }

    // The promise's input dispatches an event of the type (an IOErrorEvent with the id).
    public function sendPromiseEvent(type:*, id:*):* asm {
        getlex glimt.parent.promise
        getproperty input
        findpropstrict glimt.events.IOErrorEvent
        getlocal1
        pushfalse
        pushfalse
        pushstring "read failed"
        getlocal2
        constructprop glimt.events.IOErrorEvent, 5
        callpropvoid dispatchEvent, 1
        returnvoid
    }

    // Unloads the Loader from a listener.
    public function unloadOnEvent(event:*):* asm {
        findpropstrict trace
        pushstring "unloading on"
        getlocal1
        getproperty type
        callpropvoid trace, 2
        getlex glimt.parent.loader
        callpropvoid unload, 0
        returnvoid
    }

    // The Loader unloads when its contentLoaderInfo dispatches the type.
    public function unloadOn(type:*):* asm {
        getlex glimt.parent.loader
        getproperty contentLoaderInfo
        getlocal1
        getlex glimt.parent.unloadOnEvent
        callpropvoid addEventListener, 2
        returnvoid
    }

    // URL loads: a URLLoader or a URLStream of the loading movie's code, each tracing its
    // events ("open", "progress" with its counts, "httpStatus" with its status, "complete",
    // "ioError" and "securityError" with their ids).
    public var urlLoader:* = null;
    public var urlStream:* = null;

    public function watchURL(target:*):* asm {
        getlocal1
        pushstring "open"
        getlex glimt.parent.onLoadEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "progress"
        getlex glimt.parent.onProgress
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "httpStatus"
        getlex glimt.parent.onStatus
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "complete"
        getlex glimt.parent.onLoadEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "ioError"
        getlex glimt.parent.onIOError
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "securityError"
        getlex glimt.parent.onIOError
        callpropvoid addEventListener, 2
        returnvoid
    }

    // A new watched URLLoader that delivers in the format.
    public function makeURLLoader(format:*):* asm {
        findproperty glimt.parent.urlLoader
        findpropstrict glimt.net.URLLoader
        constructprop glimt.net.URLLoader, 0
        setproperty glimt.parent.urlLoader
        getlex glimt.parent.urlLoader
        getlocal1
        setproperty dataFormat
        findpropstrict glimt.parent.watchURL
        getlex glimt.parent.urlLoader
        callpropvoid glimt.parent.watchURL, 1
        returnvoid
    }

    // A new watched URLStream.
    public function makeURLStream():* asm {
        findproperty glimt.parent.urlStream
        findpropstrict glimt.net.URLStream
        constructprop glimt.net.URLStream, 0
        setproperty glimt.parent.urlStream
        findpropstrict glimt.parent.watchURL
        getlex glimt.parent.urlStream
        callpropvoid glimt.parent.watchURL, 1
        returnvoid
    }

    public function urlLoaderObject():* asm {
        getlex glimt.parent.urlLoader
        returnvalue
    }

    public function urlStreamObject():* asm {
        getlex glimt.parent.urlStream
        returnvalue
    }

    // The URLLoader's data as text.
    public function urlLoaderData():* asm {
        getlex glimt.parent.urlLoader
        getproperty data
        coerce_s
        returnvalue
    }

    // The stream's "httpResponseStatus" traced with its status.
    public function watchResponseStatus(target:*):* asm {
        getlocal1
        pushstring "httpResponseStatus"
        getlex glimt.parent.onStatus
        callpropvoid addEventListener, 2
        returnvoid
    }

    // The URLStream closes itself at its first "progress".
    public function closeStreamOnProgress():* asm {
        getlex glimt.parent.urlStream
        pushstring "progress"
        getlex glimt.parent.closeURLStream
        callpropvoid addEventListener, 2
        returnvoid
    }

    public function closeURLStream(event:*):* asm {
        findpropstrict trace
        pushstring "closing"
        callpropvoid trace, 1
        getlex glimt.parent.urlStream
        callpropvoid close, 0
        returnvoid
    }

    // Sets the URLStream's property of the name to the value.
    public function setOnStream(name:*, value:*):* asm {
        getlex glimt.parent.urlStream
        getlocal1
        getlocal2
        setproperty [public]::[]
        returnvoid
    }

    // A 30 x 20 red rectangle: the library symbol that images of text fields name.
    public class ImageSymbol extends Shape {
        public function ImageSymbol() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getproperty graphics
            dup
            pushint 16711680
            callpropvoid beginFill, 1
            dup
            pushbyte 0
            pushbyte 0
            pushbyte 30
            pushbyte 20
            callpropvoid drawRect, 4
            callpropvoid endFill, 0
            returnvoid
        }
    }

    public var imageField:* = null;

    // A word-wrapped multiline field of 200 x 150 pixels at (0, 0) in the container, given the
    // HTML text once it is there.
    public function showImageField(container:*, html:*):* asm {
        findproperty glimt.parent.imageField
        findpropstrict glimt.text.TextField
        constructprop glimt.text.TextField, 0
        setproperty glimt.parent.imageField
        getlex glimt.parent.imageField
        pushshort 200
        setproperty width
        getlex glimt.parent.imageField
        pushshort 150
        setproperty height
        getlex glimt.parent.imageField
        pushtrue
        setproperty multiline
        getlex glimt.parent.imageField
        pushtrue
        setproperty wordWrap
        getlocal1
        getlex glimt.parent.imageField
        callpropvoid addChild, 1
        getlex glimt.parent.imageField
        getlocal2
        setproperty htmlText
        returnvoid
    }

    // The image field made single-line, neither multiline nor wrapping, then given the HTML text.
    public function singleLineImageField(html:*):* asm {
        getlex glimt.parent.imageField
        pushfalse
        setproperty multiline
        getlex glimt.parent.imageField
        pushfalse
        setproperty wordWrap
        getlex glimt.parent.imageField
        getlocal1
        setproperty htmlText
        returnvoid
    }

    // The load of the image with the id traces its "complete" or "ioError".
    public function watchImage(id:*):* asm {
        getlex glimt.parent.imageField
        getlocal1
        callproperty getImageReference, 1
        getproperty contentLoaderInfo
        dup
        pushstring "complete"
        getlex glimt.parent.onLoadEvent
        callpropvoid addEventListener, 2
        pushstring "ioError"
        getlex glimt.parent.onIOError
        callpropvoid addEventListener, 2
        returnvoid
    }

    // "null", or the image's object, its position and its size in the field.
    public function imageReport(id:*):* asm {
        getlex glimt.parent.imageField
        getlocal1
        callproperty getImageReference, 1
        coerce_a
        setlocal2
        getlocal2
        pushnull
        ifne found
        pushstring "null"
        returnvalue
    found:
        getlocal2
        coerce_s
        pushstring " "
        add
        getlocal2
        getproperty x
        add
        pushstring ","
        add
        getlocal2
        getproperty y
        add
        pushstring " "
        add
        getlocal2
        getproperty width
        add
        pushstring "x"
        add
        getlocal2
        getproperty height
        add
        returnvalue
    }

    // The field's text replaced by nothing.
    public function clearImageField():* asm {
        getlex glimt.parent.imageField
        pushbyte 0
        getlex glimt.parent.imageField
        getproperty length
        pushstring ""
        callpropvoid replaceText, 3
        returnvoid
    }

    // The field's number of lines and text length.
    public function imageFieldLines():* asm {
        getlex glimt.parent.imageField
        getproperty numLines
        coerce_s
        pushstring " "
        add
        getlex glimt.parent.imageField
        getproperty length
        add
        returnvalue
    }

    // Throws an Error of this movie's domain with the message and the error number.
    public function throwError(message:*, id:*):* asm {
        findpropstrict Error
        getlocal1
        getlocal2
        constructprop Error, 2
        throw
    }

    // A new NetConnection connected to no server.
    public function connectedNowhere():* asm {
        findpropstrict glimt.net.NetConnection
        constructprop glimt.net.NetConnection, 0
        dup
        pushnull
        callpropvoid connect, 1
        returnvalue
    }

    // A new NetStream on the connection.
    public function streamOn(connection:*):* asm {
        findpropstrict glimt.net.NetStream
        getlocal1
        constructprop glimt.net.NetStream, 1
        returnvalue
    }

    // The streams a new NetMonitor lists.
    public function listedStreams():* asm {
        findpropstrict glimt.net.NetMonitor
        constructprop glimt.net.NetMonitor, 0
        callproperty listStreams, 0
        returnvalue
    }
}
