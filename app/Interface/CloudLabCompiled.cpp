// The compiled methods of cCloudLab: the catalogue's name and version, and the controller and
// database it serves.

#include "abc/labblock.h"
#include "app/CoreScript/ModelScript.h"
#include "app/Interface/BenchSupport.h"
#include "app/Interface/BlockSupport.h"
#include "app/Interface/model/CloudLab.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"

#include "app/CoreScript/model/ChemicalDatabase.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace pondrak::labblock {

namespace {

// Used in two places: the constructor gives it to a new instance, and cCloudLab_iSetPan falls back
// to it when the database has no version text of its own.
const char* const kCatalogueVersion = "120";

} // namespace

Atom cCloudLab_cinit(ClassClosure* cls, MethodEnv* env)
{
    // The address lives in a class slot that the serverAddress helper reads again for each upload,
    // so a new value takes effect at the next send.
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "serverAddress", env), textAtom(env, ""));
    return undefinedAtom;
}

Atom cCloudLab_iinit(ScriptObject* receiver, MethodEnv* env)
{
    setSlot(receiver, "URL", textAtom(env, "cloudLabDb.txt"), env);
    setSlot(receiver, "Version", textAtom(env, kCatalogueVersion), env);
    return undefinedAtom;
}

// The database's stored catalogue version wins over the built-in one when it holds any text.
Atom cCloudLab_iSetPan(ScriptObject* receiver, Atom pan, ScriptObject* db, MethodEnv* env)
{
    setSlot(receiver, "myPan", pan, env);
    // Both slots are written before the null check, so a null database raises the type error with
    // myPan and myDb already replaced and Version as it was. The check must stay ahead of slotOf,
    // which needs a real object.
    setSlot(receiver, "myDb", db ? db->toAtom() : nullObjectAtom, env);
    if (!db)
        env->toplevel()->throwTypeError(kConvertNullError);
    Atom version = slotOf(db, "cCloudVersion", env);
    // The kind is tested before the text is read. A stored "135" replaces the built-in version,
    // while the number 135, null or an empty string gives "120".
    bool stored = isText(version) && !textOf(version, env).empty();
    setSlot(receiver, "Version", stored ? version : textAtom(env, kCatalogueVersion), env);
    return undefinedAtom;
}

// The catalogue is not fetched.
Atom cCloudLab_cLoad(ScriptObject*, MethodEnv*) { return undefinedAtom; }

namespace {

using bench::Ops;

void traceText(const Ops& ops, const std::string& text)
{
    // The first entry of argv is the receiver and is not counted, so one argument means call(1,
    // ...) with a two-entry array. The other direct calls here follow the same layout.
    Atom argv[] = { undefinedAtom, ops.str(text) };
    atomToScriptObject(definitionOf("trace", ops.env))->call(1, argv);
}

// A script Array of the record's cells.
Atom cellsOf(const Ops& ops, const std::vector<std::string>& record)
{
    ArrayObject* cells = newArray(ops.env);
    for (const std::string& cell : record)
        push(cells, ops.str(cell));
    return cells->toAtom();
}

// The cloud-lab server's address when it is set and reached over HTTPS; else the reason.
bool serverAddress(const Ops& ops, std::string& address)
{
    // The out parameter has two meanings: the address when the result is true, a readable reason
    // when it is false. Callers must test the result before using the text as an address.
    Atom value = ops.get(definitionOf("cCloudLab", ops.env), "serverAddress");
    address = isNullOrUndefined(value) ? std::string() : textOf(value, ops.env);
    if (address.empty()) {
        address = "No cloud-lab server is set";
        return false;
    }
    if (address.rfind("https://", 0) != 0) {
        address = "The cloud-lab server is not an HTTPS address: " + address;
        return false;
    }
    return true;
}

} // namespace

// The catalogue is read and checked whole before any of it reaches the database: a refused one
// is traced with its reason and applies nothing.
Atom cCloudLab_cDbLoaded(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom loader = slotOf(receiver, "cDbLoader", env);
    // With no loader, or a loader without data, the method returns quietly and the database keeps
    // what it has.
    Atom data = isNullOrUndefined(loader) ? nullObjectAtom : ops.get(loader, "data");
    if (isNullOrUndefined(data))
        return undefinedAtom;
    Atom db = slotOf(receiver, "myDb", env);
    // Declared outside the block so that it outlives the catalogue reading. The error is caught as
    // a value inside and thrown again only after the reading's strings and vectors have been
    // destroyed.
    Exception* thrown = nullptr;
    {
        lab::CatalogueReading reading = lab::readCatalogue(textOf(coreOf(env)->atomToString(data)->toAtom(), env));
        if (!reading.ok) {
            traceText(ops, "The cloud-lab catalogue was refused (" + reading.error + ")");
        } else {
            // Every script value made before the calls: a script error skips C++ destructors.
            Atom version = ops.str(reading.catalogue.version);
            ArrayObject* substances = newArray(env);
            for (const auto& record : reading.catalogue.substances)
                push(substances, cellsOf(ops, record));
            ArrayObject* reactions = newArray(env);
            for (const auto& record : reading.catalogue.reactions)
                push(reactions, cellsOf(ops, record));
            // The version is saved first, then the substances, then the reactions, each list in
            // catalogue order. A script error in one call ends the sequence and comes back as a
            // pointer instead of leaving this scope.
            thrown = bench::scriptError(coreOf(env), [&] {
                ops.call(db, "cSaveVersion", { version });
                for (Atom record : bench::Each { substances })
                    ops.call(db, "cAddReq", { record });
                for (Atom record : bench::Each { reactions })
                    ops.call(db, "cAddReqR", { record });
            });
        }
    }
    // By now the block has closed and the C++ objects in it are released, so throwing here skips
    // none of their destructors. The caller receives the same exception object that the database
    // call raised.
    if (thrown)
        coreOf(env)->throwException(thrown);
    return undefinedAtom;
}

// --- UIDUtil

Atom UIDUtil_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }
Atom UIDUtil_iinit(ScriptObject*, MethodEnv*) { return undefinedAtom; }

String* UIDUtil_static_createUID(ClassClosure*, MethodEnv* env)
{
    // The identifier is empty when no random value could be had. That becomes a script error, so a
    // caller never receives a made-up or blank identifier.
    std::optional<std::string> id = lab::newLabIdentifier();
    if (!id)
        env->toplevel()->throwNotImplementedError("the system's random source");
    return scriptText(env, *id);
}

// --- MsMultiPartFormData

Atom MsMultiPartFormData_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// Gives each form its own byte buffer. The expected order is fields and files first, then
// PrepareFormData, then GetFormData. Uploader takes the delimiter for its content type from
// lab::MultipartForm::kBoundary and not from the Boundary slot, so changing the slot does not
// change that header.
Atom MsMultiPartFormData_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    setSlot(receiver, "Boundary", ops.str(lab::MultipartForm::kBoundary), env);
    setSlot(receiver, "formData", ops.makeDefinition("glimt.utils.ByteArray"), env);
    return undefinedAtom;
}

namespace {

void appendText(const Ops& ops, ScriptObject* form, const std::string& text)
{
    Atom piece = ops.str(text);
    // writeUTFBytes adds the bare UTF-8 bytes at the buffer's current position. writeUTF would put
    // a length in front of them and break the multipart layout.
    ops.call(slotOf(form, "formData", ops.env), "writeUTFBytes", { piece });
}

} // namespace

// A value holding the form's delimiter would end its part early: ArgumentError 2004.
Atom MsMultiPartFormData_AddFormField(ScriptObject* receiver, String* name, String* value, MethodEnv* env)
{
    Ops ops(env);
    // The whole part is built and checked before anything is written, so a refused field leaves
    // the buffer as it was.
    std::optional<std::string> part = lab::MultipartForm::fieldPart(utf8(name, env), utf8(value, env));
    if (!part)
        env->toplevel()->throwErrorById(2004);
    appendText(ops, receiver, *part);
    return undefinedAtom;
}

Atom MsMultiPartFormData_AddFile(ScriptObject* receiver, String* partName, String* fileName, ByteArrayObject* data,
    String* contentType, MethodEnv* env)
{
    Ops ops(env);
    // Checked before the part's head is written; otherwise a null file would leave a head without
    // a body in the buffer.
    if (!data)
        env->toplevel()->throwTypeError(kConvertNullError);
    appendText(ops, receiver, lab::MultipartForm::fileHead(utf8(partName, env), utf8(fileName, env), utf8(contentType, env)));
    Atom bytes = data->toAtom();
    // The file's bytes are copied as they are, from offset 0 for their full length. Passing them
    // through a string would re-encode values above 127 and damage binary data such as a JPEG.
    ops.call(slotOf(receiver, "formData", env), "writeBytes", { bytes, ops.number(0), ops.get(bytes, "length") });
    appendText(ops, receiver, lab::MultipartForm::kFileTail);
    return undefinedAtom;
}

Atom MsMultiPartFormData_AddStreamFile(ScriptObject* receiver, String* partName, String* fileName, ByteArrayObject* data,
    MethodEnv* env)
{
    return MsMultiPartFormData_AddFile(receiver, partName, fileName, data, scriptText(env, "application/octet-stream"), env);
}

Atom MsMultiPartFormData_PrepareFormData(ScriptObject* receiver, MethodEnv* env)
{
    // Writes the closing delimiter, so it belongs after the last part: a multipart reader stops
    // there and would not see a field or file added later.
    appendText(Ops(env), receiver, lab::MultipartForm::closing());
    return undefinedAtom;
}

ByteArrayObject* MsMultiPartFormData_GetFormData(ScriptObject* receiver, MethodEnv* env)
{
    Atom data = slotOf(receiver, "formData", env);
    // Returns the form's own buffer, not a copy, so later appends show in it. The cast is
    // unchecked and relies on the constructor having put a ByteArray in the slot.
    return isNullOrUndefined(data) ? nullptr : static_cast<ByteArrayObject*>(atomToScriptObject(data));
}

// --- Uploader

namespace {

// Pairs each loader event with the name of the Uploader static method that handles it. The names
// are looked up at run time, so renaming a handler means changing it here too; the compiler will
// not notice a mismatch.
constexpr const char* kLoaderEvents[][2] = { { "complete", "cmp" }, { "ioError", "failed" },
    { "securityError", "failed" }, { "httpStatus", "status" } };

Atom uploaderClass(MethodEnv* env)
{
    return definitionOf("Uploader", env);
}

// Adds or removes the whole set from one table, so what is attached and what is detached cannot
// drift apart. Removal works by listener identity, which is why both directions fetch the handler
// from the class in the same way.
void listenToSend(const Ops& ops, Atom loader, bool on)
{
    Atom cls = uploaderClass(ops.env);
    for (const auto& [type, method] : kLoaderEvents)
        ops.call(loader, on ? "addEventListener" : "removeEventListener", { ops.str(type), ops.get(cls, method) });
}

// The end of a send: its loader let go of, then Event.COMPLETE or an IOErrorEvent with the text.
void endSend(const Ops& ops, const char* failure, const std::string& text)
{
    Atom cls = uploaderClass(ops.env);
    Atom loader = ops.get(cls, "SendLoader");
    // A send refused before its first loader was made arrives here with an empty slot. Otherwise
    // the listeners go before the event is dispatched, so a further event from that loader cannot
    // report the same send twice.
    if (!isNullOrUndefined(loader))
        listenToSend(ops, loader, false);
    Atom event;
    if (failure) {
        // The arguments are type, bubbles, cancelable, text and error number. The text is what a
        // listener can show as the reason.
        event = ops.makeDefinition("glimt.events.IOErrorEvent",
            { ops.str("ioError"), falseAtom, falseAtom, ops.str(text), AvmCore::intToAtom(0) });
    } else {
        event = ops.makeDefinition("glimt.events.Event", { ops.str("complete") });
    }
    ops.call(ops.get(cls, "evts"), "dispatchEvent", { event });
}

} // namespace

Atom Uploader_iinit(ScriptObject*, MethodEnv*) { return undefinedAtom; }

Atom Uploader_cinit(ClassClosure* cls, MethodEnv* env)
{
    Ops ops(env);
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "evts", env), ops.makeDefinition("glimt.events.EventDispatcher"));
    // Zero stands for no status received yet. Uploader_static_cmp compares with 400, so a load
    // that completes without a status counts as a success.
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "SendStatus", env), ops.number(0));
    return undefinedAtom;
}

// The lab's code and identifier go as fields of a multipart POST to "/CloudLab/LabSend.aspx",
// so that no character of them reaches the request's address. The loader is kept until the
// send ends.
Atom Uploader_static_iSend(ClassClosure* cls, String* content, String* object, MethodEnv* env)
{
    Ops ops(env);
    std::string address;
    if (!serverAddress(ops, address)) {
        endSend(ops, "ioError", address);
        return undefinedAtom;
    }
    // A new send detaches the earlier loader, so that a late event from it is not taken for the
    // result of this one.
    Atom previous = ops.get(cls->toAtom(), "SendLoader");
    if (!isNullOrUndefined(previous))
        listenToSend(ops, previous, false);
    lab::MultipartForm form;
    double number = std::round(double(std::rand()) / RAND_MAX * 9999999);
    // The chain stops at the first refused field, and nothing is sent in that case. The cast to an
    // integer matters: std::to_string on the double 42 would give "42.000000" instead of "42". The
    // number lies between 0 and 9999999.
    bool fits = form.addField("act", "csend") && form.addField("object", utf8(object, env))
        && form.addField("content", utf8(content, env)) && form.addField("id", std::to_string(int64_t(number)));
    if (!fits) {
        endSend(ops, "ioError", "The lab cannot be sent: it holds the form's delimiter");
        return undefinedAtom;
    }
    form.finish();
    std::string body(form.bytes().begin(), form.bytes().end());
    Atom bytes = ops.makeDefinition("glimt.utils.ByteArray");
    // Every field of this form is text, so the body can travel through a script String and
    // writeUTFBytes. The thumbnail, which carries a JPEG, uses writeBytes instead.
    Atom text = ops.str(body);
    ops.call(bytes, "writeUTFBytes", { text });
    Atom request = ops.makeDefinition("glimt.net.URLRequest", { ops.str(address + "/CloudLab/LabSend.aspx") });
    ops.setText(request, "method", "POST");
    // The header must name the same delimiter that the body was built with, or the receiver cannot
    // split the parts.
    ops.setText(request, "contentType", std::string("multipart/form-data; boundary=") + lab::MultipartForm::kBoundary);
    ops.set(request, "data", bytes);
    Atom loader = ops.makeDefinition("glimt.net.URLLoader");
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "SendRequest", env), request);
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "SendLoader", env), loader);
    // Cleared before the load starts; a 500 left over from the previous send would otherwise make
    // Uploader_static_cmp report this one as failed.
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "SendStatus", env), ops.number(0));
    // The listeners are attached before load is called, so no event of the request can be missed.
    listenToSend(ops, loader, true);
    ops.call(loader, "load", { request });
    return undefinedAtom;
}

Atom Uploader_static_cmp(ClassClosure* cls, Atom, MethodEnv* env)
{
    Ops ops(env);
    // Uploader_static_status has stored the status by the time the load completes. A 200 ends in a
    // complete event, while a 404 ends in an ioError event with "The cloud-lab server answered
    // 404".
    double status = ops.num(cls->toAtom(), "SendStatus");
    if (status >= 400)
        endSend(ops, "ioError", "The cloud-lab server answered " + lab::numberText(status));
    else
        endSend(ops, nullptr, "");
    return undefinedAtom;
}

// Serves both ioError and securityError. The loader's own text goes in the brackets, which stay
// empty when the event has none.
Atom Uploader_static_failed(ClassClosure*, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom text = ops.get(event, "text");
    endSend(ops, "ioError", "The lab could not be sent (" + (isNullOrUndefined(text) ? std::string() : textOf(text, env)) + ")");
    return undefinedAtom;
}

Atom Uploader_static_status(ClassClosure* cls, Atom event, MethodEnv* env)
{
    Ops ops(env);
    // Only records the number. Whether it means success is decided when the load completes.
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "SendStatus", env), ops.get(event, "status"));
    return undefinedAtom;
}

// The thumbnail of the bench: a source that cannot be drawn raises the draw's own error before
// anything is sent; without an HTTPS server nothing is sent and the reason is traced.
Atom Uploader_static_iUploadThumb(ClassClosure* cls, Atom source, String* name, MethodEnv* env)
{
    Ops ops(env);
    // An opaque bitmap of 1024 by 768 filled with 4294967295, which is 0xFFFFFFFF or white.
    // Transparent areas of the source therefore come out white, and whatever lies beyond that size
    // is cut off.
    Atom picture = ops.makeDefinition("glimt.display.BitmapData", { ops.number(1024), ops.number(768), falseAtom,
                                                                    ops.number(4294967295.0) });
    ops.call(picture, "draw", { source });
    std::string address;
    if (!serverAddress(ops, address)) {
        traceText(ops, address);
        return undefinedAtom;
    }
    Atom encoder = ops.makeDefinition("com.korva.images.JPGEncoder", { ops.number(80) });
    Atom jpeg = ops.call(encoder, "encode", { picture });
    Atom form = ops.makeDefinition("MsMultiPartFormData");
    // A null name becomes the text "null", which gives the file name "null.jpg" and name=null in
    // the address.
    Atom label = name ? name->toAtom() : ops.str("null");
    ops.call(form, "AddFormField", { ops.str("act"), ops.str("1") });
    Atom fileName = ops.str(textOf(label, env) + ".jpg");
    ops.call(form, "AddStreamFile", { ops.str("fileUpload"), fileName, jpeg });
    ops.call(form, "PrepareFormData");
    Atom argv[] = { nullObjectAtom, label };
    // The name goes into the query string, so it has to be escaped: "a&b" becomes "a%26b", where a
    // bare ampersand would begin another parameter. The file name inside the form uses the
    // unescaped label.
    Atom escaped = atomToScriptObject(definitionOf("encodeURIComponent", env))->call(1, argv);
    double number = std::round(double(std::rand()) / RAND_MAX * 9999999);
    Atom url = ops.str(address + "/CloudLab/LabThumb.aspx?name=" + textOf(escaped, env) + "&id=" + lab::numberText(number));
    Atom request = ops.makeDefinition("glimt.net.URLRequest", { url });
    ops.setText(request, "method", "POST");
    ops.setText(request, "contentType", std::string("multipart/form-data; boundary=") + lab::MultipartForm::kBoundary);
    // Read after PrepareFormData, so the buffer already ends with the closing delimiter.
    ops.set(request, "data", ops.call(form, "GetFormData"));
    Atom loader = ops.makeDefinition("glimt.net.URLLoader");
    // The class slot keeps a reference to the loader while the request runs, since the local
    // variable ends with this call.
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "ThumbLoader", env), loader);
    // Failures alone are listened for, and they are traced. Completion of a thumbnail is not
    // reported through evts, unlike the end of a lab send.
    for (const char* type : { "ioError", "securityError" })
        ops.call(loader, "addEventListener", { ops.str(type), ops.get(cls->toAtom(), "thumbFailed") });
    ops.call(loader, "load", { request });
    return undefinedAtom;
}

Atom Uploader_static_thumbFailed(ClassClosure*, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom text = ops.get(event, "text");
    traceText(ops, "The thumbnail could not be sent (" + (isNullOrUndefined(text) ? std::string() : textOf(text, env)) + ")");
    return undefinedAtom;
}

// The cloud lab's static helpers and form, over Object.
void makeCloudLabClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object)
{
    for (uint32_t index : { classIndex_UIDUtil, classIndex_MsMultiPartFormData, classIndex_Uploader })
        createScriptClass(env, global, index, object);
}

} // namespace pondrak::labblock
