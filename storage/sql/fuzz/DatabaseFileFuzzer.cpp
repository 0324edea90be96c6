// Opens any bytes as a database file, with the page codec's key or without one, and reads
// its schema and every table: no file may crash the engine or the codec. The first byte
// chooses the key; a progress handler bounds the work per input.
#include "storage/sql/PageCodec.h"
#include "third_party/sqlite/sqlite3_additions.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A non-zero answer interrupts the statement. Called every 1000 engine instructions, it lets 300
// calls pass and stops at the 301st. The count runs on across the whole input, so once it is
// spent, later statements stop at their first call.
int stopAfterBudget(void* counter)
{
    return ++*static_cast<int*>(counter) > 300;
}

const std::string& scratchFile()
{
    // The process id keeps fuzzers running side by side from sharing a file.
    static const std::string path = "/tmp/glimt-sql-fuzz-" + std::to_string(getpid()) + ".db";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte holds the options, the rest is the file; a single byte gives an empty file.
    if (size < 1)
        return 0;
    storage::registerPageCodec();
    const std::string& path = scratchFile();
    // A journal left by an earlier input could be rolled back into the new file and make the
    // result depend on that input.
    unlink((path + "-journal").c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    if (data[0] & 1)
        sqlite3_key(db, "0123456789abcdef", 16);
    int operations = 0;
    sqlite3_progress_handler(db, 1000, stopAfterBudget, &operations);

    // Names are collected first, so the schema query is finished before the tables are read.
    std::vector<std::string> tables;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement, nullptr) == SQLITE_OK) {
        while (tables.size() < 8 && sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* name = sqlite3_column_text(statement, 0);
            if (name)
                tables.emplace_back(reinterpret_cast<const char*>(name));
        }
    }
    sqlite3_finalize(statement);
    for (const std::string& table : tables) {
        // The format %w doubles double quotes, as a table name from the input may contain them.
        char* sql = sqlite3_mprintf("SELECT * FROM \"%w\"", table.c_str());
        if (sqlite3_prepare_restricted(db, sql, -1, 1, &statement, nullptr) == SQLITE_OK) {
            for (int rows = 0; rows < 200 && sqlite3_step(statement) == SQLITE_ROW; ++rows) {
                for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                    // The results are ignored; the calls are there to run the engine's code on
                    // each value.
                    sqlite3_column_declared_affinity(statement, column);
                    sqlite3_column_bytes(statement, column);
                }
            }
        }
        sqlite3_finalize(statement);
        sqlite3_free(sql);
    }
    // Bit 0 sets the key and bit 1 asks for this check, so a first byte of 3 does both.
    if (data[0] & 2)
        sqlite3_exec(db, "PRAGMA quick_check", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
