// The compiled methods of the data files' parser CSV, a URL loader that decodes the text it
// loaded with the dialect of app/CoreScript/model/CsvTable, and of the loading chain: Database
// and CSVLoader, which read the four data files one after another into the chemical database.

#include "app/CoreScript/ModelScript.h"
#include "app/CoreScript/model/DataLoader.h"
#include "player/library/LibrarySupport.h"
#include "player/library/net/URLRequestObject.h"
#include "vm/core/Exception.h"
#include "vm/core/VTable.h"

#include <algorithm>
#include <csetjmp>
#include <utility>
#include <vector>

namespace pondrak::labblock {

namespace {

void traceLine(MethodEnv* env, const std::string& line)
{
    coreOf(env)->console().writeString(scriptText(env, line)).writeChar('\n');
}

std::string fieldText(ScriptObject* parser, const char* name, MethodEnv* env)
{
    Atom value = slotOf(parser, name, env);
    return isNullOrUndefined(value) ? std::string() : textOf(value, env);
}

bool fieldFlag(ScriptObject* parser, const char* name, MethodEnv* env)
{
    return slotOf(parser, name, env) == trueAtom;
}

// Runs the body; a script error it throws is caught and given (null for a thrown undefined),
// undefined when it ends normally. Nothing with a destructor lives in this frame between
// arming and landing.
template <typename Body> [[gnu::noinline]] Atom thrownBy(MethodEnv* env, Body body)
{
    AvmCore* core = coreOf(env);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        body();
        frame.endTry();
        return undefinedAtom;
    }
    frame.beginCatch();
    Exception* thrown = core->pendingException();
    return thrown && !isNullOrUndefined(thrown->atom) ? thrown->atom : nullObjectAtom;
}

// Whether the value has a length above 0 (a text or an array); anything else, or a length
// that cannot be read, has none.
bool hasLength(Atom value, MethodEnv* env)
{
    if (isNullOrUndefined(value))
        return false;
    double length = 0;
    if (thrownBy(env, [&] { length = coreOf(env)->atomToNumber(property(value, "length", env)); }) != undefinedAtom)
        return false;
    return length > 0;
}

Atom dataOf(ScriptObject* parser, MethodEnv* env)
{
    return slotOf(parser, "data", env);
}

void setData(ScriptObject* parser, Atom value, MethodEnv* env)
{
    setSlot(parser, "data", value, env);
}

ArrayObject* headerOf(ScriptObject* parser, MethodEnv* env)
{
    return arrayOf(slotOf(parser, "Header", env));
}

ArrayObject* textArray(const lab::CsvRecord& texts, MethodEnv* env)
{
    ArrayObject* made = newArray(env);
    for (const std::string& text : texts)
        push(made, textAtom(env, text));
    return made;
}

// The parser's dialect, header and records as a table; a record that is no array is empty,
// so that the table's positions are the records' own.
lab::CsvTable tableOf(ScriptObject* parser, MethodEnv* env)
{
    lab::CsvTable table;
    table.setFieldSeparator(fieldText(parser, "FieldSeperator", env));
    table.setFieldEnclosureToken(fieldText(parser, "FieldEnclosureToken", env));
    table.setRecordsetDelimiter(fieldText(parser, "RecordsetDelimiter", env));
    table.setEmbeddedHeader(false);
    if (ArrayObject* header = headerOf(parser, env))
        table.setHeader(recordOf(header, env));
    table.setEmbeddedHeader(fieldFlag(parser, "EmbededHeader", env));
    table.setHeaderOverwrite(fieldFlag(parser, "HeaderOverwrite", env));
    if (ArrayObject* records = arrayOf(dataOf(parser, env))) {
        for (uint32_t i = 0; i < records->get_length(); ++i) {
            ArrayObject* record = arrayOf(records->getUintProperty(i));
            table.addRecordSet(record ? recordOf(record, env) : lab::CsvRecord());
        }
    }
    return table;
}

String* textSlot(ScriptObject* parser, const char* name, MethodEnv* env)
{
    return coreOf(env)->atomToString(slotOf(parser, name, env));
}

Atom setTextSlot(ScriptObject* parser, const char* name, String* value, MethodEnv* env)
{
    setSlot(parser, name, value ? value->toAtom() : nullStringAtom, env);
    return undefinedAtom;
}

// The URL loader's constructor runs in its own method environment, as a super call from a
// script does: it finds the listeners it adds to its stream by the methods of its own block.
void constructURLLoader(ScriptObject* receiver, ScriptObject* request, MethodEnv* env)
{
    VTable* vtable = env->vtable();
    MethodEnv* init = vtable && vtable->base() ? vtable->base()->init() : nullptr;
    if (!init)
        env->toplevel()->throwVerifyError(kCorruptAbcError);
    Atom argv[] = { receiver->toAtom(), request ? request->toAtom() : nullObjectAtom };
    init->invoke(1, argv);
}

} // namespace

// --- CSV

Atom CSV_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

// The header assignment comes before the embedded header is switched on, so that the empty
// header is stored.
Atom CSV_iinit(ScriptObject* receiver, player::URLRequestObject* request, MethodEnv* env)
{
    setSlot(receiver, "FieldSeperator", textAtom(env, ","), env);
    setSlot(receiver, "FieldEnclosureToken", textAtom(env, "\""), env);
    setSlot(receiver, "RecordsetDelimiter", textAtom(env, "\r"), env);
    setSlot(receiver, "EmbededHeader", falseAtom, env);
    setSlot(receiver, "HeaderOverwrite", falseAtom, env);
    CSV_set_header(receiver, newArray(env), env);
    setSlot(receiver, "EmbededHeader", trueAtom, env);
    constructURLLoader(receiver, request, env);
    setSlot(receiver, "dataFormat", textAtom(env, "text"), env);
    // Registered before any listener of the parser's users: when theirs runs, data holds the
    // decoded records.
    ScriptObject* decode = playerlib::boundMethodOf(receiver, methodIndex_CSV_decode, env);
    callMethod(receiver->toAtom(), "addEventListener", env, { textAtom(env, "complete"), decode->toAtom() });
    return undefinedAtom;
}

String* CSV_get_fieldSeperator(ScriptObject* receiver, MethodEnv* env)
{
    return textSlot(receiver, "FieldSeperator", env);
}

Atom CSV_set_fieldSeperator(ScriptObject* receiver, String* value, MethodEnv* env)
{
    return setTextSlot(receiver, "FieldSeperator", value, env);
}

String* CSV_get_fieldEnclosureToken(ScriptObject* receiver, MethodEnv* env)
{
    return textSlot(receiver, "FieldEnclosureToken", env);
}

Atom CSV_set_fieldEnclosureToken(ScriptObject* receiver, String* value, MethodEnv* env)
{
    return setTextSlot(receiver, "FieldEnclosureToken", value, env);
}

String* CSV_get_recordsetDelimiter(ScriptObject* receiver, MethodEnv* env)
{
    return textSlot(receiver, "RecordsetDelimiter", env);
}

Atom CSV_set_recordsetDelimiter(ScriptObject* receiver, String* value, MethodEnv* env)
{
    return setTextSlot(receiver, "RecordsetDelimiter", value, env);
}

bool CSV_get_embededHeader(ScriptObject* receiver, MethodEnv* env)
{
    return fieldFlag(receiver, "EmbededHeader", env);
}

Atom CSV_set_embededHeader(ScriptObject* receiver, bool value, MethodEnv* env)
{
    setSlot(receiver, "EmbededHeader", boolAtom(value), env);
    return undefinedAtom;
}

bool CSV_get_headerOverwrite(ScriptObject* receiver, MethodEnv* env)
{
    return fieldFlag(receiver, "HeaderOverwrite", env);
}

Atom CSV_set_headerOverwrite(ScriptObject* receiver, bool value, MethodEnv* env)
{
    setSlot(receiver, "HeaderOverwrite", boolAtom(value), env);
    return undefinedAtom;
}

ArrayObject* CSV_get_header(ScriptObject* receiver, MethodEnv* env)
{
    return headerOf(receiver, env);
}

// A header from outside is taken only while none is embedded or held, or when it may overwrite.
Atom CSV_set_header(ScriptObject* receiver, ArrayObject* value, MethodEnv* env)
{
    bool open = !fieldFlag(receiver, "EmbededHeader", env) && !CSV_get_headerHasValues(receiver, env);
    if (open || fieldFlag(receiver, "HeaderOverwrite", env))
        setSlot(receiver, "Header", value ? value->toAtom() : nullObjectAtom, env);
    return undefinedAtom;
}

bool CSV_get_headerHasValues(ScriptObject* receiver, MethodEnv* env)
{
    ArrayObject* header = headerOf(receiver, env);
    return header && header->get_length() > 0;
}

bool CSV_get_dataHasValues(ScriptObject* receiver, MethodEnv* env)
{
    return hasLength(dataOf(receiver, env), env);
}

// The loaded text becomes the records; the first one is the header unless one is held or set
// from outside, in which case it is dropped.
Atom CSV_decode(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    Atom text = dataOf(receiver, env);
    if (isNullOrUndefined(text))
        env->toplevel()->throwTypeError(kConvertNullError);
    lab::CsvTable table = tableOf(receiver, env);
    table.setEmbeddedHeader(false);
    table.decode(utf8(coreOf(env)->atomToString(text), env));
    std::vector<lab::CsvRecord>& records = table.records();
    size_t first = 0;
    if (fieldFlag(receiver, "EmbededHeader", env) && !records.empty()) {
        first = 1;
        if (!fieldFlag(receiver, "HeaderOverwrite", env) && !CSV_get_headerHasValues(receiver, env))
            setSlot(receiver, "Header", textArray(records.front(), env)->toAtom(), env);
    }
    ArrayObject* decoded = newArray(env);
    for (size_t i = first; i < records.size(); ++i)
        push(decoded, textArray(records[i], env)->toAtom());
    setData(receiver, decoded->toAtom(), env);
    return undefinedAtom;
}

ArrayObject* CSV_getRecordSet(ScriptObject* receiver, int32_t index, MethodEnv* env)
{
    if (!CSV_get_dataHasValues(receiver, env))
        return nullptr;
    Atom data = dataOf(receiver, env);
    return arrayOf(env->toplevel()->getPublicProperty(data, coreOf(env)->intToString(index)));
}

// A position is given when it is true as a condition or is the number 0.
Atom CSV_addRecordSet(ScriptObject* receiver, ArrayObject* record, Atom position, MethodEnv* env)
{
    if (!CSV_get_dataHasValues(receiver, env))
        setData(receiver, newArray(env)->toAtom(), env);
    Atom data = dataOf(receiver, env);
    Atom value = record ? record->toAtom() : nullObjectAtom;
    bool isNumber = atomKind(position) == kIntptrType || atomKind(position) == kDoubleType;
    bool atZero = isNumber && coreOf(env)->atomToNumber(position) == 0;
    if (atZero || coreOf(env)->atomToBoolean(position))
        callMethod(data, "splice", env, { position, AvmCore::intToAtom(0), value });
    else
        callMethod(data, "push", env, { value });
    return undefinedAtom;
}

bool CSV_deleteRecordSet(ScriptObject* receiver, int32_t position, int32_t count, MethodEnv* env)
{
    if (!CSV_get_dataHasValues(receiver, env) || count <= 0)
        return false;
    Atom data = dataOf(receiver, env);
    if (!(position < coreOf(env)->atomToNumber(property(data, "length", env))))
        return false;
    callMethod(data, "splice", env, { AvmCore::intToAtom(position), AvmCore::intToAtom(count) });
    return true;
}

namespace {

// The positions of the records that hold one of the needles' texts, as the table finds them.
std::vector<size_t> foundRecords(ScriptObject* parser, Atom needle, bool removeDuplicates, MethodEnv* env)
{
    std::vector<std::string> needles;
    if (ArrayObject* list = arrayOf(needle)) {
        for (uint32_t i = 0; i < list->get_length(); ++i)
            needles.push_back(textOf(list->getUintProperty(i), env));
    } else {
        needles.push_back(textOf(needle, env));
    }
    return tableOf(parser, env).search(needles, removeDuplicates);
}

// The records' order sorted by the text of one column (a stable sort: equal texts keep theirs).
std::vector<uint32_t> sortedOrder(ArrayObject* records, Atom column, bool ascending, MethodEnv* env)
{
    String* name = coreOf(env)->atomToString(column);
    std::vector<std::pair<std::string, uint32_t>> keys;
    for (uint32_t i = 0; i < records->get_length(); ++i) {
        Atom record = records->getUintProperty(i);
        if (isNullOrUndefined(record))
            env->toplevel()->throwTypeError(kConvertNullError);
        keys.emplace_back(textOf(env->toplevel()->getPublicProperty(record, name), env), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
        [ascending](const auto& a, const auto& b) { return ascending ? a.first < b.first : b.first < a.first; });
    std::vector<uint32_t> order;
    for (const auto& key : keys)
        order.push_back(key.second);
    return order;
}

} // namespace

ArrayObject* CSV_search(ScriptObject* receiver, Atom needle, bool removeDuplicates, MethodEnv* env)
{
    ArrayObject* found = newArray(env);
    ArrayObject* records = arrayOf(dataOf(receiver, env));
    if (!records)
        return found;
    for (size_t position : foundRecords(receiver, needle, removeDuplicates, env))
        push(found, records->getUintProperty(uint32_t(position)));
    return found;
}

// A column named in the header becomes its index; records compare by that column's text.
Atom CSV_sort(ScriptObject* receiver, Atom column, String* sequence, MethodEnv* env)
{
    setSlot(receiver, "SortSequence", sequence ? sequence->toAtom() : nullStringAtom, env);
    ArrayObject* header = headerOf(receiver, env);
    for (uint32_t i = 0; header && i < header->get_length(); ++i) {
        if (coreOf(env)->strictEquals(header->getUintProperty(i), column) == trueAtom) {
            column = AvmCore::intToAtom(int32_t(i));
            break;
        }
    }
    setSlot(receiver, "SortField", column, env);
    ArrayObject* records = CSV_get_dataHasValues(receiver, env) ? arrayOf(dataOf(receiver, env)) : nullptr;
    if (!records)
        return undefinedAtom;
    bool ascending = sequence && sequence->equalsLatin1("ASC");
    ArrayObject* before = newArray(env);
    for (uint32_t i = 0; i < records->get_length(); ++i)
        push(before, records->getUintProperty(i));
    std::vector<uint32_t> order = sortedOrder(records, column, ascending, env);
    for (uint32_t i = 0; i < order.size(); ++i)
        records->setUintProperty(i, before->getUintProperty(order[i]));
    return undefinedAtom;
}

// The header (when held) and the records as text; data becomes that text.
Atom CSV_encode(ScriptObject* receiver, MethodEnv* env)
{
    if (CSV_get_headerHasValues(receiver, env))
        setSlot(receiver, "EmbededHeader", trueAtom, env);
    String* text = scriptText(env, tableOf(receiver, env).encode());
    setData(receiver, text->toAtom(), env);
    return undefinedAtom;
}

String* CSV_dump(ScriptObject* receiver, MethodEnv* env)
{
    return scriptText(env, tableOf(receiver, env).dump());
}

// --- The loading chain

namespace {

// One data file of the chain: the parser that reads it, the handler of its completion, the
// database's operation that installs its records and the one that follows them.
struct ChainFile {
    const char* parser;
    const char* path;
    uint32_t handler;
    const char* install;
    const char* after;
};

const ChainFile kChain[] = {
    { "csv", lab::DataFiles::kSubstances, methodIndex_CSVLoader_static_private_loaded, "Install", nullptr },
    { "csvo", lab::DataFiles::kMoreSubstances, methodIndex_CSVLoader_static_private_loadedo, "Install", "finishUp" },
    { "csvr", lab::DataFiles::kReactions, methodIndex_CSVLoader_static_private_loadedr, "InstallReaction", nullptr },
    { "csvor", lab::DataFiles::kMoreReactions, methodIndex_CSVLoader_static_private_loadedor, "InstallReaction",
        "iLoad" },
};
constexpr size_t kChainLength = sizeof kChain / sizeof kChain[0];

void listen(Atom parser, const char* type, ClassClosure* loader, uint32_t handler, MethodEnv* env)
{
    ScriptObject* listener = playerlib::boundMethodOf(loader, handler, env);
    if (!listener)
        env->toplevel()->throwVerifyError(kCorruptAbcError);
    callMethod(parser, "addEventListener", env, { textAtom(env, type), listener->toAtom() });
}

// Starts the parser's load; a load refused at once gives the thrown value, else undefined.
Atom startLoad(Atom parser, Atom request, MethodEnv* env)
{
    return thrownBy(env, [&] { callMethod(parser, "load", env, { request }); });
}

void finishFile(ClassClosure* loader, size_t step, ArrayObject* records, MethodEnv* env);

// The file could not be read: it is reported by name, and the chain goes on without it.
void skipFile(ClassClosure* loader, size_t step, Atom reason, MethodEnv* env)
{
    traceLine(env, lab::dataFileError(kChain[step].path, textOf(reason, env)));
    finishFile(loader, step, nullptr, env);
}

// The step's parser reads its file: its completion runs the step's handler; its I/O and
// security errors report the file and go on with the next one.
void readFile(ClassClosure* loader, size_t step, MethodEnv* env)
{
    Atom parser = slotOf(loader, kChain[step].parser, env);
    listen(parser, "complete", loader, kChain[step].handler, env);
    listen(parser, "ioError", loader, methodIndex_CSVLoader_static_private_failed, env);
    listen(parser, "securityError", loader, methodIndex_CSVLoader_static_private_failed, env);
    Atom argv[] = { nullObjectAtom, textAtom(env, kChain[step].path) };
    Atom request = atomToScriptObject(definitionOf("glimt.net.URLRequest", env))->construct(1, argv);
    Atom refused = startLoad(parser, request, env);
    if (refused != undefinedAtom)
        skipFile(loader, step, refused, env);
}

// The file's records (none when it could not be read) go to the database, then the next file
// is requested; the stars follow the substance files, the laboratory the reaction files.
void finishFile(ClassClosure* loader, size_t step, ArrayObject* records, MethodEnv* env)
{
    Atom database = blockClass("Database", env);
    if (records)
        callMethod(database, kChain[step].install, env, { records->toAtom() });
    if (step + 1 < kChainLength)
        readFile(loader, step + 1, env);
    if (kChain[step].after)
        callMethod(database, kChain[step].after, env, {});
}

Atom fileLoaded(ClassClosure* loader, size_t step, MethodEnv* env)
{
    Atom data = property(slotOf(loader, kChain[step].parser, env), "data", env);
    finishFile(loader, step, arrayOf(data), env);
    return undefinedAtom;
}

} // namespace

Atom CSVLoader_cinit(ClassClosure* cls, MethodEnv* env)
{
    auto* parser = static_cast<ClassClosure*>(atomToScriptObject(blockClass("CSV", env)));
    Atom none[] = { nullObjectAtom };
    for (const ChainFile& file : kChain)
        setSlot(cls, file.parser, parser->construct(0, none), env);
    return undefinedAtom;
}

Atom CSVLoader_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom CSVLoader_static_Load(ClassClosure* cls, MethodEnv* env)
{
    readFile(cls, 0, env);
    return undefinedAtom;
}

Atom CSVLoader_static_private_loaded(ClassClosure* cls, ScriptObject*, MethodEnv* env)
{
    return fileLoaded(cls, 0, env);
}

Atom CSVLoader_static_private_loadedo(ClassClosure* cls, ScriptObject*, MethodEnv* env)
{
    return fileLoaded(cls, 1, env);
}

Atom CSVLoader_static_private_loadedr(ClassClosure* cls, ScriptObject*, MethodEnv* env)
{
    return fileLoaded(cls, 2, env);
}

Atom CSVLoader_static_private_loadedor(ClassClosure* cls, ScriptObject*, MethodEnv* env)
{
    return fileLoaded(cls, 3, env);
}

// The event's target is the parser of the file that failed; its text says why.
Atom CSVLoader_static_private_failed(ClassClosure* cls, ScriptObject* event, MethodEnv* env)
{
    if (!event)
        return undefinedAtom;
    Atom target = property(event->toAtom(), "target", env);
    for (size_t step = 0; step < kChainLength; ++step) {
        if (slotOf(cls, kChain[step].parser, env) == target) {
            skipFile(cls, step, property(event->toAtom(), "text", env), env);
            break;
        }
    }
    return undefinedAtom;
}

// --- Database

Atom Database_cinit(ClassClosure* cls, MethodEnv* env)
{
    setSlot(cls, "Installed", falseAtom, env);
    setSlot(cls, "Total", numberAtom(env, 0), env);
    setSlot(cls, "ChemList", newArray(env)->toAtom(), env);
    setSlot(cls, "ChemPool", newDictionary(env)->toAtom(), env);
    setSlot(cls, "ReactionPool", newDictionary(env)->toAtom(), env);
    Atom none[] = { nullObjectAtom };
    setSlot(cls, "ldr", atomToScriptObject(definitionOf("glimt.net.URLLoader", env))->construct(0, none), env);
    return undefinedAtom;
}

Atom Database_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom Database_static_init(ClassClosure* cls, ScriptObject* database, MethodEnv* env)
{
    setSlot(cls, "cdb", database ? database->toAtom() : nullObjectAtom, env);
    return Database_static_private_LoadCSV(cls, env);
}

Atom Database_static_private_LoadCSV(ClassClosure*, MethodEnv* env)
{
    return callMethod(blockClass("CSVLoader", env), "Load", env, {});
}

Atom Database_static_Install(ClassClosure* cls, ArrayObject* records, MethodEnv* env)
{
    for (uint32_t i = 0; records && i < records->get_length(); ++i)
        Database_static_private_AddChem(cls, arrayOf(records->getUintProperty(i)), double(i), env);
    setSlot(cls, "Installed", trueAtom, env);
    return undefinedAtom;
}

Atom Database_static_InstallReaction(ClassClosure* cls, ArrayObject* records, MethodEnv* env)
{
    for (uint32_t i = 0; records && i < records->get_length(); ++i)
        Database_static_private_AddReaction(cls, arrayOf(records->getUintProperty(i)), env);
    return undefinedAtom;
}

namespace {

// A record whose first field is null or missing is skipped.
bool hasKey(ArrayObject* cells)
{
    return cells && cells->get_length() > 0 && !isNullOrUndefined(cells->getUintProperty(0));
}

} // namespace

Atom Database_static_private_AddChem(ClassClosure* cls, ArrayObject* cells, double position, MethodEnv* env)
{
    if (!hasKey(cells))
        return undefinedAtom;
    return callMethod(slotOf(cls, "cdb", env), "cAddChem", env, { cells->toAtom(), numberAtom(env, position) });
}

Atom Database_static_private_AddReaction(ClassClosure* cls, ArrayObject* cells, MethodEnv* env)
{
    if (!hasKey(cells))
        return undefinedAtom;
    return callMethod(slotOf(cls, "cdb", env), "cAddReaction", env, { cells->toAtom() });
}

Atom Database_static_finishUp(ClassClosure* cls, MethodEnv* env)
{
    return callMethod(slotOf(cls, "cdb", env), "cLoadStar", env, {});
}

Atom Database_static_iLoad(ClassClosure* cls, MethodEnv* env)
{
    return callMethod(slotOf(cls, "cdb", env), "iLoad", env, {});
}

double Database_static_TotalChemical(ClassClosure* cls, MethodEnv* env)
{
    return coreOf(env)->atomToNumber(slotOf(cls, "Total", env));
}

Atom Database_static_private_loadError(ClassClosure*, Atom, MethodEnv* env)
{
    traceLine(env, "Error reading the data file. The server may be busy. Try refreshing the page.");
    return undefinedAtom;
}

} // namespace pondrak::labblock
