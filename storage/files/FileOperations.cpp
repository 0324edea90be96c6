/*
 * Carries out one file request through the file manager and turns the outcome into the number
 * scripts see. runFileOperation picks the manager call by the request's kind; copy and move pass
 * through transfer, which checks both paths before changing anything, and a listing passes through
 * list, which also fills in names. When the manager answers false, its last error code is the
 * result. The manager holds that code, so the order of calls on it matters.
 */
#include "storage/files/FileOperations.h"

#include "foundation/files/CTFile.h"
#include "foundation/files/CTFileManager.h"

namespace storage {

namespace {

using foundation::CTFileManager;
using foundation::GlimtFileString;

GlimtFileString fileString(const std::string& path)
{
    return GlimtFileString::GlimtFileStringUTF8(path.c_str());
}

// The manager's code, or 2038 when a failure left none.
int failure(CTFileManager& manager)
{
    int code = manager.getLastError();
    return code ? code : foundation::kFileErrorIO;
}

// The operation has already run when this is entered, so the code read is the one it left; on
// success a code from an earlier call is ignored.
int outcome(CTFileManager& manager, bool done)
{
    return done ? 0 : failure(manager);
}

int transfer(CTFileManager& manager, const FileOperationRequest& request)
{
    // Asked before existence and overwrite, so moving /a/b/c onto /a gives 3014 even with
    // overwrite set.
    if (isContainingDirectory(manager, request.path, request.destination))
        return kFileErrorContainingDirectory;
    GlimtFileString source = fileString(request.path);
    GlimtFileString destination = fileString(request.destination);
    // A link counts as present even when exists answers false for it; the destination is tested
    // the same way.
    if (!manager.exists(source) && !manager.isSymbolicLink(source))
        return foundation::kFileErrorNotFound;
    bool present = manager.exists(destination) || manager.isSymbolicLink(destination);
    if (present && !request.overwrite)
        return foundation::kFileErrorDestinationInTheWay;
    // The tests above may have left a code. With it cleared, a copy or move that fails without
    // setting one is reported as an I/O error.
    manager.setLastError(0);
    bool moving = request.kind == FileOperationKind::Move;
    return outcome(manager, moving ? manager.move(source, destination, request.overwrite)
                                   : manager.copy(source, destination, request.overwrite));
}

FileOperationResult list(CTFileManager& manager, const FileOperationRequest& request)
{
    FileOperationResult result;
    GlimtFileString folder = fileString(request.path);
    if (!manager.exists(folder)) {
        result.error = foundation::kFileErrorNotFound;
        return result;
    }
    if (!manager.isDirectory(folder)) {
        if (request.listingOfAFile == ListingOfAFile::Refused)
            result.error = foundation::kFileErrorNotADirectory;
        return result;
    }
    foundation::CTDirectoryEntry entry;
    foundation::CTDirectoryEnumerator* names = manager.findFirst(folder, entry);
    if (!names) {
        result.error = failure(manager);
        return result;
    }
    do {
        std::string name = entry.name.getUTF8();
        if (!name.empty() && name != "." && name != "..")
            result.names.push_back(name);
    } while (manager.findNext(names, entry));
    manager.findClose(names);
    return result;
}

} // namespace

// Cuts whole components off the source until it is no longer than the destination, then compares:
// /a/b/c against /a shrinks to /a/b, then /a, and matches; /abc against /ab shrinks to / and does
// not.
bool isContainingDirectory(CTFileManager& manager, const std::string& source, const std::string& destination)
{
    GlimtFileString sourceStep = fileString(source);
    GlimtFileString destinationStep = fileString(destination);
    // Canonicalising may change the manager's last error, so the caller's code is put back
    // afterwards.
    int kept = manager.getLastError();
    if (!manager.canonicalizePath(sourceStep))
        sourceStep = fileString(source);
    if (!manager.canonicalizePath(destinationStep))
        destinationStep = fileString(destination);
    manager.setLastError(kept);
    std::string held = sourceStep.getUTF8();
    std::string holder = destinationStep.getUTF8();
    while (held.size() > holder.size()) {
        size_t slash = held.rfind('/');
        if (slash == std::string::npos)
            break;
        // The parent of /a is /, not an empty string. / itself gets no shorter, and the test below
        // then ends the loop when the destination is empty.
        std::string shorter = slash == 0 ? std::string("/") : held.substr(0, slash);
        if (shorter.size() >= held.size())
            break;
        held = shorter;
    }
    return held == holder;
}

int createDirectoryTree(CTFileManager& manager, const std::string& path)
{
    return outcome(manager, manager.createDirectory(fileString(path)));
}

FileOperationResult runFileOperation(CTFileManager& manager, const FileOperationRequest& request)
{
    FileOperationResult result;
    GlimtFileString path = fileString(request.path);
    switch (request.kind) {
    case FileOperationKind::DeleteFile:
        result.error = outcome(manager, manager.deleteFile(path));
        break;
    case FileOperationKind::DeleteDirectory:
        result.error = outcome(manager, request.withContents ? manager.removeItem(path) : manager.removeDirectory(path));
        break;
    case FileOperationKind::Copy:
    case FileOperationKind::Move:
        result.error = transfer(manager, request);
        break;
    case FileOperationKind::Trash:
        result.error = outcome(manager, manager.deleteAny(path));
        break;
    case FileOperationKind::List:
        return list(manager, request);
    }
    return result;
}

} // namespace storage
