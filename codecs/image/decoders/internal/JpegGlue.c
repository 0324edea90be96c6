/*
 * Wraps libjpeg decompression so that its fatal errors come back as negative return values instead
 * of ending the process. Each guarded call arms a jump point, and the error handler stores the
 * message code and jumps there. Input is pulled through the owner's callbacks whenever the library
 * runs out of bytes. An object is created first, then its header is read, decompression started,
 * rows read and the image finished, with destruction last.
 */
#include "codecs/image/decoders/internal/JpegGlue.h"

#include <string.h>

/* Including jerror.h under this macro lists the codes as enumerators, numbered as in the library
   headers used for the build. */
#define JMESSAGE(code, string) code,
enum GlimtLibraryMessages {
#include <jerror.h>
    kGlimtLibraryMessageCount
};

/* The message codes of the library's version 8 interface, which the rest of the system
   knows: that version added one code after the component-id code and one more before the
   backing-store code. */
static int versionEightCode(int code)
{
    /* The component-id code keeps its number, the code after it moves up by one, and the
       backing-store code itself moves up by two. */
    if (code < JERR_BAD_COMPONENT_ID + 1)
        return code;
    if (code < JERR_NO_BACKING_STORE)
        return code + 1;
    return code + 2;
}

static void errorExit(j_common_ptr info)
{
    GlimtJpeg* jpeg = (GlimtJpeg*)info->client_data;
    jpeg->messageCode = versionEightCode(info->err->msg_code);
    /* The library does not expect this handler to return, so control goes back to the setjmp of
       the guarded function still running. */
    longjmp(jpeg->jump, 1);
}

/* Replacing the default handler also drops its counting of warnings, so corrupt-data warnings pass
   silently. */
static void emitMessage(j_common_ptr info, int level) { (void)info; (void)level; }
static void outputMessage(j_common_ptr info) { (void)info; }
static void formatMessage(j_common_ptr info, char* buffer) { (void)info; buffer[0] = 0; }
static void resetErrorManager(j_common_ptr info) { info->err->num_warnings = 0; info->err->msg_code = 0; }

static void initSource(j_decompress_ptr info) { (void)info; }

static boolean fillInputBuffer(j_decompress_ptr info)
{
    GlimtJpeg* jpeg = (GlimtJpeg*)info->client_data;
    size_t count = 0;
    /* The callback may fill the supplied buffer or return its own memory, which must then stay
       valid until the next fill. */
    const JOCTET* bytes = jpeg->callbacks.fill(jpeg->callbacks.context, jpeg->buffer, kGlimtJpegBufferSize, &count);
    if (!count) {
        /* Truncated data looks to the library like an early end of the image. */
        jpeg->buffer[0] = 0xFF;
        jpeg->buffer[1] = JPEG_EOI;
        bytes = jpeg->buffer;
        count = 2;
    }
    jpeg->source.next_input_byte = bytes;
    jpeg->source.bytes_in_buffer = count;
    return TRUE;
}

static void skipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    /* Skips may span several fills: skipping 5000 bytes with 4096 buffered refills once and
       continues with 904. Past the end of the data, each fill supplies the two marker bytes, so
       the loop still finishes. */
    while ((size_t)count > info->src->bytes_in_buffer) {
        count -= (long)info->src->bytes_in_buffer;
        fillInputBuffer(info);
    }
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= (size_t)count;
}

static void termSource(j_decompress_ptr info)
{
    GlimtJpeg* jpeg = (GlimtJpeg*)info->client_data;
    /* Reports how many bytes of the last fill were left unread. */
    if (jpeg->callbacks.term)
        jpeg->callbacks.term(jpeg->callbacks.context, info->src->bytes_in_buffer);
}

/* Must be a macro, because a jump point is valid only while the function that called setjmp is
   still active. */
#define GLIMT_GUARDED(jpeg, failure) \
    if (setjmp((jpeg)->jump)) { \
        failure; \
        return -(jpeg)->messageCode; \
    }

int glimtJpegCreate(GlimtJpeg* jpeg, size_t memoryLimit)
{
    jpeg_std_error(&jpeg->error);
    jpeg->error.error_exit = errorExit;
    jpeg->error.emit_message = emitMessage;
    jpeg->error.output_message = outputMessage;
    jpeg->error.format_message = formatMessage;
    jpeg->error.reset_error_mgr = resetErrorManager;
    jpeg->error.msg_code = 0;
    jpeg->error.trace_level = 0;
    jpeg->error.num_warnings = 0;
    jpeg->error.jpeg_message_table = NULL;
    jpeg->error.last_jpeg_message = 0;
    jpeg->error.addon_message_table = NULL;
    /* The handler and client_data must be in place before the create call, since that call can
       already raise an error. */
    jpeg->info.err = &jpeg->error;
    jpeg->info.client_data = jpeg;
    jpeg->messageCode = 0;
    GLIMT_GUARDED(jpeg, (void)0)
    jpeg_create_decompress(&jpeg->info);
    jpeg->info.client_data = jpeg;
    /* Set only after creation succeeded, so abort and destroy ignore an object that was never
       built. */
    jpeg->created = 1;
    /* Whole-image buffers of progressive streams beyond this fail instead of growing. */
    if (memoryLimit)
        jpeg->info.mem->max_memory_to_use = (long)memoryLimit;
    jpeg->source.init_source = initSource;
    jpeg->source.fill_input_buffer = fillInputBuffer;
    jpeg->source.skip_input_data = skipInputData;
    jpeg->source.resync_to_restart = jpeg_resync_to_restart;
    jpeg->source.term_source = termSource;
    /* Starting empty makes the first read ask the fill callback for data. */
    jpeg->source.next_input_byte = NULL;
    jpeg->source.bytes_in_buffer = 0;
    jpeg->info.src = &jpeg->source;
    /* Saved APP14 segments still reach the library's own colour-transform reader. */
    jpeg_save_markers(&jpeg->info, JPEG_APP0 + 14, 0xFFFF);
    return 0;
}

/* With requireImage set, a stream holding only tables is an error and comes back negative. */
int glimtJpegReadHeader(GlimtJpeg* jpeg, int requireImage)
{
    GLIMT_GUARDED(jpeg, (void)0)
    return jpeg_read_header(&jpeg->info, requireImage ? TRUE : FALSE);
}

int glimtJpegCalcOutputDimensions(GlimtJpeg* jpeg)
{
    GLIMT_GUARDED(jpeg, (void)0)
    jpeg_calc_output_dimensions(&jpeg->info);
    return 1;
}

int glimtJpegStart(GlimtJpeg* jpeg)
{
    GLIMT_GUARDED(jpeg, (void)0)
    return jpeg_start_decompress(&jpeg->info) ? 1 : 0;
}

/* Returns the number of rows read, so 1 is a row. The buffer must hold a full output row. */
int glimtJpegReadScanline(GlimtJpeg* jpeg, JSAMPROW row)
{
    GLIMT_GUARDED(jpeg, (void)0)
    return (int)jpeg_read_scanlines(&jpeg->info, &row, 1);
}

int glimtJpegFinish(GlimtJpeg* jpeg)
{
    /* Finishing also makes the library call termSource, so the owner's term callback runs from
       here. */
    GLIMT_GUARDED(jpeg, (void)0)
    return jpeg_finish_decompress(&jpeg->info) ? 1 : 0;
}

void glimtJpegAbort(GlimtJpeg* jpeg)
{
    if (jpeg->created)
        jpeg_abort_decompress(&jpeg->info);
}

void glimtJpegDestroy(GlimtJpeg* jpeg)
{
    if (!jpeg->created)
        return;
    jpeg_destroy_decompress(&jpeg->info);
    /* Clearing the flag makes a second destroy do nothing. */
    jpeg->created = 0;
}

/* Drops buffered input so that the next read begins with a fresh fill. */
void glimtJpegResetSource(GlimtJpeg* jpeg)
{
    jpeg->source.next_input_byte = NULL;
    jpeg->source.bytes_in_buffer = 0;
}
