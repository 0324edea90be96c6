// The records PlayerAvmCore keeps of its blocks, movies and toplevels, shared by the files
// that make up the core: PlayerAvmCore.cpp (construction, blocks, domains, toplevels and
// security), PlayerAvmCoreClasses.cpp (compiled blocks, movie blocks, symbol and timeline
// classes), PlayerAvmCoreErrors.cpp (error messages, uncaught errors, the script time limit,
// stack overflow) and PlayerAvmCoreEvents.cpp (events the player sends to scripts).
#pragma once

#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"

#include "gc/GC.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/Domain.h"
#include "vm/core/Exception.h"

#include <csetjmp>

#include <memory>
#include <optional>
#include <vector>

namespace player {

// A block in the core: the library's, or a movie's in a domain of its own.
struct PlayerAvmCore::Block {
    std::vector<uint8_t> bytes; // Empty for the library, whose bytes are compiled in.
    std::unique_ptr<pondrak::CompiledAbcDescriptor> blankDescriptor;
    std::unique_ptr<pondrak::CompiledAbcBinder> binder;
    pondrak::Domain* domain { nullptr };
    pondrak::PoolObject* pool { nullptr };
    // A block loaded apart from any movie owns its domain's environment; a movie's blocks share
    // the movie's.
    std::unique_ptr<pondrak::DomainEnv> domainEnv;
    std::unique_ptr<pondrak::AbcEnv> abcEnv;
    pondrak::ScriptEnvironments scripts;

    std::optional<pondrak::AbcFault> parse(
        pondrak::LoaderCore& loader, const uint8_t* data, size_t length, int32_t apiVersion);

    // Makes the script environments and tells the execution manager of them.
    std::optional<pondrak::AbcFault> prepare(
        pondrak::LibraryToplevel* toplevel, pondrak::DomainEnv* env, pondrak::CodeContext* context = nullptr);

    void releaseEnvironments()
    {
        scripts = pondrak::ScriptEnvironments {};
        abcEnv.reset();
        domainEnv.reset();
    }
};

// The blocks of one movie: one domain under the builtin one, its environment, and the movie's
// code context.
struct PlayerAvmCore::MovieScope {
    const movie::ScriptPlayer* movie { nullptr };
    SecurityContext* securityContext { nullptr };
    pondrak::Domain* domain { nullptr };
    pondrak::DomainEnv* domainEnv { nullptr };
    std::unique_ptr<PlayerCodeContext> codeContext;
};

// A toplevel with the player library: its class table, and for a toplevel made for a security
// domain the player library's environments in it. The record is a root over its own memory, so
// the classes in its table live while the core does.
struct PlayerAvmCore::ToplevelRecord final : grumel::GCRoot {
    ToplevelRecord(grumel::GC* gc, pondrak::LibraryToplevel* made)
        : grumel::GCRoot(gc)
        , toplevel(made)
    {
    }

    void releaseEnvironments()
    {
        libraryScripts = pondrak::ScriptEnvironments {};
        libraryEnv.reset();
    }

    pondrak::LibraryToplevel* toplevel;
    pondrak::ClassClosure* playerClasses[uint32_t(PlayerClass::Count)] {};
    std::unique_ptr<pondrak::AbcEnv> libraryEnv;
    pondrak::ScriptEnvironments libraryScripts;
};

// Runs work under an exception frame; what it throws is reported, not raised.
template <typename Work> void PlayerAvmCore::runGuarded(pondrak::embed::Report& report, Work work)
{
    pondrak::ExceptionFrame frame;
    frame.beginTry(this, pondrak::ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        reportUncaught(pendingException(), report);
        return;
    }
    work();
    frame.endTry();
}

// Runs script work under the script time limit.
template <typename Work> void PlayerAvmCore::runScript(pondrak::embed::Report& report, Work work)
{
    ScriptTimeoutScope timeout(*this);
    runGuarded(report, work);
}

} // namespace player
