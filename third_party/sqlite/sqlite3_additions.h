#pragma once
// The entry points this system's copy of the SQL engine adds to the standard
// ones (the patch series in patches/). C declarations: the engine is C.
#include "sqlite3.h"

#ifdef __cplusplus
extern "C" {
#endif

// A numeric detail id and the texts that fill the message's placeholders,
// with a copy of the error message. Released with sqlite3_error_detail_free.
typedef struct sqlite3_error_details {
    int detailId;
    char* zMessage;
    int nArg;
    char** azArg;
} sqlite3_error_details;

// Prepare with the restricted flag: when set, PRAGMA, ATTACH, DETACH, VACUUM,
// ANALYZE, transaction and savepoint statements and CREATE VIRTUAL TABLE are
// refused and tables named "sqlite_..." are not found.
int sqlite3_prepare_restricted(sqlite3*, const char* sql, int bytes, int restricted, sqlite3_stmt**, const char** tail);
int sqlite3_prepare16_restricted(sqlite3*, const void* sql, int bytes, int restricted, sqlite3_stmt**, const void** tail);

void sqlite3_set_compat_version(sqlite3*, int version);
int sqlite3_in_transaction(sqlite3*);

// The record of the connection's most recent error that set one (or of its newest
// statement); id -1 for a null or misused connection; null when there is none.
sqlite3_error_details* sqlite3_error_detail(sqlite3*);
void sqlite3_error_detail_free(sqlite3_error_details*);

// Binds a date as a real holding its Julian day number, marked as a date: its
// text form is "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS.mmm". Components are not validated.
int sqlite3_bind_date(sqlite3_stmt*, int index, int year, int month, int day, int hour, int minute, int second,
    int millisecond);
// Splits a Julian day number into its calendar components, all as doubles.
void sqlite3_day_to_components(double dayNumber, double* year, double* month, double* day, double* hour,
    double* minute, double* second, double* millisecond);
// The declared affinity character of a result column: 'a' text, 'b' none, 'c' numeric,
// 'd' integer, 'e' real, 'f' date, 'g' Boolean, 'h' object, 'i' byte array, 'A' XML,
// 'B' XML list; 'b' for a column that names no table column. Takes no lock.
int sqlite3_column_declared_affinity(sqlite3_stmt*, int column);

// The page codec, registered by the storage layer: a state per database made from a key
// (null or length 0: no key), a transform of each page (3 decrypt in place; 6 and 7 give
// the bytes to write to the database and to a journal; null with *rc set on failure), told
// of page size changes, freed by the pager; a re-key sets the write key, then commits it as
// the read key or reverts to the old one; the read key's bytes for ATTACH without KEY.
typedef struct sqlite3_page_codec {
    void* (*xCreate)(const void* key, int length);
    void* (*xTransform)(void* state, void* page, unsigned pageNumber, int operation, int* rc);
    void (*xSizeChange)(void* state, int pageSize, int reserve);
    void (*xFree)(void* state);
    void (*xRekeyBegin)(void* state, const void* key, int length);
    void (*xRekeyCommit)(void* state);
    void (*xRekeyRevert)(void* state);
    int (*xKey)(void* state, const void** key);
} sqlite3_page_codec;
void sqlite3_page_codec_register(const sqlite3_page_codec*);

// The result of a re-key of a database without room for encryption.
#define SQLITE_GLIMT_NO_ROOM 102

// Installs a codec with this key on the main database: 5 inside a transaction, 7 without memory.
int sqlite3_key(sqlite3*, const void* key, int length);
// Re-encrypts the main database: 5 in a transaction, 102 without room, 8 read-only,
// 9 interrupted, or the engine's error; a failure keeps the old key.
int sqlite3_rekey(sqlite3*, const void* key, int length);
// At least 32 reserved bytes a page and a usable size that is a multiple of 16.
int sqlite3_codec_has_room(sqlite3*);
int sqlite3_codec_attach(sqlite3*, int database, const void* key, int length);

#ifdef __cplusplus
}
#endif
