#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace player::input {

// The player's weak broadcast lists (activate, deactivate, throttle): dispatchers are held weakly, and
// broadcasts walk a strong copy so that listeners may register or leave during a broadcast.
template <typename Dispatcher> class WeakDispatcherList {
public:
    void add(const std::shared_ptr<Dispatcher>& dispatcher)
    {
        if (find(dispatcher) < 0)
            m_entries.push_back(dispatcher);
    }
    // removeFromDispatcherList: the entry goes when present.
    void remove(const std::shared_ptr<Dispatcher>& dispatcher)
    {
        long index = find(dispatcher);
        if (index >= 0)
            m_entries.erase(m_entries.begin() + index);
    }
    // copyLiveListeners: collected entries leave the list; every live one is appended in order.
    void copyLiveListeners(std::vector<std::shared_ptr<Dispatcher>>& to)
    {
        std::vector<std::weak_ptr<Dispatcher>> live;
        to.reserve(to.size() + m_entries.size());
        for (const std::weak_ptr<Dispatcher>& entry : m_entries) {
            if (std::shared_ptr<Dispatcher> dispatcher = entry.lock()) {
                to.push_back(dispatcher);
                live.push_back(entry);
            }
        }
        m_entries.swap(live);
    }
    size_t size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

private:
    long find(const std::shared_ptr<Dispatcher>& dispatcher) const
    {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].lock() == dispatcher)
                return static_cast<long>(i);
        }
        return -1;
    }
    std::vector<std::weak_ptr<Dispatcher>> m_entries;
};

// A display list's "render" listeners: one entry per dispatcher and security context, counted from
// content version 10 (a second registration below 10 changes nothing, and one removal ends it).
template <typename Dispatcher> class RenderListenerList {
public:
    struct Entry {
        std::weak_ptr<Dispatcher> dispatcher;
        int securityContext;
        int32_t count;
    };

    void add(const std::shared_ptr<Dispatcher>& dispatcher, int context, int version)
    {
        long index = find(dispatcher, context);
        if (index < 0) {
            m_entries.push_back({ dispatcher, context, 1 });
            return;
        }
        if (version >= 10)
            ++m_entries[index].count;
    }
    void remove(const std::shared_ptr<Dispatcher>& dispatcher, int context, int version)
    {
        long index = find(dispatcher, context);
        if (index < 0)
            return;
        if (version >= 10 && m_entries[index].count-- > 1)
            return;
        m_entries.erase(m_entries.begin() + index);
    }
    long find(const std::shared_ptr<Dispatcher>& dispatcher, int context) const
    {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries[i];
            if (entry.securityContext == context && !entry.dispatcher.expired()
                && entry.dispatcher.lock() == dispatcher)
                return static_cast<long>(i);
        }
        return -1;
    }
    // Entries of collected dispatchers are dropped first; the rest are appended in order.
    void copyRenderListeners(std::vector<Entry>& to)
    {
        std::erase_if(m_entries, [](const Entry& entry) { return entry.dispatcher.expired(); });
        to.insert(to.end(), m_entries.begin(), m_entries.end());
    }
    size_t size() const { return m_entries.size(); }

private:
    std::vector<Entry> m_entries;
};

} // namespace player::input
