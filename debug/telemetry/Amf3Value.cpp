/*
 * Stores, copies, hashes and compares telemetry values, and counts the references that keep
 * composite objects alive. A value owns its text and one reference to its object, so copying goes
 * through addRef and destruction through release. An object outside a group dies on its own count;
 * once it has joined a group, release works on the group's count and the members go together.
 * Class descriptions read from the wire keep a share count of their own, and the registry finds
 * descriptions by name.
 */
#include "debug/telemetry/Amf3Value.h"

#include "debug/telemetry/Amf3Composites.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace telemetry {

bool isAmf3Composite(uint8_t type)
{
    return type >= kAmf3XmlDocument && type <= kAmf3Dictionary && type != kAmf3String;
}

uint32_t amf3TextHash(const char* bytes, size_t length)
{
    uint32_t hash = 0;
    for (size_t i = 0; i < length; ++i) {
        // The cast through int8_t gives the same hash whether char is signed or not. The text "10"
        // gives 0x31 after its first byte, then 0x310 ^ 0x30 = 0x320.
        uint32_t byte = uint32_t(int32_t(int8_t(bytes[i])));
        hash = byte ^ (hash << 4 | hash >> 28);
    }
    return hash;
}

uint32_t amf3IdentityHash(const void* address)
{
    uint64_t bits = uint64_t(uintptr_t(address));
    uint32_t hash = 0x811C9DC5;
    for (int i = 0; i < 8; ++i) {
        hash ^= uint32_t(int32_t(int8_t(uint8_t(bits >> (8 * i)))));
        hash *= 16777619u;
    }
    return hash;
}

Amf3Value& Amf3Value::operator=(const Amf3Value& other)
{
    if (this != &other) {
        // The copy takes its own reference first, because other may live inside the object that
        // destroy() frees.
        Amf3Value copy(other);
        destroy();
        copyFrom(copy);
    }
    return *this;
}

Amf3Value& Amf3Value::operator=(Amf3Value&& other) noexcept
{
    if (this != &other) {
        destroy();
        moveFrom(other);
    }
    return *this;
}

void Amf3Value::moveFrom(Amf3Value& other) noexcept
{
    m_type = other.m_type;
    m_int = other.m_int;
    m_double = other.m_double;
    m_text = std::move(other.m_text);
    m_object = other.m_object;
    other.m_object = nullptr;
    // A moved-from string has unspecified content, so it is cleared to leave the other value
    // empty.
    other.m_text.clear();
    other.m_type = kAmf3NoValue;
}

Amf3Value Amf3Value::scalar(uint8_t type)
{
    Amf3Value value;
    value.m_type = type;
    return value;
}

Amf3Value Amf3Value::integer(int32_t number)
{
    Amf3Value value = scalar(kAmf3Integer);
    value.m_int = number;
    return value;
}

Amf3Value Amf3Value::number(double number)
{
    Amf3Value value = scalar(kAmf3Double);
    value.m_double = number;
    return value;
}

Amf3Value Amf3Value::text(std::string text)
{
    Amf3Value value = scalar(kAmf3String);
    value.m_text = std::move(text);
    return value;
}

Amf3Value Amf3Value::object(Amf3Object* object)
{
    if (object)
        object->addRef();
    return adopt(object);
}

Amf3Value Amf3Value::adopt(Amf3Object* object)
{
    // A null pointer becomes an AMF3 null, not an empty value, so isEmpty() is false for it.
    if (!object)
        return null();
    Amf3Value value = scalar(object->marker());
    value.m_object = object;
    return value;
}

void Amf3Value::copyFrom(const Amf3Value& other)
{
    m_type = other.m_type;
    m_int = other.m_int;
    m_double = other.m_double;
    m_text = other.m_text;
    m_object = other.m_object;
    if (m_object)
        m_object->addRef();
}

void Amf3Value::destroy()
{
    if (Amf3Object* object = m_object) {
        // Cleared before the release, whose destructors may lead back to this value.
        m_object = nullptr;
        object->release();
    }
    m_text.clear();
    m_type = kAmf3NoValue;
}

namespace {

uint32_t formattedHash(const char* format, double number, bool integral)
{
    char buffer[128];
    int length = integral ? snprintf(buffer, sizeof buffer, format, int32_t(number)) : snprintf(buffer, sizeof buffer, format, number);
    if (length < 0)
        return 0;
    // snprintf returns the untruncated length. The largest doubles need over 300 characters in
    // "%f", so only the 127 that fit are hashed.
    return amf3TextHash(buffer, std::min(size_t(length), sizeof buffer - 1));
}

} // namespace

uint32_t Amf3Value::hash() const
{
    switch (m_type) {
    case kAmf3NoValue:
        return 0;
    // Undefined and null must hash alike because equals() treats them as equal. False, integer 0
    // and the text "0" share that hash too, and equals() tells them apart.
    case kAmf3Undefined:
    case kAmf3Null:
    case kAmf3False:
        return formattedHash("%d", 0, true);
    case kAmf3True:
        return formattedHash("%d", 1, true);
    case kAmf3Integer:
        return formattedHash("%d", m_int, true);
    case kAmf3Double:
        return formattedHash("%f", m_double, false);
    case kAmf3String:
        return amf3TextHash(m_text.data(), m_text.size());
    default:
        return amf3IdentityHash(m_object);
    }
}

bool Amf3Value::equals(const Amf3Value& other) const
{
    if (isEmpty() || other.isEmpty())
        return isEmpty() && other.isEmpty();
    if (m_type != other.m_type) {
        bool bothVoid = (m_type == kAmf3Undefined || m_type == kAmf3Null) && (other.m_type == kAmf3Undefined || other.m_type == kAmf3Null);
        return bothVoid;
    }
    switch (m_type) {
    case kAmf3Undefined:
    case kAmf3Null:
    case kAmf3False:
    case kAmf3True:
        return true;
    case kAmf3Integer:
        return m_int == other.m_int;
    case kAmf3Double:
        return m_double == other.m_double;
    case kAmf3String:
        return m_text == other.m_text;
    // Composites compare by identity: two dates with the same milliseconds are not equal.
    default:
        return m_object == other.m_object;
    }
}

void* Amf3Object::operator new(size_t size)
{
    if (void* storage = std::malloc(size))
        return storage;
    throw std::bad_alloc();
}

void Amf3Object::operator delete(void* storage)
{
    std::free(storage);
}

void Amf3Object::addRef()
{
    ++m_refcount;
    if (m_group && m_group->count >= 0)
        ++m_group->count;
}

void Amf3Object::addListRef()
{
    if (!m_group) {
        ++m_refcount;
        ++m_listReferences;
        return;
    }
    // While the count is negative, a list reference moves it further down, as joinGroup does for
    // those taken before joining.
    if (m_group->count >= 0)
        ++m_group->count;
    else
        --m_group->count;
}

// In a group, m_refcount no longer decides anything. The group ends on the release that finds its
// count at 0, so a count of 2 takes three releases: to 1, to 0, then the end.
void Amf3Object::release()
{
    if (Amf3CycleGroup* group = m_group) {
        // A negative count belongs to a group being built or being destroyed: references taken
        // and dropped then are among the members.
        if (group->count > 0)
            --group->count;
        else if (group->count == 0)
            destroyGroup(group);
        return;
    }
    if (--m_refcount == 0)
        delete this;
}

void Amf3Object::joinGroup(Amf3CycleGroup* group)
{
    m_group = group;
    group->members.push_back(this);
    // With two list references, a count of -1 becomes -3.
    group->count -= int32_t(m_listReferences);
}

namespace {
thread_local Amf3GroupWatch* t_groupWatch = nullptr;
}

Amf3GroupWatch::Amf3GroupWatch()
    : m_outer(t_groupWatch)
{
    t_groupWatch = this;
}

Amf3GroupWatch::~Amf3GroupWatch()
{
    // Watches form a stack per thread, so they must end in the reverse order of their creation.
    t_groupWatch = m_outer;
}

bool Amf3GroupWatch::ended(const Amf3CycleGroup* group) const
{
    return std::find(m_ended.begin(), m_ended.end(), group) != m_ended.end();
}

void Amf3GroupWatch::noteEnded(const Amf3CycleGroup* group)
{
    // Outer watches are told as well, since their walks go on after the inner watch is gone.
    for (Amf3GroupWatch* watch = t_groupWatch; watch; watch = watch->m_outer)
        watch->m_ended.push_back(group);
}

void Amf3Object::destroyGroup(Amf3CycleGroup* group)
{
    Amf3GroupWatch::noteEnded(group);
    // Member destructors may release other members. A negative count makes those releases do
    // nothing, where 0 would start the destruction again.
    group->count = -1;
    for (Amf3Object* member : group->members)
        member->~Amf3Object();
    // Storage goes only after the last destructor, because a release among members still reads the
    // m_group of its target. The group itself is read then too, so it goes last.
    for (Amf3Object* member : group->members)
        Amf3Object::operator delete(member);
    delete group;
}

Amf3Object* Amf3ReadTraits::createInstance(Amf3Context* context) const
{
    if (m_registered)
        return m_registered->createInstance(context);
    return new Amf3GenericObject(this);
}

bool Amf3ReadTraits::addMember(std::string name)
{
    // Names beyond the declared count are refused, so memberName() never has more entries than
    // memberCount().
    if (m_names.size() >= m_memberCount)
        return false;
    m_names.push_back(std::move(name));
    return true;
}

void Amf3ReadTraits::releaseTraits() const
{
    // The count starts at 1 for the creator, who owes one release besides those matching retain().
    // Reaching 0 deletes the description, so it must come from new.
    if (--m_shares == 0)
        delete this;
}

Amf3ClassRegistry::~Amf3ClassRegistry()
{
    for (auto& entry : m_classes) {
        if (entry.second->ownedByRegistry())
            delete entry.second;
    }
}

void Amf3ClassRegistry::registerClass(const Amf3Traits* traits)
{
    // A later description with the same name replaces the earlier one. Only the pointer is kept,
    // and the destructor calls through it, so the description must outlive the registry unless the
    // registry owns it.
    m_classes[traits->className()] = traits;
}

const Amf3Traits* Amf3ClassRegistry::find(const std::string& name) const
{
    auto found = m_classes.find(name);
    return found == m_classes.end() ? nullptr : found->second;
}

} // namespace telemetry
