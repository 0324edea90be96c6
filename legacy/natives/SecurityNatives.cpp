// Class 12: the security settings of legacy content. Method 0 lets the named domains' code reach
// this movie's (allowDomain), method 1 does the same for code from insecure origins too
// (allowInsecureDomain), method 2 names a policy file that the movie's later loads consult
// (loadPolicyFile). Each runs in the movie's security context through the player's URL loading.
#include "legacy/core/CorePlayer.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/URLLoadQueue.h"

#include <algorithm>
#include <string>
#include <vector>

namespace legacy {

void securityNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (call.methodId < 0 || call.methodId > static_cast<int64_t>(SecurityCommand::LoadPolicyFile))
        return;
    auto command = static_cast<SecurityCommand>(call.methodId);
    // Every argument is taken as text; a policy file is named by the first alone.
    int32_t count = command == SecurityCommand::LoadPolicyFile ? std::min(call.argc, 1) : call.argc;
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        player->toStringIfObject(call.args[i]);
        arguments.push_back(textOfValue(player, call.args[i]));
    }
    call.result.initBoolean(player->runSecurityCommand(command, arguments));
}

} // namespace legacy
