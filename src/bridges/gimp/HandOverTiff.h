#ifndef KELVANE_HAND_OVER_TIFF_H
#define KELVANE_HAND_OVER_TIFF_H

#include <glib.h>

G_BEGIN_DECLS

/* The pixels of a hand-over file: interleaved rows, top row first, no padding. */
typedef struct
{
    guint32 width;
    guint32 height;
    /* 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha. */
    guint channels;
    /* 1 or 2; 16-bit samples are in the host's byte order. */
    guint bytes_per_sample;
    /* Colour already multiplied by alpha (only files read back can be so). */
    gboolean premultiplied;
} HandOverLayout;

#define HANDOVER_ERROR (handover_error_quark ())
GQuark handover_error_quark (void);

/* Bytes of one row of `layout`; 0 when the row could not be held in memory. */
gsize handover_row_bytes (const HandOverLayout *layout);

typedef struct HandOverWriter HandOverWriter;

/* Creates the file at `path`, which must not exist yet, readable by this user only, as an
 * uncompressed TIFF of `layout` (alpha unassociated). */
HandOverWriter *handover_writer_create (const gchar *path, const HandOverLayout *layout, GError **error);
/* Appends `count` rows; the rows are not changed. */
gboolean handover_writer_write_rows (HandOverWriter *writer, const guint8 *rows, guint32 count, GError **error);
/* Completes the file once every row is written, and frees the writer; a file that could not be
 * completed is removed. */
gboolean handover_writer_finish (HandOverWriter *writer, GError **error);
/* Frees the writer and removes its file. */
void handover_writer_abort (HandOverWriter *writer);

typedef struct HandOverReader HandOverReader;

/* Opens the TIFF at `path` when it is a regular file of this user (never a link, a pipe or a
 * device) holding one image of exactly `width` x `height` pixels, 8 or 16 bits per sample, grey or
 * RGB with or without alpha, in strips; anything else is refused with the reason. */
HandOverReader *handover_reader_open (const gchar *path, guint32 width, guint32 height, GError **error);
const HandOverLayout *handover_reader_layout (const HandOverReader *reader);
/* Reads row `y` into `row` (handover_row_bytes of the layout); rows are read top to bottom. */
gboolean handover_reader_read_row (HandOverReader *reader, guint32 y, guint8 *row, GError **error);
void handover_reader_close (HandOverReader *reader);

G_END_DECLS

#endif
