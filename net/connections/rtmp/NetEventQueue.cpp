#include "net/connections/rtmp/NetEventQueue.h"

#include "foundation/net/NetworkASync.h"

namespace netconn {

void NetEventQueue::push(NetEventRecord* record)
{
    foundation::CriticalSectionLocker locker(m_lock);
    record->next = nullptr;
    if (m_tail)
        m_tail->next = record;
    else
        m_head = record;
    m_tail = record;
}

NetEventRecord* NetEventQueue::pop()
{
    foundation::CriticalSectionLocker locker(m_lock);
    NetEventRecord* record = m_head;
    if (!record)
        return nullptr;
    m_head = record->next;
    if (!m_head)
        m_tail = nullptr;
    record->next = nullptr;
    return record;
}

void NetEventQueue::clear()
{
    foundation::CriticalSectionLocker locker(m_lock);
    while (NetEventRecord* record = pop())
        delete record;
}

} // namespace netconn
