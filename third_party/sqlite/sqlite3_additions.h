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

#ifdef __cplusplus
}
#endif
