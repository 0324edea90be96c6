// The program of the loaded movie: a class of its own; its initializer traces whether its
// domain sees the loading movie's class and finds its own by name, and listens for enterFrame
// with a listener that throws, for the loader chain of uncaught errors.
package glimt.child {
    public class Thing {
        public function Thing() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    // What the loaded movie's code reads of objects of the loading movie.
    public function parentOf(object:*):* asm {
        getlocal1
        getproperty parent
        returnvalue
    }

    public function stageQualityOf(object:*):* asm {
        getlocal1
        getproperty stage
        getproperty quality
        returnvalue
    }

    public function onFrame(event:*):* asm {
        findpropstrict Error
        pushstring "child frame fails"
        constructprop Error, 1
        throw
    }
}

// The class first, as the default initializer would make it; then the movie's own work.
script init asm {
    getlocal0
    pushscope
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #0
    popscope
    initproperty glimt.child.Thing
    findpropstrict trace
    pushstring "child sees parent"
    getlex glimt.system.ApplicationDomain
    getproperty currentDomain
    pushstring "glimt.parent.Shared"
    callproperty hasDefinition, 1
    pushstring "finds itself"
    findpropstrict glimt.utils.getDefinitionByName
    pushstring "glimt.child.Thing"
    callproperty glimt.utils.getDefinitionByName, 1
    getlex glimt.child.Thing
    strictequals
    callpropvoid trace, 4
    findpropstrict glimt.display.Sprite
    constructprop glimt.display.Sprite, 0
    pushstring "enterFrame"
    getlex glimt.child.onFrame
    callpropvoid addEventListener, 2
    returnvoid
}
