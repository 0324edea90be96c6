// Sharing the lab report as a picture or by mail, and naming a mixture: the report screen's share
// pane (SharePane_297), the control board's naming dialog (AnmSave_57) and the controller's
// cAddM, which keeps a vessel's contents as a mixture in the database's store.

#include "app/Interface/BenchSupport.h"

#include "app/Interface/model/Share.h"

namespace pondrak::playerlib {
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

namespace {

// Builds the symbol's clip and registers its frame script for frame 1; the player runs it while
// the clip stands there, once it is on the display list.
Atom buildShareSymbol(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops ops(env);
    Atom clip = receiver->toAtom();
    ops.call(clip, "addFrameScript", { ops.number(0), ops.listener(clip, "frame1") });
    return undefinedAtom;
}

// The parent's back and share buttons and the pane itself, shown or hidden together.
void showShareControls(const Ops& ops, Atom pane, bool visible)
{
    Atom screen = ops.get(pane, "parent");
    ops.setFlag(ops.get(screen, "btnBack"), "visible", visible);
    ops.setFlag(ops.get(screen, "btnShare"), "visible", visible);
    ops.setFlag(pane, "visible", visible);
}

// The report screen drawn at twice its size into a white 2048 x 1536 picture, the top of its
// bounds on the picture's top edge.
Atom reportPicture(const Ops& ops, Atom screen)
{
    using lab::ReportPicture;
    Atom picture = ops.makeDefinition("glimt.display.BitmapData",
        { ops.number(ReportPicture::kWidth), ops.number(ReportPicture::kHeight), falseAtom, ops.number(0xFFFFFF) });
    Atom bounds = ops.call(screen, "getBounds", { screen });
    Atom matrix = ops.makeDefinition("glimt.geom.Matrix",
        { ops.number(1), ops.number(0), ops.number(0), ops.number(1), ops.number(0), ops.number(-ops.num(bounds, "y")) });
    ops.call(matrix, "scale", { ops.number(ReportPicture::kScale), ops.number(ReportPicture::kScale) });
    ops.call(picture, "draw", { screen, matrix });
    return picture;
}

Atom cameraRollClass(MethodEnv* env)
{
    return definitionOf("glimt.media.CameraRoll", env);
}

} // namespace

// --- The share pane

Atom Alembra_doc_SharePane_297_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_SharePane_297_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return buildShareSymbol(receiver, env);
}

Atom Alembra_doc_SharePane_297_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "cameraroll", ops.makeDefinition("glimt.media.CameraRoll"));
    ops.listen(ops.get(self, "btnsa"), "click", self, "sa");
    ops.listen(ops.get(self, "btnback"), "click", self, "bk");
    ops.listen(ops.get(self, "btnse"), "click", self, "se");
    return undefinedAtom;
}

Atom Alembra_doc_SharePane_297_sa(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return Alembra_doc_SharePane_297_addToCameraRoll(receiver, env);
}

// The picture is taken with the pane and the screen's buttons hidden. Without the library's
// permission it is kept while the permission is asked, and saved or dropped by the answer. The
// report screen closes either way.
Atom Alembra_doc_SharePane_297_addToCameraRoll(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom rollClass = cameraRollClass(env);
    if (!ops.flag(rollClass, "supportsAddBitmapData"))
        return undefinedAtom;
    Atom screen = ops.get(self, "parent");
    showShareControls(ops, self, false);
    Atom picture = reportPicture(ops, screen);
    Atom roll = ops.get(self, "cameraroll");
    if (ops.is(rollClass, "permissionStatus", "granted")) {
        ops.call(roll, "addBitmapData", { picture });
    } else {
        ops.field(self, "pendingPicture", picture);
        ops.listen(roll, "permissionStatus", self, "cameraRollPermissionStatus");
        ops.call(roll, "requestPermission");
    }
    showShareControls(ops, self, true);
    ops.setFlag(screen, "visible", false);
    return undefinedAtom;
}

// The kept picture is saved when the answer is "granted"; any other answer drops it and says so.
Atom Alembra_doc_SharePane_297_cameraRollPermissionStatus(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom roll = ops.get(self, "cameraroll");
    ops.unlisten(roll, "permissionStatus", self, "cameraRollPermissionStatus");
    Atom picture = ops.own(self, "pendingPicture");
    ops.field(self, "pendingPicture", nullObjectAtom);
    if (ops.is(event, "status", "granted")) {
        if (!isNullOrUndefined(picture))
            ops.call(roll, "addBitmapData", { picture });
        return undefinedAtom;
    }
    Atom argv[] = { undefinedAtom, ops.str("The report picture was not saved: the photo library permission was refused") };
    atomToScriptObject(definitionOf("trace", env))->call(1, argv);
    return undefinedAtom;
}

Atom Alembra_doc_SharePane_297_bk(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.setFlag(receiver->toAtom(), "visible", false);
    ops.setNum(receiver->toAtom(), "alpha", 0);
    return undefinedAtom;
}

// The mail link carries the report's plain text, percent-encoded with its subject, so that
// "&", "#" and line breaks of the report reach the mail whole.
Atom Alembra_doc_SharePane_297_se(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom report = ops.get(ops.get(ops.get(ops.get(receiver->toAtom(), "root"), "myLab"), "myReport"), "PlainTxt");
    std::string link = lab::mailtoLink("Lab Report", textOf(ops.str(textOf(report, env)), env));
    Atom request = ops.makeDefinition("glimt.net.URLRequest", { ops.str(link) });
    Atom argv[] = { undefinedAtom, request, ops.str("_self") };
    atomToScriptObject(definitionOf("glimt.net.navigateToURL", env))->call(2, argv);
    return undefinedAtom;
}

// --- The naming dialog

Atom Alembra_doc_AnmSave_57_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_AnmSave_57_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return buildShareSymbol(receiver, env);
}

// Proposes the contents' name for the vessel the board shows, with the caret at its start.
Atom Alembra_doc_AnmSave_57_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "stop");
    Atom root = ops.get(self, "root");
    Atom device = ops.get(ops.get(ops.get(root, "myLab"), "iCtrl"), "iDv");
    Atom name = ops.call(ops.get(root, "pPan"), "iGetName", { device });
    Atom field = ops.get(self, "txtName");
    ops.set(field, "text", ops.str(textOf(name, env)));
    ops.listen(field, "change", self, "txtchange");
    Alembra_doc_AnmSave_57_replash(receiver, env);
    ops.listen(ops.get(self, "btnCancel"), "mouseDown", self, "cancel");
    ops.listen(ops.get(self, "btnSave"), "mouseDown", self, "store");
    // The soft keyboard is the desktop's own keys: the request does nothing more.
    ops.set(ops.get(self, "stage"), "focus", field);
    ops.call(field, "setSelection", { ops.number(0), ops.number(0) });
    ops.call(field, "requestSoftKeyboard");
    return undefinedAtom;
}

Atom Alembra_doc_AnmSave_57_txtchange(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return Alembra_doc_AnmSave_57_replash(receiver, env);
}

// An empty name shows the placeholder and makes the save button inactive and dimmed.
Atom Alembra_doc_AnmSave_57_replash(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bool empty = ops.text(ops.get(self, "txtName"), "text").empty();
    ops.setFlag(ops.get(self, "movTitle"), "visible", empty);
    ops.setFlag(ops.get(self, "btnSave"), "enabled", !empty);
    ops.setNum(ops.get(self, "movSave"), "alpha", empty ? 0.5 : 1);
    return undefinedAtom;
}

Atom Alembra_doc_AnmSave_57_store(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    std::string name = ops.text(ops.get(self, "txtName"), "text");
    if (name.empty())
        return undefinedAtom;
    Atom root = ops.get(self, "root");
    Atom lab = ops.get(root, "myLab");
    ops.call(ops.get(root, "pPan"), "cAddM", { ops.get(ops.get(lab, "iCtrl"), "iDv"), ops.str(name) });
    ops.set(lab, "iSelected", nullObjectAtom);
    ops.call(ops.get(self, "parent"), "gotoAndStop", { ops.number(1) });
    return undefinedAtom;
}

Atom Alembra_doc_AnmSave_57_cancel(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.call(ops.get(receiver->toAtom(), "parent"), "gotoAndStop", { ops.number(2) });
    return undefinedAtom;
}

// --- The controller's keeping of a mixture

// The vessel's portions are kept as new portions of the same name, mass and temperature (as the
// store reads them back), under a key of their own in the database's mixtures, which are then
// written to its store: the name given as both names, the key as its id, the portion count as
// its content count.
Atom iPan_cAddM(ScriptObject* receiver, Atom device, String* name, MethodEnv* env)
{
    Ops ops(env);
    Atom components = ops.call(ops.get(ops.get(device, "cDv"), "cMt"), "cG");
    Atom domain = ops.get(ops.own(receiver->toAtom(), "iStage"), "myDomain");
    Atom database = ops.get(domain, "cDbs");
    ArrayObject* portions = newArray(env);
    for (Atom component : bench::Each { arrayOf(components) }) {
        Atom key = ops.call(domain, "cCreatMatter",
            { ops.get(component, "cName"), ops.get(component, "cMass"), ops.get(component, "cTemp") });
        push(portions, ops.at(ops.get(domain, "cCore"), textOf(key, env)));
    }
    Atom mixtures = ops.get(database, "MDb");
    double count = ops.num(database, "MDbN");
    std::string key;
    do {
        count += 1;
        key = "m" + textOf(ops.number(count), env);
    } while (!isNullOrUndefined(ops.at(mixtures, key)));
    ops.setNum(database, "MDbN", count);
    Atom mixture = builtinClassOf(env, BuiltinClassId::Object)->constructObject()->toAtom();
    Atom label = name ? name->toAtom() : nullStringAtom;
    ops.set(mixture, "nm", label);
    ops.set(mixture, "nm2", label);
    ops.set(mixture, "id", ops.str(key));
    ops.set(mixture, "ctn", ops.number(portions->get_length()));
    ops.set(mixture, "mix", portions->toAtom());
    ops.setAt(mixtures, key, mixture);
    ops.call(database, "MSave");
    return undefinedAtom;
}

void makeShareClasses(MethodEnv* env, ScriptObject* global, ClassClosure* clip)
{
    createScriptClass(env, global, classIndex_Alembra_doc_SharePane_297, clip);
    createScriptClass(env, global, classIndex_Alembra_doc_AnmSave_57, clip);
}

} // namespace pondrak::labblock
