// Reads any bytes as a shared-object file, and as the URL and name of a store request: no
// input may crash or read past its bytes, and an image that reads writes back to the same
// header. The path builder runs without touching the disk.
#include "storage/shared_objects/SharedObjectFile.h"
#include "storage/shared_objects/SharedObjectPaths.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<storage::SharedObjectImage> image = storage::readSharedObjectImage(data, size);
    if (image) {
        std::vector<uint8_t> again = storage::writeSharedObjectImage(*image);
        std::optional<storage::SharedObjectImage> reread = storage::readSharedObjectImage(again);
        if (!reread || reread->name != image->name || reread->records != image->records
            || reread->relativePath != image->relativePath)
            std::abort();
    }

    std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find('\n');
    storage::SharedObjectContext context;
    context.url = context.actualURL = split == std::string::npos ? "http://example.com/lab.zkt" : text.substr(0, split);
    context.sandbox = storage::SandboxType(size % 6);
    storage::SharedObjectRequest request;
    request.context = &context;
    request.name = split == std::string::npos ? text : text.substr(split + 1);
    request.secure = size & 1;
    if (size & 2)
        request.localPath = "/";
    request.vendorDomain = "glimt.org";
    storage::SharedObjectPaths paths;
    if (storage::buildSharedObjectPaths(request, nullptr, paths) && paths.key.empty())
        std::abort();
    storage::hashStorePath(text);
    storage::splitStorePath(storage::escapeStorePath(text));
    return 0;
}
