#pragma once

#include "render/software/SurfaceFilters.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

namespace api::display {

// The class object of the filter classes: their instances are BitmapFilterObjects.
class BitmapFilterClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of a filter: its settings in the units a display node's filter list
// carries. The constructor of each filter class sets the kind; the accessors convert,
// clamp and store. Busy keeps a matrix conversion that runs script code from re-entering
// the matrix setter.
class BitmapFilterObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    glimt::render::FilterRecord& record() { return m_record; }
    const glimt::render::FilterRecord& record() const { return m_record; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }
    size_t bytesUsed() const override;

private:
    glimt::render::FilterRecord m_record;
    bool m_busy { false };
};

} // namespace api::display
