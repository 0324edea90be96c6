#pragma once

// What the compiled methods of the bench and its apparatus share: the views call each other's
// fields and methods by name, as their scripts would, so these helpers read, write and call
// public properties of any object and make the numbers, flags and texts they pass.

#include "app/CoreScript/ModelScript.h"
#include "vm/core/Exception.h"

#include <csetjmp>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace pondrak::labblock::bench {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Names of properties and classes are interned as constants: pass string literals.
class Ops {
public:
    explicit Ops(MethodEnv* env)
        : env(env)
    {
    }

    Atom get(Atom object, const char* name) const { return property(object, name, env); }
    void set(Atom object, const char* name, Atom value) const { setProperty(object, name, value, env); }
    Atom call(Atom object, const char* name, std::initializer_list<Atom> arguments = {}) const
    {
        return callMethod(object, name, env, arguments);
    }
    // A property by a name known only at run time (a dynamic object's key).
    Atom at(Atom object, const std::string& key) const;
    void setAt(Atom object, const std::string& key, Atom value) const;
    double num(Atom object, const char* name) const;
    bool flag(Atom object, const char* name) const;
    std::string text(Atom object, const char* name) const;
    bool is(Atom object, const char* name, const char* value) const { return text(object, name) == value; }
    void setNum(Atom object, const char* name, double value) const { set(object, name, number(value)); }
    void setFlag(Atom object, const char* name, bool value) const { set(object, name, boolAtom(value)); }
    void setText(Atom object, const char* name, const std::string& value) const { set(object, name, str(value)); }
    // A child clip by its path of names ("iD", "Device_1"): each step a public property.
    Atom child(Atom object, std::initializer_list<const char*> path) const;
    void gotoAndStop(Atom clip, Atom frame) const { call(clip, "gotoAndStop", { frame }); }

    Atom number(double value) const { return numberAtom(env, value); }
    Atom str(const std::string& value) const { return textAtom(env, value); }
    bool truthy(Atom value) const;
    // A new instance of a class of the block, or of any visible definition by qualified name.
    Atom make(const char* className, std::initializer_list<Atom> arguments = {}) const;
    Atom makeDefinition(const char* qualifiedName, std::initializer_list<Atom> arguments = {}) const;
    // A declared field of a view, private ones too (its slot).
    Atom own(Atom object, const char* name) const { return slotOf(atomToScriptObject(object), name, env); }
    double ownNum(Atom object, const char* name) const;
    bool ownFlag(Atom object, const char* name) const { return truthy(own(object, name)); }
    // Sets a declared field of a view (its slot): fields typed by the declaration are coerced.
    void field(Atom object, const char* name, Atom value) const;

    // The controller "pPan", a child of the display root above the view (TypeError 1009 when the
    // view is off the display list or the root has none).
    Atom controller(Atom view) const;
    // The laboratory's language, iLoc.LG.
    std::string language() const;
    // Plays a sound of the bench's sound bank at the volume and pan given (a pan of NaN leaves
    // the sound's own transform); the channel, or null.
    Atom playSound(Atom lab, const char* key, double volume, double pan) const;
    // Records one line of the lab report: the action word of ActionType and its arguments.
    void report(Atom lab, const char* action, std::initializer_list<Atom> arguments) const;
    // A function bound to a method of the receiver by name, to register as a listener.
    Atom listener(Atom receiver, const char* method) const { return get(receiver, method); }
    void listen(Atom target, const char* type, Atom receiver, const char* method) const;
    void unlisten(Atom target, const char* type, Atom receiver, const char* method) const;
    Atom stageOf(Atom view) const;
    // Runs the body and tells whether it ended without a script error (the error is dropped).
    template <typename Body> bool tried(Body body) const;

    MethodEnv* env;
};

template <typename Body> [[gnu::noinline]] bool Ops::tried(Body body) const
{
    AvmCore* core = coreOf(env);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        body();
        frame.endTry();
        return true;
    }
    frame.beginCatch();
    return false;
}

// Runs the body with a script error caught: the error, or null. A script error leaves the
// frames it jumps over without running destructors, so the C++ records the body fills belong
// to its caller, which lets them go before it throws the error on.
template <typename Body> [[gnu::noinline]] Exception* scriptError(AvmCore* core, Body body)
{
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        body();
        frame.endTry();
        return nullptr;
    }
    frame.beginCatch();
    return core->pendingException();
}

// A class the laboratory finds by its qualified name, and a new object of it: error 1001 naming
// the class while no part of the system defines it yet.
Atom definitionWhenBuilt(const Ops& ops, const char* qualifiedName);
Atom makeWhenBuilt(const Ops& ops, const char* qualifiedName, std::initializer_list<Atom> arguments = {});

// The depth look shared by heaters, stands and tripods: scale, darkening and the cross-fade of
// the sharp and blurred art, and the sound's volume and pan kept in the view's fields.
void applySupportLook(const Ops& ops, Atom view, double x, double y, std::initializer_list<Atom> scaled,
    Atom sharp, Atom blurred, Atom tinted);
// A frame of a clip's timeline (counted from 1) and the public method of the clip that is its
// script.
struct TimelineScript {
    int frame;
    const char* method;
};
// Registers each method as the script of its frame, under the frame's index from 0.
void registerTimelineScripts(const Ops& ops, Atom clip, std::initializer_list<TimelineScript> scripts);
// A gt.motion.Color whose brightness is the given value.
Atom brightnessColor(const Ops& ops, double brightness);
// A short haptic pulse of a feedback type of the haptic extension ("IMPACT", "CLICK"): a new
// generator each time, performed at once and not kept. Error 1001 while the extension's classes
// are missing from the block.
void hapticTap(const Ops& ops, const char* type);
// The welcome tutorial (the child "iWc" of the view's display root) plays on when it waits on the
// frame given: its step has just been taught. Nothing happens off the display list or without a
// tutorial.
void moveWelcomeOnFrom(const Ops& ops, Atom view, double frame);
// A discovery for the achievement book (the document's "myAch", found on the root of the
// view's display list): a formula ("f"), a chemical ("c"), a product ("p") or a kind of
// reaction ("s"), by name. Nothing happens before the book exists.
void reportDiscovery(const Ops& ops, Atom view, const std::string& name, const char* type);
// Closes the controller's creator panel when it is open (frame 2, then frame 3).
void closeCreator(const Ops& ops, Atom controller);
// The count of the controller's name counter of a type after adding one.
double nextOfType(const Ops& ops, Atom controller, const std::string& type);
// The entries of a link list that are neither null nor undefined.
ArrayObject* linkRecords(const Ops& ops, Atom linkBox);
struct Each;
// The items of the bench's table in creation order, then any other entries of the table; null
// entries included.
Each tableItems(const Ops& ops, Atom lab);
// The values of an object's own enumerable properties, in enumeration order.
ArrayObject* valuesOf(const Ops& ops, Atom object);
// One draw of the script's Math.random, so that the laboratory's random looks follow the
// script's own sequence.
double mathRandom(const Ops& ops);

// A frame (counted from 1) and the public method that is its script.
struct SymbolFrameScript {
    int frame;
    const char* method;
};
// Builds a library symbol's clip and registers its scripts, each under its frame's index from 0.
// The script of the frame the clip stands on also runs at once: the player runs it at its next
// frame-script pass only if the clip is still on that frame then, and a clip of several frames
// has moved on. Every such script may run twice (a stop, listeners added again).
Atom buildWithFrameScripts(ScriptObject* receiver, MethodEnv* env, std::initializer_list<SymbolFrameScript> scripts);

// Walks a collector's Array with a range for. Lists the walks call scripts from live in the
// collector's memory: a script error leaves a compiled method without running destructors.
struct Each {
    ArrayObject* list;
    struct Step {
        ArrayObject* list;
        uint32_t index;
        Atom operator*() const { return list->getUintProperty(index); }
        Step& operator++()
        {
            ++index;
            return *this;
        }
        bool operator!=(const Step& other) const { return index != other.index; }
    };
    Step begin() const { return { list, 0 }; }
    Step end() const { return { list, list ? list->get_length() : 0 }; }
};

} // namespace pondrak::labblock::bench
