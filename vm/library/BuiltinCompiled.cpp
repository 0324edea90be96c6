// The compiled methods of the core library's script Builtin.gs.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinClasses.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/AotCalls.h"
#include "vm/exec/execution/MethodEnvOperations.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Namespace/NamespaceNatives.h"
#include "vm/library/Number/NumberNatives.h"
#include "vm/library/Number/NumberScript.h"
#include "vm/library/Object/ObjectScript.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>

namespace pondrak::corelib {

namespace {

// The describeType templates, in the order the top level builds them, each from its text.
struct DescribeTemplate {
    const char* slot;
    const char* text;
};
constexpr DescribeTemplate kDescribeTemplates[] = {
    { "extendsXml", "<extendsClass/>" },
    { "implementsXml", "<implementsInterface/>" },
    { "constructorXml", "<constructor/>" },
    { "constantXml", "<constant/>" },
    { "variableXml", "<variable/>" },
    { "accessorXml", "<accessor/>" },
    { "methodXml", "<method/>" },
    { "parameterXml", "<parameter/>" },
    { "metadataXml", "<metadata/>" },
    { "argXml", "<arg/>" },
    { "typeXml", "<type/>" },
    { "factoryXml", "<factory/>" },
};

struct DescribeFlag {
    const char* name;
    uint32_t value;
};
constexpr DescribeFlag kDescribeFlags[] = {
    { "HIDE_NSURI_METHODS", 1 },
    { "INCLUDE_BASES", 2 },
    { "INCLUDE_INTERFACES", 4 },
    { "INCLUDE_VARIABLES", 8 },
    { "INCLUDE_ACCESSORS", 16 },
    { "INCLUDE_METHODS", 32 },
    { "INCLUDE_METADATA", 64 },
    { "INCLUDE_CONSTRUCTOR", 128 },
    { "INCLUDE_TRAITS", 256 },
    { "USE_ITRAITS", 512 },
    { "HIDE_OBJECT", 1024 },
};
// Every flag but USE_ITRAITS.
constexpr uint32_t kGlimt10Flags = 1535;

// The classes the top level creates after Object, in order, each over Object except
// MethodClosure, which extends Function.
constexpr uint32_t kTopLevelClasses[] = {
    classIndex_Class,
    classIndex_Function,
    classIndex_MethodClosure,
    classIndex_Namespace,
    classIndex_Boolean,
    classIndex_Number,
    classIndex_int,
    classIndex_uint,
    classIndex_String,
    classIndex_Array,
    classIndex_GS3_vec_Vector,
    classIndex_GS3_vec_Vector_object,
    classIndex_GS3_vec_Vector_int,
    classIndex_GS3_vec_Vector_uint,
    classIndex_GS3_vec_Vector_double,
};

// A public definition of another script, its script initialized first when it has not run.
Atom publicDefinition(MethodEnv* env, const char* name)
{
    AvmCore* core = env->toplevel()->core();
    Multiname multiname(core->findPublicNamespace(), core->internConstantStringLatin1(name), true);
    return getPublicProperty(env, findDefinition(env, &multiname)->toAtom(), name);
}

} // namespace

Atom Builtin_script_init(ScriptObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    setClassConstant(env, receiver, "GS3", gs3Namespace(env)->toAtom());
    setClassConstant(env, receiver, "NaN", double(NAN));
    setClassConstant(env, receiver, "Infinity", double(INFINITY));
    setClassConstant(env, receiver, "undefined", undefinedAtom);
    for (const DescribeFlag& flag : kDescribeFlags)
        setClassConstant(env, receiver, flag.name, AvmCore::uintToAtom(flag.value));

    ClassClosure* object = createScriptClass(env, receiver, classIndex_Object, nullptr);
    ClassClosure* function = nullptr;
    for (uint32_t classIndex : kTopLevelClasses) {
        ClassClosure* base = classIndex == classIndex_MethodClosure ? function : object;
        ClassClosure* made = createScriptClass(env, receiver, classIndex, base);
        if (classIndex == classIndex_Function)
            function = made;
    }

    // The templates are XML objects: the first use of this script initializes XML's.
    Atom xmlClass = publicDefinition(env, "XML");
    for (const DescribeTemplate& entry : kDescribeTemplates) {
        Atom text[2] = { xmlClass, core->internConstantStringLatin1(entry.text)->toAtom() };
        MethodFrame frame;
        frame.envOrCodeContext = reinterpret_cast<uintptr_t>(env);
        setClassConstant(env, receiver, entry.slot, aotConstruct(&frame, xmlClass, 2, text));
    }
    setClassConstant(env, receiver, "GLIMT10_FLAGS", AvmCore::uintToAtom(kGlimt10Flags));
    return undefinedAtom;
}

} // namespace pondrak::corelib
