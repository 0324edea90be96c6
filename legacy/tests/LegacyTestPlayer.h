/*
 * Gives the tests a player that runs without a real display list or movie. TestPlayer owns the
 * clips of its levels, each clip owns its children, and TestNode stands in for the display side by
 * keeping what is written to it. Values are made through the player's helpers and passed to
 * natives directly with invoke, or to function objects with callFunction and callMember, which go
 * by way of the operand stack. Script objects of clips point back at the clips, so the player's
 * destructor detaches them before the clips go.
 */
#pragma once

#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"

#include "foundation/text/GlimtString16.h"
#include "gc/SystemAlloc.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace legacytest {

using namespace legacy;

// A clip of a small display tree: a name, a parent and children in sibling order.
class TestClip : public ScriptThread {
public:
    // The level stays -1 for a clip made by addChild; only the player's addLevel gives a number.
    TestClip(std::string name, TestClip* parent, int32_t level = -1)
        : m_name(std::move(name))
        , m_parent(parent)
        , m_level(level)
    {
    }
    const char* instanceName() const override { return m_name.c_str(); }
    ScriptThread* parentThread() const override { return m_parent; }
    int32_t levelNumber() const override { return m_level; }
    ScriptThread* findChild(foundation::StringRep16* name, CaseRule rule) const override
    {
        // newUTF8 hands over a buffer that must go back through systemFree, so the text is copied
        // out first. A null result is searched for as an empty name.
        char* wanted = name->newUTF8();
        std::string text = wanted ? wanted : "";
        grumel::systemFree(wanted);
        for (TestClip* child : m_children) {
            // Names are compared in sibling order and the first match wins. Under any rule but
            // Sensitive both sides are lowered, so "Ball" finds "bALL".
            if (rule == CaseRule::Sensitive ? child->m_name == text : lower(child->m_name) == lower(text))
                return child;
        }
        return nullptr;
    }
    TestClip* addChild(const std::string& name)
    {
        // The clip is held by pointer, so growth of the vector does not move it and the plain
        // pointers in m_children stay valid.
        m_owned.push_back(std::make_unique<TestClip>(name, this));
        m_children.push_back(m_owned.back().get());
        return m_children.back();
    }
    const std::vector<TestClip*>& children() const { return m_children; }
    int32_t frameOfLabel(const char* label) const override
    {
        // Labels are compared with case, and the first entry of that name wins; -1 means there is
        // none, as 0 is a real frame.
        for (const auto& [name, frame] : labels) {
            if (name == label)
                return frame;
        }
        return -1;
    }
    // Frame labels and the frame (from 0) each names.
    std::vector<std::pair<std::string, int32_t>> labels;
    // Takes the clip out of the sibling list only. m_owned still holds it, so pointers to it stay
    // valid for as long as this parent lives.
    void removeChild(TestClip* child)
    {
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (m_children[i] == child)
                m_children.erase(m_children.begin() + static_cast<long>(i));
        }
    }

private:
    static std::string lower(std::string text)
    {
        // Only the letters A to Z change, 'A' (65) becoming 'a' (97). The bytes of other UTF-8
        // characters are left alone, so accented letters still differ by case.
        for (char& c : text)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        return text;
    }
    std::string m_name;
    TestClip* m_parent;
    int32_t m_level;
    std::vector<TestClip*> m_children;
    std::vector<std::unique_ptr<TestClip>> m_owned;
};

// A display node that keeps what is written to it.
class TestNode : public ClipDisplayNode {
public:
    int32_t translation(Axis axis) const override { return position[axis]; }
    void setTranslation(Axis axis, int32_t twips) override { position[axis] = twips; }
    double scale(Axis axis) const override { return scales[axis]; }
    void setScale(Axis axis, double percent) override { scales[axis] = percent; }
    double rotation() const override { return degrees; }
    void setRotation(double value) override { degrees = value; }
    int32_t alphaMultiplier() const override { return alpha; }
    void setAlphaMultiplier(int32_t multiplier) override { alpha = multiplier; }
    bool visible() const override { return shown; }
    void setVisible(bool value) override { shown = value; }
    double boundsSize(Axis axis) const override { return bounds[axis]; }
    // The setter takes pixels but the field keeps twentieths of them, which is what boundsSize
    // returns: writing 30 reads back as 600.
    void setBoundsSize(Axis axis, double pixels) override { bounds[axis] = pixels * 20; }
    // The timeline answers are constants: frame 2 of 10 with 4 loaded. Tests may rely on these
    // numbers, so changing one can alter their results.
    int32_t currentFrame() const override { return 2; }
    int32_t frameCount() const override { return 10; }
    int32_t framesLoaded() const override { return 4; }
    bool isMainTimeline() const override { return true; }
    const char* movieURL() const override { return "http://host/movie"; }
    const char* dropTarget() const override { return "/a"; }
    int32_t mouse(Axis axis) const override { return axis == X ? 30 : 40; }
    int focusRect() const override { return focus; }
    void setFocusRect(int setting) override { focus = setting; }
    // The matrix is copied out in either case; the return value alone says whether the node counts
    // as having one.
    bool getMatrix(foundation::MATRIX* out) const override
    {
        *out = matrix;
        return hasMatrix;
    }
    // Leaves hasMatrix as it is, so a test that wants getMatrix to return true sets that field
    // itself. The counter lets a test tell a repeated store of the same matrix from none.
    void setMatrix(const foundation::MATRIX& m) override
    {
        matrix = m;
        ++matrixStores;
    }

    int32_t position[2] { 0, 0 };
    double scales[2] { 100, 100 };
    double degrees { 0 };
    int32_t alpha { 256 };
    bool shown { true };
    double bounds[2] { 2000, 1000 };
    int focus { -1 };
    bool hasMatrix { false };
    foundation::MATRIX matrix {};
    int matrixStores { 0 };
    glimt::render::ColorTransform colorTransform() const override { return color; }
    void setColorTransform(const glimt::render::ColorTransform& transform) override { color = transform; }
    void markChangedByScript(bool flagged) override
    {
        // Counts the calls and keeps only the last flag.
        ++scriptChanges;
        flaggedByScript = flagged;
    }
    glimt::render::ColorTransform color = glimt::render::ColorTransform::identity();
    int scriptChanges { 0 };
    bool flaggedByScript { false };
};

// A player whose security answers can be set per object.
class TestPlayer : public CorePlayer {
public:
    // Both versions start out equal. A later setContentVersion in a test changes the content
    // version alone.
    explicit TestPlayer(int version = 10)
    {
        setContentVersion(version);
        setRootContentVersion(version);
    }
    // The level list is a member of this class and is destroyed before the CorePlayer part, so
    // this body is the last point at which the clips and the core player both exist.
    ~TestPlayer() override
    {
        // Clip objects point at the clips: detach them while the clips still exist.
        for (auto& level : m_ownedLevels)
            detachTree(level.get());
    }
    bool canAccessObject(ScriptObject* object, bool) const override
    {
        // A test refuses access to an object by giving it a securityDomain other than 0. A null
        // object is allowed.
        return !object || object->securityDomain == 0;
    }
    TestClip* addLevel(int32_t level)
    {
        // The player owns the clip and setLevel gets a plain pointer to it. A clip put in the
        // place of an earlier one does not free that one, which lives until the player goes.
        m_ownedLevels.push_back(std::make_unique<TestClip>("", nullptr, level));
        setLevel(level, m_ownedLevels.back().get());
        return m_ownedLevels.back().get();
    }

    ScriptAtom name(const char* text) { return intern(text); }
    foundation::StringRep16* rep(const char* text) { return intern(text).getStringRep(); }
    ScriptAtom number(double x) { return newNumberAtom(x); }
    ScriptAtom string(const char* text)
    {
        ScriptAtom atom;
        atom.initString(this, text, calcContentVersion());
        return atom;
    }
    ScriptAtom boolean(bool b)
    {
        ScriptAtom atom;
        atom.initBoolean(b);
        return atom;
    }
    ScriptAtom object(ScriptObject* o)
    {
        ScriptAtom atom;
        atom.initObject(o);
        return atom;
    }
    // Calls a native handler directly with a call record of these values.
    ScriptAtom invoke(NativeFunction handler, int64_t methodId, const ScriptAtom& thisValue,
        std::vector<ScriptAtom> args = {}, bool construct = false)
    {
        // args was taken by value, so the record points at a writable copy that lasts until the
        // handler returns. The operand stack is not used.
        NativeCallInfo call { this, nullptr, static_cast<int32_t>(args.size()), args.data(), construct, ScriptAtom(),
            thisValue, methodId, 0, nullptr };
        handler(call);
        // A constructor leaves its object in thisValue, which may differ from the one passed in,
        // so that is returned instead of the result.
        return construct ? call.thisValue : call.result;
    }
    // Calls a function object as content does: arguments on the operand stack, the result popped.
    ScriptAtom callFunction(ScriptObject* function, ScriptObject* thisObject, const std::vector<ScriptAtom>& args)
    {
        // Pushed last to first, so that the first argument ends on top: for (a, b), b goes on and
        // then a. The condition tests i before lowering it, so the unsigned index ends at 0 and an
        // empty list pushes nothing.
        for (size_t i = args.size(); i-- > 0;)
            operandStack().push(args[i]);
        // The name is left blank because the function itself is given; callMember does the
        // opposite and has it looked up by name.
        return callMethodForResult(thisObject, ScriptAtom(), static_cast<int32_t>(args.size()), false, function);
    }
    // Calls the named member of an object, as a constructor when construct is set.
    ScriptAtom callMember(ScriptObject* object, const char* member, const std::vector<ScriptAtom>& args,
        bool construct = false)
    {
        for (size_t i = args.size(); i-- > 0;)
            operandStack().push(args[i]);
        return callMethodForResult(object, intern(member), static_cast<int32_t>(args.size()), construct);
    }
    ScriptAtom member(ScriptObject* object, const char* name)
    {
        ScriptAtom value;
        getMember(object, intern(name).getStringRep(), &value);
        return value;
    }
    ScriptObject* global() { return getGlobalObject(true); }
    // What content's start-up does: the wrapper classes and Array on _global with their prototype methods, bound
    // through ASconstructor and the native binder (class 4).
    void installPrimitiveClasses()
    {
        ScriptObject* g = global();
        ScriptObject* asConstructor = member(g, "ASconstructor").getObject();
        ScriptObject* asNative = member(g, "ASnative").getObject();
        // The binder is itself a native, number 0 of class 4, fetched through ASnative.
        // ASconstructor and ASnative must therefore already be on _global.
        ScriptObject* binder = callFunction(asNative, g, { number(4), number(0) }).getObject();
        struct ClassSpec {
            const char* name;
            double classNumber;
            double constructorId;
            const char* methods;
            double firstMethod;
        };
        // The binder gets only the list of names and the first id, so the order of the names
        // decides which native each is bound to. For Number, valueOf is 0 and toString is 1, with
        // 2 as the constructor; String and Array have the constructor at 0 and methods from 1.
        const ClassSpec specs[] = {
            { "Number", 106, 2, "valueOf,toString", 0 },
            { "Boolean", 107, 2, "valueOf,toString", 0 },
            { "String", 251, 0,
                "toString,valueOf,toUpperCase,toLowerCase,charAt,charCodeAt,concat,indexOf,lastIndexOf,slice,"
                "substring,split,substr",
                1 },
            { "Array", 252, 0, "push,pop,concat,shift,unshift,slice,join,splice,toString,sort,reverse,sortOn", 1 },
        };
        for (const ClassSpec& spec : specs) {
            ScriptAtom classFunction = callFunction(asConstructor, g, { number(spec.classNumber), number(spec.constructorId) });
            g->setVariableByName(spec.name, classFunction, kVarDontEnum);
            // The prototype comes from the class function just made, so the methods can be bound
            // only after the constructor exists.
            ScriptAtom prototype = member(classFunction.getObject(), "prototype");
            callFunction(binder, g, { prototype, number(spec.classNumber), string(spec.methods), number(spec.firstMethod) });
        }
    }
    std::string text(const ScriptAtom& value)
    {
        char* raw = toCString(value);
        // Copied before the buffer is freed, as the returned string must not refer to it.
        std::string result = raw;
        grumel::systemFree(raw);
        return result;
    }

private:
    static void detachTree(TestClip* clip)
    {
        // A clip that never got a script object is passed over, but its children are still
        // visited, since one of them may have one. The cast relies on legacyObject being a
        // ScriptClipObject.
        if (clip->legacyObject)
            static_cast<ScriptClipObject*>(clip->legacyObject)->detach(true);
        for (TestClip* child : clip->children())
            detachTree(child);
    }
    std::vector<std::unique_ptr<TestClip>> m_ownedLevels;
};

// An integer value of the player's engine.
inline ScriptAtom intAtom(TestPlayer& player, int64_t n)
{
    ScriptAtom atom;
    // Takes the whole 64-bit value, where number() goes through a double, which is exact for every
    // integer only up to 2 to the power 53.
    atom.initInt(n, &player);
    return atom;
}

} // namespace legacytest
