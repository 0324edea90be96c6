#pragma once

// The glue between the JPEG library and the decoder. Every library call goes through a
// function here that arms a jump target first, so that a library error comes back as a
// negative message code instead of leaving the library's frames by a long jump into ours.
// Written in C: nothing with a destructor lives between the jump target and the library.

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GlimtJpegCallbacks {
    void* context;
    // The next bytes of the stream: copied into buffer (up to room bytes) or, where the
    // stream needs no rewriting, the stream's own memory. Sets *count; 0 at the end.
    const JOCTET* (*fill)(void* context, JOCTET* buffer, size_t room, size_t* count);
    // Decompression finished at the end of the image; unconsumed bytes are still buffered.
    void (*term)(void* context, size_t unconsumed);
} GlimtJpegCallbacks;

enum { kGlimtJpegBufferSize = 512 };

typedef struct GlimtJpeg {
    struct jpeg_decompress_struct info;
    struct jpeg_error_mgr error;
    struct jpeg_source_mgr source;
    jmp_buf jump;
    int created;
    // The last message code, numbered as in the library's version 8 interface.
    int messageCode;
    GlimtJpegCallbacks callbacks;
    JOCTET buffer[kGlimtJpegBufferSize];
} GlimtJpeg;

// Each returns a negative message code on failure.
int glimtJpegCreate(GlimtJpeg* jpeg, size_t memoryLimit);
// The library's header result (1 image header, 2 tables only) on success.
int glimtJpegReadHeader(GlimtJpeg* jpeg, int requireImage);
int glimtJpegCalcOutputDimensions(GlimtJpeg* jpeg);
int glimtJpegStart(GlimtJpeg* jpeg);
// Reads one scanline into row; returns the number of lines read.
int glimtJpegReadScanline(GlimtJpeg* jpeg, JSAMPROW row);
int glimtJpegFinish(GlimtJpeg* jpeg);
// Returns the record to the start of a stream, keeping the tables it has read.
void glimtJpegAbort(GlimtJpeg* jpeg);
void glimtJpegDestroy(GlimtJpeg* jpeg);
// Drops any buffered bytes, for a record pointed at a new stream.
void glimtJpegResetSource(GlimtJpeg* jpeg);

#ifdef __cplusplus
}
#endif
