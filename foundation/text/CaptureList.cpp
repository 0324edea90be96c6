/*
 * Manages the memory of a list of owned text pieces: the objects, their bytes and the pointer
 * array all come from systemAlloc and go back through systemFree.
 */
#include "foundation/text/CaptureList.h"

#include "gc/SystemAlloc.h"

namespace foundation {

using grumel::systemAlloc;
using grumel::systemFree;

void CapturedText::clear()
{
    if (data)
        systemFree(data);
    data = nullptr;
    length = 0;
}

void* CapturedText::operator new(size_t size)
{
    return systemAlloc(size);
}

void CapturedText::operator delete(void* object)
{
    systemFree(object);
}

CaptureList::CaptureList()
    : items(static_cast<CapturedText**>(systemAlloc(kInitialCapacity * sizeof(CapturedText*))))
{
}

CaptureList::~CaptureList()
{
    // The constructor leaves the slots unset, so the loop must stop at count; deleting a null item
    // does nothing.
    for (uint32_t i = 0; i < count; ++i)
        delete items[i];
    if (items)
        systemFree(items);
}

void* CaptureList::operator new(size_t size)
{
    return systemAlloc(size);
}

void CaptureList::operator delete(void* object)
{
    systemFree(object);
}

} // namespace foundation
