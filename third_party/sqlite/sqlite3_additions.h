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

#ifdef __cplusplus
}
#endif
