// The program of the loading movie: a class that loaded movies may see, and the functions the
// loader tests call to load a child movie into a chosen application domain, to look at what
// each domain defines and to watch the uncaught errors of the loader chain.
package glimt.parent {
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
    // current domain), the current domain for "same", a new domain under the system's for "new".
    public function contextFor(choice:*):* asm {
        getlocal1
        pushstring "child"
        ifne notChild
        pushnull
        returnvalue
    notChild:
        getlocal1
        pushstring "same"
        ifne notSame
        findpropstrict glimt.system.LoaderContext
        pushfalse
        getlex glimt.system.ApplicationDomain
        getproperty currentDomain
        constructprop glimt.system.LoaderContext, 2
        returnvalue
    notSame:
        findpropstrict glimt.system.LoaderContext
        pushfalse
        findpropstrict glimt.system.ApplicationDomain
        constructprop glimt.system.ApplicationDomain, 0
        constructprop glimt.system.LoaderContext, 2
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
        getlocal2
        setproperty requestedContentParent
        getlex glimt.parent.loader
        getlocal1
        getlocal3
        callpropvoid loadBytes, 2
        returnvoid
    }
}
