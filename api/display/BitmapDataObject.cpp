/*
 * Creates the script objects of BitmapData in collector memory and keeps two tallies of their
 * pixel bytes, the collector's and the player's. Both follow m_reportedBytes, which
 * reportPixelBytes moves to each new size by sending only the difference.
 */
#include "api/display/BitmapDataObject.h"

#include "gc/GC.h"
#include "vm/core/Traits.h"
#include "vm/library/NativeClassFactory.h"

#include <new>
#include <utility>

namespace api::display {

namespace {

pondrak::ScriptObject* createBitmapDataProc(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(BitmapDataObject));
    return new (memory) BitmapDataObject(traits, cls->prototypePtr());
}

} // namespace

pondrak::ClassClosure* BitmapDataClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made = new (allocClassObject(cvtable, sizeof(BitmapDataClass)))
        BitmapDataClass(cvtable, createBitmapDataProc);
    made->createVanillaPrototype();
    return made;
}

BitmapDataObject::~BitmapDataObject()
{
    // Takes back whatever is still reported, so both tallies drop this object's share.
    reportPixelBytes(0);
}

void BitmapDataObject::ownPixelsChanged()
{
    reportPixelBytes(valid() ? pixelBytes() : 0);
}

void BitmapDataObject::setMemoryCounts(std::shared_ptr<glimt::bitmap::BitmapMemoryCounts> counts)
{
    // The bytes already reported move from the old counts to the new; the collector's tally is
    // unaffected.
    if (m_memoryCounts)
        m_memoryCounts->add(kMemoryCategory, -int64_t(m_reportedBytes));
    m_memoryCounts = std::move(counts);
    if (m_memoryCounts)
        m_memoryCounts->add(kMemoryCategory, int64_t(m_reportedBytes));
}

void BitmapDataObject::reportPixelBytes(size_t bytes)
{
    if (bytes == m_reportedBytes)
        return;
    if (m_memoryCounts)
        m_memoryCounts->add(kMemoryCategory, int64_t(bytes) - int64_t(m_reportedBytes));
    grumel::GC* gc = grumel::collectorOf(static_cast<pondrak::PlainObject*>(this));
    // The signals take unsigned amounts, hence two branches: going from 1000 to 4000 bytes signals
    // an allocation of 3000.
    if (bytes > m_reportedBytes)
        gc->signalDependentAllocation(bytes - m_reportedBytes, kDependentMemoryKind);
    else
        gc->signalDependentDeallocation(m_reportedBytes - bytes, kDependentMemoryKind);
    // Set last, since the differences above need the old value.
    m_reportedBytes = bytes;
}

size_t BitmapDataObject::bytesUsed() const
{
    return pondrak::PlainObject::bytesUsed() + pixelBytes();
}

} // namespace api::display
