/*
 * Answers the player's for-each protocol with two native iterators, each keeping its own position,
 * so the index passed to it serves only to count steps. A step is one nextNameIndex, where 0 ends
 * the loop, followed by one nextValue. The first iterator reads raw sampler records through a
 * cursor into the sampler's buffer and builds script objects from the factory's classes, checking
 * the buffer's generation around work that can change it. The second walks a type's trait records
 * and then those of its bases, building a QName for each one reported. In both, asking for a name
 * ends the iteration.
 */
#include "player/library/profiler/SampleIterator.h"

#include "gc/AllocationSampler.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/debugger/Sampler.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ScriptFields.h"
#include "vm/library/XML/QNameNatives.h"

#include <string>

namespace player {

using pondrak::Atom;
using pondrak::Sampler;

namespace {

// The slot of the factory's constant.
int32_t factorySlot(pondrak::ClassClosure* factory, const char* name)
{
    // A name that is unbound, or bound to anything but a constant, gives -1, so slot 0 stays a
    // valid answer.
    pondrak::Binding binding = factory->traits()->findAnyNamespace(name);
    return binding.kind() == pondrak::BindingKind::Const ? int32_t(binding.index()) : -1;
}

Atom newRecord(pondrak::ClassClosure* factory, const char* classField)
{
    // The constant must already hold a class, because the result of factoryClass is used directly.
    // The record is constructed with no arguments; its fields are filled in afterwards by
    // nextValue.
    Atom argv[] = { pondrak::nullObjectAtom };
    return factoryClass(factory, classField)->construct(0, argv);
}

pondrak::String* textOf(PlayerAvmCore& core, const std::string& text)
{
    return core.newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// The class of a recorded type: String and Namespace by their tags, else the class named as the
// type is, when the running code sees it; null when none is known.
Atom recordedClass(PlayerAvmCore& core, uint64_t typeWord)
{
    pondrak::Toplevel* toplevel = core.currentToplevel();
    // The tag bits decide how the word is read. Only a word whose tag is 0 is taken as a Traits
    // pointer; a tag without a case here gives null before any pointer is formed.
    switch (typeWord & Sampler::kTypeTagMask) {
    case grumel::kStringTypeWord:
        return toplevel->builtinClass(pondrak::BuiltinClassId::String)->toAtom();
    case grumel::kNamespaceTypeWord:
        return toplevel->builtinClass(pondrak::BuiltinClassId::Namespace)->toAtom();
    case 0:
        break;
    default:
        return pondrak::nullObjectAtom;
    }
    auto* traits = reinterpret_cast<const pondrak::Traits*>(uintptr_t(typeWord));
    if (!traits || typeWord == Sampler::kUnknownType)
        return pondrak::nullObjectAtom;
    std::string name = PlayerAvmCore::symbolClassName(traits);
    if (name.empty())
        return pondrak::nullObjectAtom;
    pondrak::String* qualified = core.internString(textOf(core, name));
    PlayerToplevel lookup(core);
    // Asked first so that a type the running code's domain cannot see gives null, where
    // getDefinition alone would be asked to raise the undefined variable error in the middle of a
    // loop.
    if (!lookup.hasDefinition(core.currentDomainEnv(), qualified))
        return pondrak::nullObjectAtom;
    return lookup.getDefinition(core.currentDomainEnv(), qualified, pondrak::kUndefinedVariableError);
}

} // namespace

pondrak::ClassClosure* factoryClass(pondrak::ClassClosure* factory, const char* name)
{
    int32_t slot = factorySlot(factory, name);
    return slot < 0 ? nullptr : static_cast<pondrak::ClassClosure*>(pondrak::objectOf(factory->getSlotAtom(uint32_t(slot))));
}

void setFactoryClass(pondrak::ClassClosure* factory, const char* name, pondrak::ClassClosure* cls)
{
    int32_t slot = factorySlot(factory, name);
    // Without a matching constant the call does nothing.
    if (slot >= 0)
        factory->coerceAndSetSlotAtom(uint32_t(slot), cls->toAtom());
}

pondrak::ClassClosure* SampleIteratorClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made = new (pondrak::ClassClosure::allocClassObject(cvtable, sizeof(SampleIteratorClass)))
        SampleIteratorClass(cvtable, [](pondrak::ClassClosure* cls) -> pondrak::ScriptObject* {
            pondrak::Traits* traits = cls->instanceTraits();
            // The size must be that of the native class created in this memory, or its C++ fields
            // would not fit.
            void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(SampleIteratorObject));
            return new (memory) SampleIteratorObject(traits, cls->prototypePtr());
        });
    made->createVanillaPrototype();
    return made;
}

SampleIteratorObject::SampleIteratorObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

void SampleIteratorObject::begin(Sampler* sampler, pondrak::ClassClosure* factory)
{
    m_sampler = sampler;
    m_factory = factory;
    m_generation = sampler->generation();
    int32_t count = 0;
    // The count is taken once. Building records allocates and may add samples of its own, so a
    // loop that followed the live count could keep chasing them. A null cursor counts as no
    // samples.
    m_cursor = sampler->getSamples(count);
    m_left = m_cursor ? count : 0;
}

bool SampleIteratorObject::bufferChanged()
{
    // Not a plain query: a change also zeroes m_left, so the iteration stays ended. An object on
    // which begin was never called has no sampler and counts as changed.
    if (m_sampler && m_sampler->generation() == m_generation)
        return false;
    m_left = 0;
    return true;
}

int32_t SampleIteratorObject::nextNameIndex(int32_t index)
{
    if (m_left <= 0 || bufferChanged())
        return 0;
    // Nothing is consumed here; nextValue does that. With two samples left, the calls answer 1,
    // then 2, then 0.
    return index + 1;
}

Atom SampleIteratorObject::nextName(int32_t)
{
    m_left = 0;
    return pondrak::undefinedAtom;
}

Atom SampleIteratorObject::nextValue(int32_t)
{
    if (m_left <= 0 || bufferChanged())
        return pondrak::undefinedAtom;
    Sampler::Sample sample;
    m_sampler->readSample(m_cursor, sample);
    // Counted down before anything is built, so a failure further on does not leave this sample
    // counted as unread.
    --m_left;
    // The object of a typed record is held weakly before anything here allocates: a collection
    // could free it, and the record would forget it, while the copy read here would not.
    if (sample.kind == Sampler::kNewObjectWithType && sample.object)
        m_sampler->keepSampledObject(sample.id, sample.object, sample.typeWord);
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(this->core());
    pondrak::ClassClosure* factory = m_factory;
    const char* recordClass = nullptr;
    switch (sample.kind) {
    case Sampler::kStackSample:
        recordClass = "SampleClass";
        break;
    case Sampler::kNewObject:
    case Sampler::kNewObjectWithType:
        recordClass = "NewObjectSampleClass";
        break;
    case Sampler::kDeallocation:
        recordClass = "DeleteObjectSampleClass";
        break;
    default:
        // An unrecognised kind ends the whole iteration, not just this step.
        m_left = 0;
        return pondrak::undefinedAtom;
    }
    // Making the records allocates, which the sampler may record after the samples read here;
    // a buffer cleared or dropped meanwhile ends the reading.
    Atom record = newRecord(factory, recordClass);
    pondrak::ScriptObject* made = pondrak::objectOf(record);
    pondrak::setPrivateField(made, "time", core.doubleToAtom(double(sample.time)));
    // A deallocation carries neither stack nor type, so its record is finished here.
    if (sample.kind == Sampler::kDeallocation) {
        pondrak::setPrivateField(made, "id", core.doubleToAtom(double(sample.id)));
        pondrak::setPrivateField(made, "size", core.doubleToAtom(double(sample.size)));
        return record;
    }
    if (sample.depth > 0) {
        pondrak::ArrayObject* stack = pondrak::ArrayObject::create(
            core.currentToplevel()->builtinClass(pondrak::BuiltinClassId::Array), sample.depth);
        pondrak::setPrivateField(made, "stack", stack->toAtom());
        for (uint32_t i = 0; i < sample.depth; ++i) {
            Atom frameRecord = newRecord(factory, "StackFrameClass");
            // Frames are fetched one at a time, and the record just made may have allocated. The
            // check has to stay between that allocation and sample.frame; on a change the partly
            // built record is abandoned and the loop gets undefined.
            if (bufferChanged())
                return pondrak::undefinedAtom;
            Sampler::Frame frame = sample.frame(i);
            // A method value of 1 is a marker, not a pointer. It would pass a null test, so it is
            // excluded by itself before buildName; such a frame shows its recorded name, or null,
            // and no file.
            bool pseudoFrame = reinterpret_cast<uintptr_t>(frame.method) == 1;
            pondrak::String* name = frame.name;
            if (!name && !pseudoFrame && frame.method)
                name = textOf(core, frame.method->buildName());
            pondrak::ScriptObject* frameObject = pondrak::objectOf(frameRecord);
            pondrak::setPrivateField(frameObject, "name", name ? name->toAtom() : pondrak::nullObjectAtom);
            pondrak::setPrivateField(frameObject, "file",
                !pseudoFrame && frame.sourceFile ? frame.sourceFile->toAtom() : pondrak::nullObjectAtom);
            pondrak::setPrivateField(frameObject, "line", core.intToAtom(frame.line));
            pondrak::setPrivateField(frameObject, "scriptID", core.intToAtom(0));
            stack->insertAt(int32_t(i), frameRecord);
        }
    }
    if (sample.kind == Sampler::kStackSample)
        return record;
    pondrak::setPrivateField(made, "id", core.doubleToAtom(double(sample.id)));
    // The size goes into a differently named field than in the deallocation record above.
    pondrak::setPrivateField(made, "_recordedSize", core.doubleToAtom(double(sample.size)));
    // Without a recorded type the field is left as the constructor made it; with one it may still
    // be null, when recordedClass finds no visible class.
    if (sample.kind == Sampler::kNewObjectWithType)
        pondrak::setPrivateField(made, "type", recordedClass(core, sample.typeWord));
    return record;
}

} // namespace player

namespace player {

pondrak::ClassClosure* MemberIteratorClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made = new (pondrak::ClassClosure::allocClassObject(cvtable, sizeof(MemberIteratorClass)))
        MemberIteratorClass(cvtable, [](pondrak::ClassClosure* cls) -> pondrak::ScriptObject* {
            pondrak::Traits* traits = cls->instanceTraits();
            void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(MemberIteratorObject));
            return new (memory) MemberIteratorObject(traits, cls->prototypePtr());
        });
    made->createVanillaPrototype();
    return made;
}

MemberIteratorObject::MemberIteratorObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

void MemberIteratorObject::begin(pondrak::Traits* type, pondrak::ClassClosure* qnames)
{
    m_type = type;
    m_qnames = qnames;
    m_record = 0;
    // Marks the position as before the first record, so the first advance examines record 0
    // instead of stepping over it. A null type makes an empty iteration.
    m_started = false;
}

bool MemberIteratorObject::advance()
{
    if (m_started)
        ++m_record;
    m_started = true;
    // Moving to a base restarts at its record 0. Past the last base m_type is null, which the
    // other methods read as finished.
    for (; m_type; m_type = m_type->base(), m_record = 0) {
        const std::vector<pondrak::TraitRecord>& records = m_type->traits;
        for (; m_record < records.size(); ++m_record) {
            const pondrak::TraitRecord& record = records[m_record];
            // A class a script declares is not a member; an accessor pair is one binding.
            if (record.kind == pondrak::TraitKind::Class)
                continue;
            bool repeated = false;
            // Only earlier records of the same type are compared. For records get x, set x, y,
            // index 1 repeats index 0 and is skipped, so 0 and 2 are reported. A base type
            // declaring x again reports it again. Class records are left out of the comparison, so
            // they cannot hide a member of the same name.
            for (size_t earlier = 0; earlier < m_record && !repeated; ++earlier)
                repeated = records[earlier].kind != pondrak::TraitKind::Class && records[earlier].name == record.name;
            if (!repeated)
                return true;
        }
    }
    return false;
}

int32_t MemberIteratorObject::nextNameIndex(int32_t index)
{
    // The move happens here, unlike in the sample iterator: a second call without a nextValue
    // between them skips a member, while repeated nextValue calls give the same one.
    if (!m_type || !advance())
        return 0;
    return index + 1;
}

Atom MemberIteratorObject::nextName(int32_t)
{
    m_type = nullptr;
    return pondrak::undefinedAtom;
}

Atom MemberIteratorObject::nextValue(int32_t)
{
    if (!m_type || m_record >= m_type->traits.size())
        return pondrak::undefinedAtom;
    const pondrak::QualifiedName& name = m_type->traits[m_record].name;
    pondrak::AvmCore* core = this->core();
    auto textOfView = [core](std::string_view text) {
        // A string_view need not end in a zero, so its length is passed along.
        return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    };
    pondrak::Namespace* ns = core->newNamespaceFromURI(textOfView(name.ns.uri), uint32_t(name.ns.kind));
    pondrak::Multiname multiname(ns, textOfView(name.name), true);
    // The cast is unchecked: begin must have been given the QName class.
    return static_cast<pondrak::QNameClass*>(m_qnames.get())->fromMultiname(multiname)->toAtom();
}

} // namespace player
