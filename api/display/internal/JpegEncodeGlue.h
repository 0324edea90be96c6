#pragma once

// The glue between the JPEG library's compressor and the bitmap encoder. Every library call
// goes through a function here that arms a jump target first, so that a library error comes
// back as a failure instead of leaving the library's frames by a long jump into ours.
// Written in C: nothing with a destructor lives between the jump target and the library.

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kGlimtJpegOutputBlock = 4096 };

typedef struct GlimtJpegWriter {
    struct jpeg_compress_struct info;
    struct jpeg_error_mgr error;
    struct jpeg_destination_mgr destination;
    jmp_buf jump;
    int created;
    // Receives each full block and, at the end, what remains; returns 0 to stop.
    int (*write)(void* context, const JOCTET* bytes, size_t count);
    void* context;
    int writeFailed;
    JOCTET buffer[kGlimtJpegOutputBlock];
} GlimtJpegWriter;

// Compresses height rows of width pixels stored as 4 bytes (blue, green, red, unused), row
// by row through next(context, y). Returns 0 on success, -1 on any library or write error.
int glimtJpegCompressBgrx(GlimtJpegWriter* writer, int width, int height, int quality,
    const JSAMPLE* (*next)(void* context, int y), void* rowContext);

#ifdef __cplusplus
}
#endif
