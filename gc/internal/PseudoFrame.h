#pragma once

#include "gc/GCHooks.h"

namespace grumel {

// A pseudo-frame ("[mark]", "[sweep]", "[reap]") on the sampler's call stack for a scope.
class PseudoFrame {
public:
    PseudoFrame(CollectorCore* core, const char* name)
        : m_core(core && core->pushPseudoFrame(name) ? core : nullptr)
    {
    }
    ~PseudoFrame()
    {
        if (m_core)
            m_core->popPseudoFrame();
    }
    PseudoFrame(const PseudoFrame&) = delete;
    PseudoFrame& operator=(const PseudoFrame&) = delete;

private:
    CollectorCore* m_core;
};

} // namespace grumel
