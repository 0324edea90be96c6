/*
 * Builds the tree in two stages. traitsOf first picks the type that stands for the value, and
 * describeType writes the head of the tree and hands the rest to describeTraits. That method fills
 * one section for each flag, and gathers the members by collecting names along the chain of bases
 * and then resolving each name on the described type itself, so an inherited name yields the
 * binding in force there. A section that was not asked for stays a null atom, and its key is still
 * set. The toplevel is the only state the methods share.
 */
#include "vm/library/DescribeType/TypeDescriptionBuilder.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BlockNumbers.h"
#include "vm/core/BuiltinTraits.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/types/MethodSignature.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/DescribeType/DescribeTypeFlags.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pondrak {

using namespace describetype;

namespace {

// A null text gives an empty string, because the loop tests the pointer before it reads the
// length.
std::string narrow(const String* text)
{
    std::string out;
    for (int32_t i = 0; text && i < text->length(); i++)
        out += char(text->charAt(i));
    return out;
}

// The nearest declaration of the name with the kind, on the type or a base, and the block
// that holds it.
struct FoundRecord {
    // Points into the trait list of the type that was searched, so it holds only as long as that
    // list is left unchanged.
    const TraitRecord* record { nullptr };
    // Metadata indexes count within one block, so a record found on a base must be read with the
    // base's block, not with that of the described type.
    PoolObject* pool { nullptr };
};

// The walk goes from the derived type towards the root and stops at the first match, so a
// redeclared name gives the derived record. The kind is compared too, since a getter and a setter
// share one name but have separate records.
FoundRecord findRecord(Traits* traits, const QualifiedName& name, TraitKind kind)
{
    for (Traits* t = traits; t; t = t->base()) {
        for (const TraitRecord& record : t->traits) {
            if (record.kind == kind && record.name == name)
                return { &record, t->pool() };
        }
    }
    // Both pointers are null here, and callers must test the record before they use it.
    return {};
}

} // namespace

TypeDescriptionBuilder::TypeDescriptionBuilder(Toplevel* toplevel)
    : m_toplevel(toplevel)
{
}

// The class object and its instances give the same name, so a caller that must tell them apart
// needs isStatic.
std::string TypeDescriptionBuilder::typeName(const Traits* traits)
{
    if (!traits)
        return "*";
    // A class object goes by its class's name.
    if (traits->instanceTraits())
        traits = traits->instanceTraits();
    // The printed name first: the typed vector classes print as Vector.<Number> and so on.
    std::string name = traits->name() ? narrow(traits->name()) : std::string(traits->qualifiedName.name);
    // Read after the switch to the instance type above, so the URI and the name belong to the same
    // type.
    std::string_view uri = traits->qualifiedName.ns.uri;
    if (uri.empty())
        return name;
    // The URI "glimt.tests" and the name "Circle" give "glimt.tests::Circle"; with an empty URI
    // the name stands alone, as in "Object".
    return std::string(uri) + "::" + name;
}

// The length is passed along with the data, so the view need not end in a zero byte.
Atom TypeDescriptionBuilder::text(std::string_view value)
{
    return m_toplevel->core()
        ->internStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()))
        ->toAtom();
}

ScriptObject* TypeDescriptionBuilder::newObject()
{
    // The cast is unchecked: the builder must be made with a toplevel that is a LibraryToplevel.
    CoreClasses& classes = static_cast<LibraryToplevel*>(m_toplevel)->coreClasses();
    return classes.newPlainObject(classes.objectPrototype());
}

ArrayObject* TypeDescriptionBuilder::newArray()
{
    // The new array comes from the Array class of this toplevel, so it belongs to the same library
    // as the objects around it.
    return static_cast<ArrayClass*>(m_toplevel->builtinClass(BuiltinClassId::Array))->newArray();
}

void TypeDescriptionBuilder::set(ScriptObject* object, const char* key, Atom value)
{
    object->setAtomProperty(m_toplevel->core()->internStringLatin1(key)->toAtom(), value);
}

void TypeDescriptionBuilder::push(ArrayObject* array, Atom value)
{
    // The length is the index one past the last element, so writing there appends.
    array->setUintProperty(array->get_length(), value);
}

// Special values are settled before toTraits is asked: undefined, both null atoms, and small
// integers. The result can be null, and callers test for that.
Traits* TypeDescriptionBuilder::traitsOf(Atom value, uint32_t flags)
{
    BuiltinTraits& builtins = m_toplevel->core()->builtinTraits();
    Traits* traits;
    if (value == undefinedAtom) {
        traits = builtins.voidTraits;
    } else if (value == nullObjectAtom || value == nullStringAtom) {
        // A null object and a null string are different atoms but are described as the same type.
        traits = builtins.nullTraits;
    } else if (atomKind(value) == kIntptrType && atomGetIntptr(value) >= -268435456
        && atomGetIntptr(value) <= 268435455) {
        // The range is that of a signed 29-bit integer, -2^28 to 2^28 - 1. So 3 is an int here,
        // while an integer atom such as 2^30 falls through to toTraits.
        traits = builtins.intTraits;
    } else {
        traits = m_toplevel->toTraits(value);
    }
    // Moves from a class object to the type of its instances. A value that is not a class has no
    // instance type, so the result becomes null and describeType returns null for it.
    if (traits && (flags & USE_ITRAITS))
        traits = traits->instanceTraits();
    return traits;
}

Atom TypeDescriptionBuilder::describeType(Atom value, uint32_t flags)
{
    Traits* traits = traitsOf(value, flags);
    if (!traits)
        return nullObjectAtom;
    // The same five keys are set whatever the flags are. Without INCLUDE_TRAITS the "traits" key
    // is null and the other INCLUDE flags have no effect, since only describeTraits reads them.
    ScriptObject* description = newObject();
    set(description, "name", text(typeName(traits)));
    set(description, "isDynamic", traits->flags() & traitsflag::kDynamic ? trueAtom : falseAtom);
    set(description, "isFinal", traits->isFinal ? trueAtom : falseAtom);
    set(description, "isStatic", traits->instanceTraits() ? trueAtom : falseAtom);
    set(description, "traits", (flags & INCLUDE_TRAITS) ? describeTraits(traits, flags) : nullObjectAtom);
    return description->toAtom();
}

String* TypeDescriptionBuilder::qualifiedClassName(Atom value)
{
    // No flags are passed, so a class object keeps its own type here; typeName then turns it into
    // the name of the class.
    Traits* traits = traitsOf(value, 0);
    return traits ? m_toplevel->core()->atomToString(text(typeName(traits))) : nullptr;
}

String* TypeDescriptionBuilder::qualifiedSuperclassName(Atom value)
{
    Traits* traits = traitsOf(value, 0);
    if (!traits)
        return nullptr;
    // Without this step a class object would be asked for the base of its static side. With it,
    // the QName class and a QName instance both answer "Object".
    if (traits->instanceTraits())
        traits = traits->instanceTraits();
    Traits* base = traits->base();
    // Object, null and void have no base and so end here with a null string.
    if (!base || base == m_toplevel->core()->builtinTraits().classTraits)
        return nullptr;
    return m_toplevel->core()->atomToString(text(typeName(base)));
}

ArrayObject* TypeDescriptionBuilder::describeParameters(MethodInfo* method)
{
    ArrayObject* parameters = newArray();
    const MethodSignature* signature = resolveSignature(method);
    int32_t count = method->parameterCount();
    // With two parameters of which one is optional, one is required: i = 0 gives 1 > 1, not
    // optional, and i = 1 gives 2 > 1, optional. Optional parameters are thus the last ones.
    int32_t required = count - method->optionalCount();
    for (int32_t i = 0; i < count; i++) {
        // When the signature is missing or shorter than the count, the type is null and is written
        // as "*", so the array still has one entry for each parameter.
        Traits* type = signature && size_t(i) < signature->parameterTypes.size() ? signature->parameterTypes[i]
                                                                                  : nullptr;
        ScriptObject* parameter = newObject();
        set(parameter, "type", text(typeName(type)));
        set(parameter, "optional", i + 1 > required ? trueAtom : falseAtom);
        push(parameters, parameter->toAtom());
    }
    return parameters;
}

// Reads one entry straight from the block's bytes: the name index, the item count, then all the
// keys, then all the values. An index out of range, a failed read or a binding tag of the library
// gives null, which addMetadata leaves out.
Atom TypeDescriptionBuilder::describeMetadata(PoolObject* pool, uint32_t index)
{
    if (index >= pool->metadataPositions.size())
        return nullObjectAtom;
    const uint8_t* start = pool->abcStart();
    const uint8_t* end = start + pool->abcLength();
    const uint8_t* cursor = start + pool->metadataPositions[index];
    if (cursor >= end)
        return nullObjectAtom;
    // A string index beyond the pool's count becomes an empty string and does not reject the
    // entry.
    auto stringOf = [&](uint32_t i) { return i < pool->stringCount() ? pool->stringAt(i) : std::string_view(); };
    uint32_t nameIndex, count;
    // Each number takes at least one byte, so a count above the bytes left cannot be genuine. This
    // must be tested before the vectors below are sized by the count.
    if (!readBoundedU30(cursor, end, nameIndex) || !readBoundedU30(cursor, end, count) || count > uint32_t(end - cursor))
        return nullObjectAtom;
    std::string_view name = stringOf(nameIndex);
    // The library's own binding tags say nothing about a type.
    if (pool->isBuiltin() && (name == "Version" || name == "native" || name == "API"))
        return nullObjectAtom;
    // The keys come as one run and the values as another, so both runs are held until they can be
    // paired by position.
    std::vector<uint32_t> keys(count), values(count);
    for (uint32_t& key : keys) {
        if (!readBoundedU30(cursor, end, key))
            return nullObjectAtom;
    }
    for (uint32_t& value : values) {
        if (!readBoundedU30(cursor, end, value))
            return nullObjectAtom;
    }
    // Objects are made only once every read has succeeded, so an entry that breaks off leaves no
    // half-filled object behind.
    ScriptObject* entry = newObject();
    set(entry, "name", text(name));
    ArrayObject* items = newArray();
    for (uint32_t i = 0; i < count; i++) {
        ScriptObject* item = newObject();
        set(item, "key", text(stringOf(keys[i])));
        set(item, "value", text(stringOf(values[i])));
        push(items, item->toAtom());
    }
    set(entry, "value", items->toAtom());
    return entry->toAtom();
}

void TypeDescriptionBuilder::addMetadata(ArrayObject* array, PoolObject* pool, const std::vector<uint32_t>& indexes)
{
    // Entries that give null are skipped, so the array may gain fewer elements than there are
    // indexes, or none.
    for (uint32_t index : indexes) {
        Atom entry = describeMetadata(pool, index);
        if (entry != nullObjectAtom)
            push(array, entry);
    }
}

// The metadata of a class is stored on the script trait that defines it, not on the type. The
// method finds the type's position among the block's instances, then the Class trait with that
// class index.
const std::vector<uint32_t>* TypeDescriptionBuilder::classMetadata(Traits* traits)
{
    PoolObject* pool = traits->pool();
    if (!pool)
        return nullptr;
    // Both sides of a class lead to the same instance type, so the class object and its instances
    // share one list.
    Traits* instance = traits->instanceTraits() ? traits->instanceTraits() : traits;
    for (size_t classIndex = 0; classIndex < pool->instances.size(); classIndex++) {
        if (pool->instances[classIndex] != instance)
            continue;
        for (Traits* script : pool->scripts) {
            for (const TraitRecord& record : script->traits) {
                if (record.kind == TraitKind::Class && record.classIndex == classIndex)
                    return &record.metadata;
            }
        }
    }
    // No defining trait gives a null pointer and not an empty list, so the caller must test before
    // it dereferences.
    return nullptr;
}

// Metadata, bases and interfaces, when asked for, are arrays even if empty. The constructor and
// the three member lists stay null when there is nothing to put in them, so null there does not
// show whether the flag was set.
Atom TypeDescriptionBuilder::describeTraits(Traits* traits, uint32_t flags)
{
    ScriptObject* description = newObject();
    Atom metadata = nullObjectAtom;
    if (flags & INCLUDE_METADATA) {
        ArrayObject* array = newArray();
        if (const std::vector<uint32_t>* list = classMetadata(traits))
            addMetadata(array, traits->pool(), *list);
        metadata = array->toAtom();
    }
    Atom bases = nullObjectAtom;
    if (flags & INCLUDE_BASES) {
        ArrayObject* array = newArray();
        // Runs from the nearest base to the root, the reverse of the order in which members are
        // listed: Circle gives BaseShape and then Object.
        for (Traits* base = traits->base(); base; base = base->base())
            push(array, text(typeName(base)));
        bases = array->toAtom();
    }
    Atom interfaces = nullObjectAtom;
    if (flags & INCLUDE_INTERFACES) {
        ArrayObject* array = newArray();
        for (Traits* implemented : traits->allInterfaces())
            push(array, text(typeName(implemented)));
        interfaces = array->toAtom();
    }
    Atom constructor = nullObjectAtom;
    // A constructor without parameters is left null, just like one that was not asked for.
    if ((flags & INCLUDE_CONSTRUCTOR) && traits->init && traits->init->parameterCount() > 0)
        constructor = describeParameters(traits->init)->toAtom();

    Atom variables = nullObjectAtom, accessors = nullObjectAtom, methods = nullObjectAtom;
    if (flags & (INCLUDE_VARIABLES | INCLUDE_ACCESSORS | INCLUDE_METHODS)) {
        // The names of the type and its bases, root first, each once; a derived type's
        // declaration stands for its base's.
        std::vector<Traits*> chain;
        // Inserting at the front turns the walk from derived to root into a list that starts at
        // the root.
        for (Traits* t = traits; t; t = t->base())
            chain.insert(chain.begin(), t);
        std::vector<QualifiedName> order;
        std::unordered_set<QualifiedName, QualifiedNameHash> seen;
        for (Traits* t : chain) {
            // Leaves out the members of the root type, except when the root is an interface or is
            // itself the type described. Its names do not enter the seen set, so a derived type
            // that declares one again still lists it.
            if ((flags & HIDE_OBJECT) && t == chain.front() && !t->isInterface() && chain.size() > 1)
                continue;
            for (const TraitRecord& record : t->traits) {
                // The set also merges a getter and a setter of one name into a single member.
                // Class traits are rejected before the insert, so they do not claim a name.
                if (record.kind == TraitKind::Class || !seen.insert(record.name).second)
                    continue;
                order.push_back(record.name);
            }
        }
        // URIs the bases declare names in, which HIDE_NSURI_METHODS leaves out.
        std::unordered_set<std::string_view> baseUris;
        if (flags & HIDE_NSURI_METHODS) {
            // Starts at the base, so a URI used only by the described type does not hide its
            // members.
            for (Traits* base = traits->base(); base; base = base->base()) {
                for (const TraitRecord& record : base->traits) {
                    if (!record.name.ns.uri.empty())
                        baseUris.insert(record.name.ns.uri);
                }
            }
        }
        // The array is made when the first member arrives, which is why a list without members
        // stays null. The list is taken by reference so that the new array reaches the caller's
        // variable.
        auto appendTo = [&](Atom& list, ScriptObject* member) {
            if (list == nullObjectAtom)
                list = newArray()->toAtom();
            push(static_cast<ArrayObject*>(atomToScriptObject(list)), member->toAtom());
        };
        // Takes two records because an accessor may carry metadata on its getter and on its
        // setter. Each list is read with the block of its own record, and other members pass an
        // empty second record.
        auto metadataOf = [&](FoundRecord first, FoundRecord second) -> Atom {
            auto has = [](const FoundRecord& found) {
                return found.record && found.pool && !found.record->metadata.empty();
            };
            if (!(flags & INCLUDE_METADATA) || !(has(first) || has(second)))
                return nullObjectAtom;
            ArrayObject* array = newArray();
            for (const FoundRecord& found : { first, second }) {
                if (has(found))
                    addMetadata(array, found.pool, found.record->metadata);
            }
            return array->toAtom();
        };
        for (const QualifiedName& name : order) {
            // Names outside public namespaces are collected above and dropped only here.
            if (name.ns.kind != NamespaceKind::Public)
                continue;
            // Stands ahead of the switch, so it applies to variables and accessors as well as
            // methods. Without HIDE_NSURI_METHODS the set is empty and nothing is dropped.
            if (!name.ns.uri.empty() && baseUris.count(name.ns.uri))
                continue;
            // The lookup starts at the described type, so a name first met on a base resolves to
            // its override.
            Binding binding = traits->findBinding(name);
            ScriptObject* member = nullptr;
            Atom memberMetadata = nullObjectAtom;
            switch (binding.kind()) {
            case BindingKind::Getter:
            case BindingKind::Setter:
            case BindingKind::GetSet: {
                // Inside this switch "continue" drops the member and goes to the next name, while
                // "break" goes on to the keys that all members share.
                if (!(flags & INCLUDE_ACCESSORS))
                    continue;
                MethodInfo* getter = binding.hasGetter() ? traits->methodAt(binding.index()) : nullptr;
                // A getter and its setter take neighbouring places in the method table, the getter
                // first.
                MethodInfo* setter = binding.hasSetter() ? traits->methodAt(binding.index() + 1) : nullptr;
                // When both exist, the getter decides the declaring type that is reported.
                MethodInfo* method = getter ? getter : setter;
                if (!method)
                    continue;
                const MethodSignature* signature = resolveSignature(method);
                Traits* type = nullptr;
                // A getter gives the type by its return value, a setter alone by its first
                // parameter. Without a signature the type stays null and is written as "*".
                if (getter && signature)
                    type = signature->returnType;
                else if (signature && !signature->parameterTypes.empty())
                    type = signature->parameterTypes[0];
                member = newObject();
                set(member, "declaredBy", text(typeName(method->declarer())));
                set(member, "access", text(getter && setter ? "readwrite" : getter ? "readonly" : "writeonly"));
                set(member, "type", text(typeName(type)));
                memberMetadata = metadataOf(getter ? findRecord(traits, name, TraitKind::Getter) : FoundRecord(),
                    setter ? findRecord(traits, name, TraitKind::Setter) : FoundRecord());
                break;
            }
            case BindingKind::Method: {
                if (!(flags & INCLUDE_METHODS))
                    continue;
                MethodInfo* method = traits->methodAt(binding.index());
                if (!method)
                    continue;
                const MethodSignature* signature = resolveSignature(method);
                member = newObject();
                set(member, "declaredBy", text(typeName(method->declarer())));
                set(member, "returnType", text(typeName(signature ? signature->returnType : nullptr)));
                set(member, "parameters", describeParameters(method)->toAtom());
                memberMetadata = metadataOf(findRecord(traits, name, TraitKind::Method), FoundRecord());
                break;
            }
            case BindingKind::Var:
            case BindingKind::Const: {
                if (!(flags & INCLUDE_VARIABLES))
                    continue;
                bool constant = binding.kind() == BindingKind::Const;
                member = newObject();
                set(member, "access", text(constant ? "readonly" : "readwrite"));
                set(member, "type", text(typeName(traits->slotDeclaredType(binding.index()))));
                // Constants and variables have different trait kinds, so the search must ask for
                // the kind that fits the binding.
                memberMetadata
                    = metadataOf(findRecord(traits, name, constant ? TraitKind::Const : TraitKind::Slot), FoundRecord());
                break;
            }
            default:
                // A name that resolves to no accessor, method or slot is left out.
                continue;
            }
            set(member, "name", text(name.name));
            set(member, "uri", name.ns.uri.empty() ? nullStringAtom : text(name.ns.uri));
            set(member, "metadata", memberMetadata);
            // Runs after the shared keys are set. Other kinds have already left the loop, so the
            // default case receives accessors only.
            switch (binding.kind()) {
            case BindingKind::Method:
                appendTo(methods, member);
                break;
            case BindingKind::Var:
            case BindingKind::Const:
                appendTo(variables, member);
                break;
            default:
                appendTo(accessors, member);
                break;
            }
        }
    }
    set(description, "bases", bases);
    set(description, "interfaces", interfaces);
    set(description, "metadata", metadata);
    set(description, "accessors", accessors);
    set(description, "methods", methods);
    set(description, "variables", variables);
    set(description, "constructor", constructor);
    return description->toAtom();
}

} // namespace pondrak
