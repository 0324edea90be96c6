#pragma once

// What File does to the file system: delete, copy, move, trash and list, run the same way by
// the synchronous natives on the script thread and by the asynchronous ones on the worker. Each
// operation gives 0 or the error number scripts see (the file manager's codes, and 3014 for a
// copy or move onto the item itself or onto a folder that holds it).

#include <cstdint>
#include <string>
#include <vector>

namespace foundation {
class CTFileManager;
}

namespace storage {

constexpr int kFileErrorContainingDirectory = 3014;

enum class FileOperationKind {
    DeleteFile,
    DeleteDirectory,
    Copy,
    Move,
    // No trash folder here: the item goes for good, folders with what they hold.
    Trash,
    List,
};

// How a listing treats a path that is no folder: the synchronous form refuses it (3007), the
// asynchronous form lists nothing.
enum class ListingOfAFile { Refused, Empty };

struct FileOperationRequest {
    FileOperationKind kind { FileOperationKind::DeleteFile };
    std::string path;
    // Copy and move.
    std::string destination;
    bool overwrite { false };
    // Delete directory.
    bool withContents { false };
    ListingOfAFile listingOfAFile { ListingOfAFile::Refused };
};

struct FileOperationResult {
    int error { 0 };
    // The entries of a listing, in the file system's order.
    std::vector<std::string> names;
};

FileOperationResult runFileOperation(foundation::CTFileManager& manager, const FileOperationRequest& request);

// True when destination is source itself or a folder that holds it, after one step of
// canonicalisation of each.
bool isContainingDirectory(foundation::CTFileManager& manager, const std::string& source, const std::string& destination);

// Creates the folder and its missing ancestors: 0 or the error number.
int createDirectoryTree(foundation::CTFileManager& manager, const std::string& path);

} // namespace storage
