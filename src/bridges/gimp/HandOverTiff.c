/*
 * Carries pixel rows to and from TIFF files through libtiff, one row at a time. A writer is
 * created, takes rows from the top down and then ends in either finish or abort, both of which
 * free it. A reader checks the file's size, owner and tags on opening, so that its layout can be
 * relied on before the first row is read, and lives until it is closed. Both count rows in
 * `next_row`, and both embed the TiffComplaint that libtiff's error handler fills, which therefore
 * has to live as long as the TIFF handle.
 */
#include "HandOverTiff.h"

#include <tiffio.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Rows of one hand-over image are at most this long: the widest layer a host offers. */
#define MAX_ROW_BYTES ((gsize) 1 << 30)
/* What a file read back may take beyond its raw pixels: tags, a profile, a compression that
 * made the pixels larger. */
#define FILE_ALLOWANCE ((guint64) 64 << 20)

G_DEFINE_QUARK (kelvane-hand-over-error-quark, handover_error)

/* The last thing libtiff complained about, for the message of a failure. */
typedef struct
{
    /* Empty until libtiff reports something; a longer message is cut to fit. */
    gchar message[512];
} TiffComplaint;

/* A later complaint overwrites an earlier one. Returning 1 tells libtiff the message is dealt
   with, so its global handler does not print it as well. */
static int
record_complaint (TIFF *tiff, void *user_data, const char *module, const char *format, va_list arguments)
{
    TiffComplaint *complaint = user_data;
    (void) tiff;
    (void) module;
    g_vsnprintf (complaint->message, sizeof complaint->message, format, arguments);
    return 1;
}

static int
ignore_warning (TIFF *tiff, void *user_data, const char *module, const char *format, va_list arguments)
{
    (void) tiff;
    (void) user_data;
    (void) module;
    (void) format;
    (void) arguments;
    return 1;
}

/* On success the TIFF handle owns `fd` and TIFFClose closes it; on NULL the caller still has to
   close it. A `max_allocation` of 0 sets no limit. */
static TIFF *
open_tiff (int fd, const gchar *path, const char *mode, TiffComplaint *complaint, tmsize_t max_allocation)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc ();
    TIFF *tiff;
    if (options == NULL)
        return NULL;
    TIFFOpenOptionsSetErrorHandlerExtR (options, record_complaint, complaint);
    TIFFOpenOptionsSetWarningHandlerExtR (options, ignore_warning, NULL);
    TIFFOpenOptionsSetMaxSingleMemAlloc (options, max_allocation);
    tiff = TIFFFdOpenExt (fd, path, mode, options);
    /* libtiff has copied the settings into the handle by now, but it keeps the pointer to
       `complaint`. */
    TIFFOpenOptionsFree (options);
    return tiff;
}

/* Adds libtiff's own words in brackets when there are any. It reads the complaint and path, so
   call it before freeing the writer or reader that holds them. */
static void
set_error (GError **error, const gchar *path, const gchar *what, const TiffComplaint *complaint)
{
    if (complaint != NULL && complaint->message[0] != '\0')
        g_set_error (error, HANDOVER_ERROR, 0, "%s: %s (%s)", path, what, complaint->message);
    else
        g_set_error (error, HANDOVER_ERROR, 0, "%s: %s", path, what);
}

/* The cast makes the whole product 64-bit, so a huge width cannot wrap to a small size. 4000
   pixels of 16-bit RGB with alpha give 4000 * 4 * 2 = 32000 bytes; anything above 1 << 30 gives 0,
   which callers treat as a refusal. */
gsize
handover_row_bytes (const HandOverLayout *layout)
{
    const guint64 bytes = (guint64) layout->width * layout->channels * layout->bytes_per_sample;
    return bytes == 0 || bytes > MAX_ROW_BYTES ? 0 : (gsize) bytes;
}

static gboolean
layout_is_valid (const HandOverLayout *layout)
{
    return layout->width > 0 && layout->height > 0 && layout->channels >= 1 && layout->channels <= 4
        && (layout->bytes_per_sample == 1 || layout->bytes_per_sample == 2) && handover_row_bytes (layout) > 0;
}

struct HandOverWriter
{
    TIFF *tiff;
    gchar *path;
    /* The caller's layout, copied, so the caller need not keep its own. */
    HandOverLayout layout;
    /* Rows written so far, and so also the index of the next one; never above the height. */
    guint32 next_row;
    /* One row, the copy libtiff is allowed to alter. */
    guint8 *scratch;
    TiffComplaint complaint;
};

HandOverWriter *
handover_writer_create (const gchar *path, const HandOverLayout *layout, GError **error)
{
    HandOverWriter *writer;
    const gboolean alpha = layout->channels == 2 || layout->channels == 4;
    int fd;

    /* Checked before the file is created, so a refused layout leaves nothing on disk. */
    if (!layout_is_valid (layout)) {
        g_set_error (error, HANDOVER_ERROR, 0, "%s: the image has no pixels or a layout that cannot be handed over",
                     path);
        return NULL;
    }
    /* Never reuse or follow what is already at the name. */
    fd = open (path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    /* Nothing is removed here: whatever is at the name was not made by this call. */
    if (fd < 0) {
        g_set_error (error, HANDOVER_ERROR, 0, "%s: %s", path, g_strerror (errno));
        return NULL;
    }
    /* Zeroed, so that abort can take a writer whose `tiff` or `scratch` is not set yet. From here
       on each failure goes through abort, which also removes the new file. */
    writer = g_new0 (HandOverWriter, 1);
    writer->path = g_strdup (path);
    writer->layout = *layout;
    writer->layout.premultiplied = FALSE;
    writer->tiff = open_tiff (fd, path, "w", &writer->complaint, 0);
    if (writer->tiff == NULL) {
        /* No TIFF handle took the descriptor over, so abort would not close it. */
        close (fd);
        set_error (error, path, "cannot start the TIFF file", &writer->complaint);
        handover_writer_abort (writer);
        return NULL;
    }
    TIFFSetField (writer->tiff, TIFFTAG_IMAGEWIDTH, layout->width);
    TIFFSetField (writer->tiff, TIFFTAG_IMAGELENGTH, layout->height);
    TIFFSetField (writer->tiff, TIFFTAG_BITSPERSAMPLE, (guint16) (layout->bytes_per_sample * 8));
    TIFFSetField (writer->tiff, TIFFTAG_SAMPLESPERPIXEL, (guint16) layout->channels);
    TIFFSetField (writer->tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField (writer->tiff, TIFFTAG_PHOTOMETRIC, layout->channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField (writer->tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField (writer->tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    /* Without this tag a reader could not tell that the last sample is alpha, nor that colour is
       not multiplied by it. */
    if (alpha) {
        const guint16 extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField (writer->tiff, TIFFTAG_EXTRASAMPLES, (guint16) 1, &extra);
    }
    /* libtiff derives its default strip from the row size, so the width, depth and channel tags
       must be set first. */
    TIFFSetField (writer->tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize (writer->tiff, 0));
    writer->scratch = g_try_malloc (handover_row_bytes (layout));
    if (writer->scratch == NULL) {
        g_set_error (error, HANDOVER_ERROR, 0, "%s: not enough memory for a row", path);
        handover_writer_abort (writer);
        return NULL;
    }
    return writer;
}

/* `rows` holds `count` rows back to back. After a failure the writer still exists and the caller
   must abort it; a count of 0 succeeds and writes nothing. */
gboolean
handover_writer_write_rows (HandOverWriter *writer, const guint8 *rows, guint32 count, GError **error)
{
    const gsize row_bytes = handover_row_bytes (&writer->layout);
    guint32 i;
    /* Subtracting cannot wrap, while `next_row + count` could. With 96 of 100 rows written, 4 more
       pass and 5 are refused before any is written. */
    if (count > writer->layout.height - writer->next_row) {
        g_set_error (error, HANDOVER_ERROR, 0, "%s: more rows than the image has", writer->path);
        return FALSE;
    }
    for (i = 0; i < count; ++i) {
        /* libtiff may change the row it is given. */
        memcpy (writer->scratch, rows + (gsize) i * row_bytes, row_bytes);
        /* Cleared so that an old errno is not reported as the cause when libtiff fails for a
           reason of its own. */
        errno = 0;
        if (TIFFWriteScanline (writer->tiff, writer->scratch, writer->next_row, 0) < 0) {
            const int saved = errno;
            set_error (error, writer->path, saved != 0 ? g_strerror (saved) : "cannot write the image",
                       &writer->complaint);
            return FALSE;
        }
        ++writer->next_row;
    }
    return TRUE;
}

/* Also takes a half-built writer. TIFFClose comes first because it may still write and it closes
   the descriptor; `path` is needed until the unlink. */
static void
free_writer (HandOverWriter *writer, gboolean remove_file)
{
    if (writer->tiff != NULL)
        TIFFClose (writer->tiff);
    if (remove_file)
        unlink (writer->path);
    g_free (writer->scratch);
    g_free (writer->path);
    g_free (writer);
}

/* Frees the writer whether it succeeds or fails, so abort must not follow. An image short of rows,
   say 90 of 100, counts as a failure. */
gboolean
handover_writer_finish (HandOverWriter *writer, GError **error)
{
    gboolean written;
    int saved;
    if (writer->next_row != writer->layout.height) {
        g_set_error (error, HANDOVER_ERROR, 0, "%s: %u of %u rows were written", writer->path, writer->next_row,
                     writer->layout.height);
        free_writer (writer, TRUE);
        return FALSE;
    }
    errno = 0;
    /* Done here and not left to TIFFClose, which returns nothing and so could not report a failed
       write. */
    written = TIFFWriteDirectory (writer->tiff) && TIFFFlush (writer->tiff);
    saved = errno;
    /* Brings out write errors the system has put off, while the descriptor is still open. */
    if (written && fsync (TIFFFileno (writer->tiff)) != 0) {
        written = FALSE;
        saved = errno;
    }
    if (!written)
        set_error (error, writer->path, saved != 0 ? g_strerror (saved) : "cannot finish the file",
                   &writer->complaint);
    /* Comes after the error is built, since the path and the complaint go with the writer. */
    free_writer (writer, !written);
    return written;
}

void
handover_writer_abort (HandOverWriter *writer)
{
    if (writer != NULL)
        free_writer (writer, TRUE);
}

struct HandOverReader
{
    TIFF *tiff;
    gchar *path;
    /* What the file holds, not what was sent: its channels and depth may differ from those handed
       over. */
    HandOverLayout layout;
    guint32 next_row;
    TiffComplaint complaint;
};

/* Fills `reader->layout` from the tags while refusing what the row reader cannot deliver. On
   failure the layout may be partly filled, and the caller closes the reader. */
static gboolean
check_layout (HandOverReader *reader, guint32 width, guint32 height, GError **error)
{
    TIFF *tiff = reader->tiff;
    /* A missing size tag leaves 0 here and so fails the comparison below. */
    guint32 file_width = 0, file_height = 0;
    guint16 bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    guint16 extra_count = 0;
    const guint16 *extra = NULL;
    gboolean alpha;

    TIFFGetField (tiff, TIFFTAG_IMAGEWIDTH, &file_width);
    TIFFGetField (tiff, TIFFTAG_IMAGELENGTH, &file_height);
    if (file_width != width || file_height != height) {
        g_set_error (error, HANDOVER_ERROR, 0, "the edited image is %u \303\227 %u pixels, but %u \303\227 %u were sent",
                     file_width, file_height, width, height);
        return FALSE;
    }
    /* The defaulted getter supplies the TIFF standard's value for a missing tag: without a depth
       tag `bits` becomes 1 and the file is refused. */
    TIFFGetFieldDefaulted (tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted (tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted (tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted (tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField (tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if ((bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT) {
        g_set_error (error, HANDOVER_ERROR, 0, "the edited image has %u-bit samples; 8 or 16-bit integers are read back",
                     bits);
        return FALSE;
    }
    if (TIFFIsTiled (tiff) || planar != PLANARCONFIG_CONTIG) {
        g_set_error_literal (error, HANDOVER_ERROR, 0,
                             "the edited image is stored in tiles or planes; only interleaved strips are read back");
        return FALSE;
    }
    /* Colour model and sample count must agree: RGB with 5 samples is refused, and so are palette
       images. */
    if (!((photometric == PHOTOMETRIC_MINISBLACK && (samples == 1 || samples == 2))
          || (photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4)))) {
        g_set_error (error, HANDOVER_ERROR, 0,
                     "the edited image is not grey or RGB (photometric %u, %u samples per pixel)", photometric, samples);
        return FALSE;
    }
    alpha = samples == 2 || samples == 4;
    reader->layout.width = width;
    reader->layout.height = height;
    reader->layout.channels = samples;
    reader->layout.bytes_per_sample = bits / 8;
    /* Alpha counts as premultiplied only when the first extra sample says so; a missing or
       unspecified tag means it is not. The `extra` array belongs to libtiff and is not freed. */
    reader->layout.premultiplied = alpha && TIFFGetField (tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra)
        && extra_count > 0 && extra != NULL && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    /* libtiff fills a whole scanline of its own reckoning, while callers allocate
       handover_row_bytes; unequal sizes could overrun their buffer. */
    if (handover_row_bytes (&reader->layout) == 0
        || (guint64) TIFFScanlineSize64 (tiff) != (guint64) handover_row_bytes (&reader->layout)) {
        g_set_error_literal (error, HANDOVER_ERROR, 0, "the edited image's rows are not the size its tags declare");
        return FALSE;
    }
    return TRUE;
}

HandOverReader *
handover_reader_open (const gchar *path, guint32 width, guint32 height, GError **error)
{
    HandOverReader *reader;
    struct stat info;
    guint64 max_bytes;
    int fd;

    /* Opening a pipe would wait for a writer: never wait, and decide by what was opened. */
    fd = open (path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        g_set_error (error, HANDOVER_ERROR, 0, "%s: %s", path, g_strerror (errno));
        return NULL;
    }
    /* Four channels of two bytes, doubled, plus the allowance: 1000 x 1000 pixels may take
       16000000 + 67108864 = 83108864 bytes. The same figure caps a single libtiff allocation. */
    max_bytes = (guint64) width * height * 4 * 2 * 2 + FILE_ALLOWANCE;
    if (fstat (fd, &info) != 0 || !S_ISREG (info.st_mode) || info.st_uid != geteuid ()) {
        close (fd);
        g_set_error (error, HANDOVER_ERROR, 0, "%s is not a file of this user", path);
        return NULL;
    }
    if ((guint64) info.st_size > max_bytes) {
        close (fd);
        g_set_error (error, HANDOVER_ERROR, 0, "%s is far larger than an image of %u \303\227 %u pixels", path, width,
                     height);
        return NULL;
    }
    reader = g_new0 (HandOverReader, 1);
    reader->path = g_strdup (path);
    /* Not mapped: a file cut short while mapped would end the process. Each allocation libtiff
     * makes is bounded by a strip of the image's widest form. */
    reader->tiff = open_tiff (fd, path, "rm", &reader->complaint, (tmsize_t) MIN (max_bytes, (guint64) G_MAXSSIZE));
    if (reader->tiff == NULL) {
        /* As in the writer, a failed open leaves the descriptor with this function; once it
           succeeds, closing the reader closes it too. */
        close (fd);
        set_error (error, path, "not a TIFF file that can be read", &reader->complaint);
        handover_reader_close (reader);
        return NULL;
    }
    if (!check_layout (reader, width, height, error)) {
        handover_reader_close (reader);
        return NULL;
    }
    return reader;
}

/* The result points into the reader and is gone once that is closed. */
const HandOverLayout *
handover_reader_layout (const HandOverReader *reader)
{
    return &reader->layout;
}

/* `y` must equal the number of rows already read: after row 0 only row 1 is accepted. Compressed
   strips decode forwards, so going back would mean decoding a strip again. */
gboolean
handover_reader_read_row (HandOverReader *reader, guint32 y, guint8 *row, GError **error)
{
    if (y != reader->next_row || y >= reader->layout.height) {
        g_set_error (error, HANDOVER_ERROR, 0, "%s: rows are read once, top to bottom", reader->path);
        return FALSE;
    }
    /* libtiff swaps 16-bit samples to the host's byte order when the file uses the other one. */
    if (TIFFReadScanline (reader->tiff, row, y, 0) < 0) {
        set_error (error, reader->path, "the edited image is damaged", &reader->complaint);
        return FALSE;
    }
    ++reader->next_row;
    return TRUE;
}

/* Accepts NULL and a reader whose TIFF never opened. The file itself stays on disk, unlike after
   handover_writer_abort. */
void
handover_reader_close (HandOverReader *reader)
{
    if (reader == NULL)
        return;
    if (reader->tiff != NULL)
        TIFFClose (reader->tiff);
    g_free (reader->path);
    g_free (reader);
}
