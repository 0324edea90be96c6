// The _global object of each security domain, native class objects and the class registry.
#include "foundation/text/GlimtString16.h"
#include "foundation/text/TextUtils.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"

#include <cstdio>
#include <limits>
#include <unistd.h>

namespace legacy {

namespace {

// Keeps a variable out of enumeration and out of reach of deletion; kVarReadOnly is not part of
// the pair.
constexpr uint32_t kReadOnlyConstant = kVarDontEnum | kVarDontDelete;

// Stands in for a constructor that has nothing to set up, as SharedObject's does below; the call's
// result is left as it was.
void ignoreNative(NativeCallInfo&)
{
}

// The constructor callback of NetConnection: a new connection object starts disconnected.
void netConnectionInit(NativeCallInfo& call)
{
    ScriptObject* object = call.thisValue.getObject();
    // A call whose this value holds no object has nothing to set up and changes nothing.
    if (!object)
        return;
    ScriptAtom value;
    value.initBoolean(false);
    object->setVariableByName("isConnected", value, 0);
    object->kind = kKindConnection;
    value.initString(call.player, "application/x-vdc", call.player->calcContentVersion());
    object->setVariableByName("contentType", value, 0);
}

// The resident memory of the process in bytes.
double residentBytes()
{
    // Stays 0 when the file cannot be opened. The second number in statm counts resident pages, so
    // 2560 pages of 4096 bytes come out as 10485760 bytes.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        // Both numbers must parse, otherwise the count goes back to 0 and the property reads as 0
        // bytes.
        if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Answers method id 0, the id createGlobalObject registers it with; another id leaves the result
// untouched.
void privateBytesNative(NativeCallInfo& call)
{
    if (call.methodId == 0)
        call.result.initNumber(call.player, residentBytes());
}

} // namespace

// Finds the record of the security domain now current, or appends an empty one on the domain's
// first use. The reference points into m_domains, which grows when a new domain asks, so look the
// record up again after running other code instead of keeping the reference.
CorePlayer::DomainRecord& CorePlayer::domainRecord()
{
    int domain = currentSecurityDomain();
    for (auto& entry : m_domains) {
        if (entry.first == domain)
            return entry.second;
    }
    m_domains.emplace_back(domain, DomainRecord());
    return m_domains.back().second;
}

// Gives null when the domain has no global object yet and create is false. With create true the
// first call builds it in full before returning.
ScriptObject* CorePlayer::getGlobalObject(bool create)
{
    DomainRecord& record = domainRecord();
    if (!record.global && create)
        createGlobalObject();
    // The build stores the object through its own lookup, and records may have been added
    // meanwhile, so the record is fetched afresh.
    return domainRecord().global;
}

ScriptObject* CorePlayer::globalObject()
{
    return getGlobalObject(true);
}

bool CorePlayer::createGlobalObject()
{
    // The build is one span of the profiler's, named with the context it is built for.
    uint64_t span = openTelemetrySpan();
    // Read before the build starts, for the span's label at the end; an empty URL is replaced
    // there by a fixed text.
    std::string contextURL = securityContextURL(currentSecurityDomain());
    // Set for the whole build and cleared just before the span closes; an early return added in
    // between would leave it set.
    m_buildingGlobal = true;
    // The hidden host movie's root carries the security context the global object belongs to.
    if (ScriptThread* host = createHiddenMovie()) {
        setLevel(kGlobalHostLevel, host);
        domainRecord().hostMovie = host;
        if (ScriptObject* root = timelineObject(host))
            root->securityDomain = currentSecurityDomain();
    }
    ScriptObject* global = newScriptObject(32);
    global->addRef(); // The player holds each domain's global object for its whole life.
    // Must be stored before a class is applied: applyGlobalClass asks for getGlobalObject(true),
    // which would start a second build if the record were still empty.
    domainRecord().global = global;
    ScriptAtom self;
    self.initObject(global);
    // The global object refers to itself under this name only during the build; the variable is
    // deleted again before the walk below.
    global->setVariableByName("_global", self, 0);

    // Both functions share one callback, which can tell them apart by the ids 0 and 1.
    addNativeFunction(global, "ASnative", nativeEntryCallback, 0);
    addNativeFunction(global, "ASconstructor", nativeEntryCallback, 1);
    ScriptAtom objectClass;
    // Object and Function are made from the same native, 101 and 9, but are two separate function
    // objects.
    makeNativeFunction(101, 9, true, &objectClass);
    global->setVariableByName("Object", objectClass, 0);
    ScriptAtom functionClass;
    makeNativeFunction(101, 9, true, &functionClass);
    global->setVariableByName("Function", functionClass, kVarVersion6);
    // The class is looked up by name in the global object, so the Function variable has to exist
    // before either call; Object is a function too and takes the same class.
    applyGlobalClassByName(objectClass.getObject(), "Function", true);
    applyGlobalClassByName(functionClass.getObject(), "Function", true);

    buildServerString();
    global->setVariableByName("NaN", newNumberAtom(std::numeric_limits<double>::quiet_NaN()), 0);
    global->setVariableByName("Infinity", newNumberAtom(std::numeric_limits<double>::infinity()), 0);
    installBuiltinClasses(global);

    // Removed before the walk, which would otherwise give the global object the globalName
    // "_global".
    global->deleteVariable(intern("_global").getStringRep());
    // Hides each variable present at this point and tells each object value the name it is
    // reachable by. A variable added to the global object after the walk gets neither.
    ScriptVariableIterator walk(global, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* entry = walk.next()) {
        entry->addFlags(kVarDontEnum);
        if (ScriptObject* value = entry->value.getObject()) {
            ScriptAtom name;
            name.initName(entry->getName());
            value->globalName.set(name);
        }
    }

    // A connected debugger shows the new global object.
    reportObjectToDebugger(global);
    ScriptAtom system;
    if (getMember(global, intern("System").getStringRep(), &system) && system.getObject())
        system.getObject()->addNativeProperty(intern("privateBytes").getStringRep(), privateBytesNative, 0, -1,
            kVarReadOnly);
    m_buildingGlobal = false;
    closeTelemetrySpan(".zkt.globalobject", span, contextURL.empty() ? std::string("(null context!)") : contextURL);
    return true;
}

// Needs Object and Function in the global object already, because makeNativeClass takes the
// prototype chain of each class from them.
void CorePlayer::installBuiltinClasses(ScriptObject* global)
{
    // 256 is the id legacyDateNative treats as the constructor call.
    global->setVariableByName("Date", makeNativeClass(legacyDateNative, 256, nullptr, nullptr), 0);

    ScriptObject* system = newScriptObject(0);
    ScriptObject* capabilities = newScriptObject(0);
    int version = calcContentVersion();
    ScriptAtom value;
    // These values are in place before Query runs on the same object, so whatever the native
    // writes comes after them.
    for (const char* name : { "hasAudio", "hasMP3", "hasAudioEncoder", "hasVideoEncoder", "hasAccessibility" }) {
        value.initBoolean(true);
        capabilities->setVariableByName(name, value, 0);
    }
    value.initBoolean(false);
    capabilities->setVariableByName("hasTLS", value, 0);
    capabilities->setVariableByName("screenResolutionX", newNumberAtom(800), 0);
    capabilities->setVariableByName("screenResolutionY", newNumberAtom(600), 0);
    capabilities->setVariableByName("screenDPI", newNumberAtom(72), 0);
    value.initString(this, "color", version);
    capabilities->setVariableByName("screenColor", value, 0);
    capabilities->setVariableByName("pixelAspectRatio", newNumberAtom(1), 0);
    ScriptAtom query;
    // The native is called by name, so it has to be a variable of the object for the length of the
    // call; it is deleted afterwards and scripts do not find it.
    makeNativeFunction(11, 0, false, &query);
    capabilities->setVariableByName("Query", query, 0);
    callMethodByName(capabilities, "Query", 0);
    // Drops the value the call left on the operand stack, which nobody reads.
    operandStack().pop();
    capabilities->deleteVariable(intern("Query").getStringRep());
    ScriptAtom capabilitiesAtom;
    capabilitiesAtom.initObject(capabilities);
    system->setVariableByName("capabilities", capabilitiesAtom, 0);
    ScriptAtom systemAtom;
    systemAtom.initObject(system);
    global->setVariableByName("System", systemAtom, 0);

    ScriptObject* connectionPrototype = nullptr;
    global->setVariableByName("NetConnection", makeNativeClass(netConnectionInit, 0, nullptr, &connectionPrototype), 0);
    value.initString(this, "none", version);
    connectionPrototype->setVariableByName("proxyType", value, 0);
    // The position in this list is the method's native id: connect is 0, close 1, farNonce 10.
    // Inserting or moving a name shifts the ids of those after it.
    const char* const connectionMethods[] = { "connect", "close", "call", "addHeader", "connectedProxyType",
        "usingTLS", "protocol", "nearID", "farID", "nearNonce", "farNonce" };
    uint32_t id = 0;
    for (const char* name : connectionMethods) {
        ScriptAtom method;
        makeNativeFunction(2100, id++, false, &method);
        connectionPrototype->setVariableByName(name, method, kVarDontEnum | kVarDontDelete);
    }

    global->setVariableByName("SharedObject", makeNativeClass(ignoreNative, 0, nullptr, nullptr), 0);
}

// Builds a class function and its prototype, linked to each other, and returns the function. The
// two out parameters may be null.
ScriptAtom CorePlayer::makeNativeClass(NativeFunction callback, int64_t nativeId, ScriptObject** function,
    ScriptObject** prototype)
{
    ScriptObject* classPrototype = newScriptObject(0);
    ScriptObject* classFunction = newScriptObject(0);
    // Comes before the constructor variable is set below, since applying Object writes its own
    // constructor into the prototype and would overwrite the link to this class.
    applyGlobalClassByName(classPrototype, "Object", false);
    ScriptAtom functionAtom;
    functionAtom.initObject(classFunction);
    ScriptAtom prototypeAtom;
    prototypeAtom.initObject(classPrototype);
    classPrototype->setVariableByName("constructor", functionAtom, kReadOnlyConstant);
    classFunction->setVariableByName("prototype", prototypeAtom, kReadOnlyConstant);
    classFunction->setNativeFunction(callback);
    // The id itself travels in the pointer's bits; it is no address and must not be dereferenced
    // or freed.
    classFunction->setNativeData(reinterpret_cast<void*>(static_cast<intptr_t>(nativeId)));
    applyGlobalClassByName(classFunction, "Function", true);
    if (function)
        *function = classFunction;
    if (prototype)
        *prototype = classPrototype;
    return functionAtom;
}

// Does nothing for a null or cleared object, an atom that is not a name, or a class the global
// object lacks. During the build it works on the partly filled global object.
void CorePlayer::applyGlobalClass(ScriptObject* object, const ScriptAtom& className, bool hideProto)
{
    if (!object || object->isCleared() || className.tag() != kTagName)
        return;
    ScriptObject* global = getGlobalObject(true);
    ScriptAtom classValue;
    if (!global || !getMember(global, className.getStringRep(), &classValue))
        return;
    applyClassObject(object, classValue.getObject(), hideProto);
}

// Sets constructor first and __proto__ second. A class without a prototype member still leaves its
// constructor on the object.
void CorePlayer::applyClassObject(ScriptObject* object, ScriptObject* classObject, bool hideProto)
{
    if (!object || object->isCleared() || !classObject)
        return;
    ScriptAtom classValue;
    classValue.initObject(classObject);
    object->setVariableByName("constructor", classValue, kVarDontEnum | kVarDontDelete);
    ScriptAtom prototype;
    // The object is tested again because it may have been cleared since the first check, by
    // setting a variable or by the lookup.
    if (getMember(classObject, intern("prototype").getStringRep(), &prototype) && !object->isCleared())
        object->setVariableByName("__proto__", prototype, hideProto ? static_cast<uint32_t>(kVarVersion6) : 0u);
}

void CorePlayer::applyGlobalClassByName(ScriptObject* object, const char* name, bool hideProto)
{
    applyGlobalClass(object, intern(name), hideProto);
}

void CorePlayer::addNativeFunction(ScriptObject* object, const char* name, NativeFunction callback, int64_t nativeId)
{
    ScriptAtom function;
    function.initObject(newNativeFunction(callback, nativeId));
    object->setVariableByName(name, function, 0);
}

namespace {

bool classNamesMatch(const std::string& a, const char* b, CaseRule rule)
{
    return rule == CaseRule::Sensitive ? a == b : foundation::stringEqualsNoCase(a.c_str(), b);
}

} // namespace

// Replaces the entry of the name, or just removes it when classFunction is null; that succeeds
// even if no entry existed. Only a null name fails.
bool CorePlayer::registerClass(const char* name, ScriptObject* classFunction)
{
    if (!name)
        return false;
    auto& classes = domainRecord().classes;
    // Below content version 7, "Ball" and "ball" name one class; from 7 on they are two.
    CaseRule rule = calcContentVersion() >= 7 ? CaseRule::Sensitive : CaseRule::Insensitive;
    for (size_t i = 0; i < classes.size(); ++i) {
        if (classNamesMatch(classes[i].first, name, rule)) {
            classes[i].second->release();
            classes.erase(classes.begin() + static_cast<long>(i));
            break;
        }
    }
    if (!classFunction)
        return true;
    // The registry holds one count for each entry, given back when the entry is replaced or
    // removed.
    classFunction->addRef();
    classes.emplace_back(name, classFunction);
    classFunction->className.set(intern(name));
    return true;
}

// Uses the same case rule as registerClass. The pointer comes without a count of its own, so a
// caller that keeps it must add one.
ScriptObject* CorePlayer::registeredClass(const char* name)
{
    CaseRule rule = calcContentVersion() >= 7 ? CaseRule::Sensitive : CaseRule::Insensitive;
    for (auto& entry : domainRecord().classes) {
        if (classNamesMatch(entry.first, name, rule))
            return entry.second;
    }
    return nullptr;
}

} // namespace legacy
