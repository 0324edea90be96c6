#pragma once

#include <atomic>
#include <cstdint>

namespace pondrak {

// Moves on whenever something that decides how objects serialise changes in any toplevel of the
// process: a class alias registered, ObjectEncoding's dynamic property writer set. Whoever keeps
// an answer drawn from those keeps the generation it saw and draws the answer again once the
// generation has moved. Changes are rare, so one counter for all toplevels serves.
inline std::atomic<uint32_t> g_serializationGeneration { 0 };

inline uint32_t serializationGeneration()
{
    return g_serializationGeneration.load(std::memory_order_relaxed);
}

inline void noteSerializationChange()
{
    g_serializationGeneration.fetch_add(1, std::memory_order_relaxed);
}

} // namespace pondrak
