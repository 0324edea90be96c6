/*
 * Compresses pixel rows to JPEG and passes the output in blocks to the writer's callback. The
 * library reaches the writer through client_data, both in the destination functions that manage
 * its buffer and in the error handler. A fatal library error jumps back into the compress
 * function, which cleans up and returns -1; a failed write is noted in writeFailed and reported at
 * the end.
 */
#include "api/display/internal/JpegEncodeGlue.h"

#include <stdlib.h>
#include <string.h>

// The library requires that error_exit never returns to it, hence the jump.
static void leaveOnError(j_common_ptr common)
{
    GlimtJpegWriter* writer = (GlimtJpegWriter*)common->client_data;
    longjmp(writer->jump, 1);
}

// Warnings and trace messages are dropped.
static void ignoreMessage(j_common_ptr common, int level)
{
    (void)common;
    (void)level;
}

static void ignoreOutput(j_common_ptr common)
{
    (void)common;
}

static void initDestination(j_compress_ptr info)
{
    GlimtJpegWriter* writer = (GlimtJpegWriter*)info->client_data;
    writer->destination.next_output_byte = writer->buffer;
    writer->destination.free_in_buffer = kGlimtJpegOutputBlock;
}

// The library calls this when the block is full, so the whole block is written whatever
// free_in_buffer says. Returning FALSE would mean suspending the compression.
static boolean emptyBuffer(j_compress_ptr info)
{
    GlimtJpegWriter* writer = (GlimtJpegWriter*)info->client_data;
    if (!writer->write(writer->context, writer->buffer, kGlimtJpegOutputBlock))
        writer->writeFailed = 1;
    writer->destination.next_output_byte = writer->buffer;
    writer->destination.free_in_buffer = kGlimtJpegOutputBlock;
    return TRUE;
}

static void termDestination(j_compress_ptr info)
{
    GlimtJpegWriter* writer = (GlimtJpegWriter*)info->client_data;
    // With 4000 bytes still free, 96 remain to be written; an empty remainder makes no call.
    size_t count = kGlimtJpegOutputBlock - writer->destination.free_in_buffer;
    if (count && !writer->write(writer->context, writer->buffer, count))
        writer->writeFailed = 1;
}

int glimtJpegCompressBgrx(GlimtJpegWriter* writer, int width, int height, int quality,
    const JSAMPLE* (*next)(void* context, int y), void* rowContext)
{
    // Volatile: it changes between the jump target and a jump back to it.
    JSAMPLE* volatile row = NULL;
    // Cleared before the jump target is set, because the error branch reads it to decide whether
    // there is a compressor to destroy.
    writer->created = 0;
    writer->writeFailed = 0;
    writer->info.err = jpeg_std_error(&writer->error);
    writer->error.error_exit = leaveOnError;
    writer->error.emit_message = ignoreMessage;
    writer->error.output_message = ignoreOutput;
    // Needed before jpeg_create_compress, which can itself fail and enter leaveOnError.
    writer->info.client_data = writer;
    if (setjmp(writer->jump)) {
        free((void*)row);
        if (writer->created)
            jpeg_destroy_compress(&writer->info);
        return -1;
    }
    jpeg_create_compress(&writer->info);
    writer->info.client_data = writer;
    writer->created = 1;
    writer->destination.init_destination = initDestination;
    writer->destination.empty_output_buffer = emptyBuffer;
    writer->destination.term_destination = termDestination;
    writer->info.dest = &writer->destination;
    writer->info.image_width = (JDIMENSION)width;
    writer->info.image_height = (JDIMENSION)height;
    writer->info.input_components = 3;
    writer->info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, and they would overwrite a quality set earlier, so
    // this order matters.
    jpeg_set_defaults(&writer->info);
    jpeg_set_quality(&writer->info, quality, FALSE);
    row = (JSAMPLE*)malloc((size_t)width * 3);
    // Shares the cleanup path of the library's own errors.
    if (!row)
        longjmp(writer->jump, 1);
    jpeg_start_compress(&writer->info, TRUE);
    for (int y = 0; y < height; ++y) {
        const JSAMPLE* pixels = next(rowContext, y);
        for (int x = 0; x < width; ++x) {
            // Reverses the colour order and drops the fourth byte: 10, 20, 30, 0 becomes 30, 20,
            // 10.
            row[x * 3] = pixels[x * 4 + 2];
            row[x * 3 + 1] = pixels[x * 4 + 1];
            row[x * 3 + 2] = pixels[x * 4];
        }
        JSAMPROW rows[1] = { (JSAMPROW)row };
        jpeg_write_scanlines(&writer->info, rows, 1);
    }
    // This runs termDestination, so writeFailed is final only after it.
    jpeg_finish_compress(&writer->info);
    jpeg_destroy_compress(&writer->info);
    writer->created = 0;
    free((void*)row);
    return writer->writeFailed ? -1 : 0;
}
