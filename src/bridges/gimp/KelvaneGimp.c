/* The image editor's filter "Kelvane…" (Filters ▸ Enhance): hands the active layer, or the part of
 * it the selection covers, to a new kelvane in plug-in mode and, when the user applies the edit
 * there, puts the result back into the layer as one undo step. */
#include "HandOverFolder.h"
#include "HandOverTiff.h"
#include "bridges/PluginRunStatus.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#define PROCEDURE "plug-in-kelvane"
#define BINARY "kelvane-gimp"
#define APPLICATION_TITLE "Kelvane Pro"
/* Larger photos are scaled down when the application opens them, and could not come back. */
#define MAX_PIXELS 40000000u
/* The preset is the application's own business; it only has to travel. */
#define MAX_PRESET_BYTES (1u << 20)
/* Rows moved between the layer and a file at a time. */
#define CHUNK_BYTES ((gsize) 16 << 20)

typedef struct
{
    gboolean ignore_selection;
    GBytes *preset;
} Settings;

/* The last values, as kept between runs: the flag, the preset's length, the preset. */
typedef struct
{
    guint32 ignore_selection;
    guint32 preset_length;
} StoredSettingsHeader;

typedef struct
{
    GMainLoop *loop;
    GPid pid;
    gint wait_status;
    gboolean ended;
    GtkWidget *dialog;
    GtkWidget *label;
    GtkWidget *progress;
} Wait;

static void query (void);
static void run (const gchar *name, gint nparams, const GimpParam *param, gint *nreturn_vals,
                 GimpParam **return_vals);

const GimpPlugInInfo PLUG_IN_INFO = {NULL, NULL, query, run};

MAIN ()

static void
query (void)
{
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, "run-mode", "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }"},
        {GIMP_PDB_IMAGE, "image", "Input image"},
        {GIMP_PDB_DRAWABLE, "drawable", "Input drawable"},
        {GIMP_PDB_STRING, "preset", "Preset passed to " APPLICATION_TITLE " and kept for the next run (may be empty)"},
        {GIMP_PDB_INT32, "ignore-selection", "Edit the whole layer, whatever is selected { TRUE, FALSE }"},
    };
    gimp_install_procedure (PROCEDURE, "Erase objects and retouch in " APPLICATION_TITLE,
                            "Opens the layer, or the selected part of it, in " APPLICATION_TITLE
                            ". Apply there puts the edit back into the layer as one step; Cancel leaves it as it "
                            "was. Works on 8- and 16-bit grey and RGB layers, with or without alpha.",
                            "Kelvane", "Kelvane", "2024", "_Kelvane\342\200\246", "RGB*, GRAY*", GIMP_PLUGIN,
                            G_N_ELEMENTS (arguments), 0, arguments, NULL);
    gimp_plugin_menu_register (PROCEDURE, "<Image>/Filters/Enhance");
}

static void
settings_clear (Settings *settings)
{
    g_clear_pointer (&settings->preset, g_bytes_unref);
}

static void
load_settings (Settings *settings)
{
    const gint size = gimp_get_data_size (PROCEDURE);
    guint8 *data;
    StoredSettingsHeader header;
    if (size < (gint) sizeof header || (guint) size > sizeof header + MAX_PRESET_BYTES)
        return;
    data = g_malloc (size);
    gimp_get_data (PROCEDURE, data);
    memcpy (&header, data, sizeof header);
    settings->ignore_selection = header.ignore_selection != 0;
    if (header.preset_length > 0 && header.preset_length == (guint) size - sizeof header)
        settings->preset = g_bytes_new (data + sizeof header, header.preset_length);
    g_free (data);
}

static void
store_settings (const Settings *settings)
{
    StoredSettingsHeader header = {settings->ignore_selection ? 1u : 0u, 0u};
    gsize preset_length = 0;
    const guint8 *preset = settings->preset ? g_bytes_get_data (settings->preset, &preset_length) : NULL;
    guint8 *data;
    header.preset_length = (guint32) preset_length;
    data = g_malloc (sizeof header + preset_length);
    memcpy (data, &header, sizeof header);
    if (preset_length > 0)
        memcpy (data + sizeof header, preset, preset_length);
    gimp_set_data (PROCEDURE, data, sizeof header + preset_length);
    g_free (data);
}

/* The babl format of the hand-over: the drawable's own colour space and channels, at the depth
 * handed over, so that no colour is converted on the way. */
static const Babl *
handover_format (const HandOverLayout *layout, const Babl *space_of)
{
    static const char *const models[] = {"Y'", "Y'A", "R'G'B'", "R'G'B'A"};
    static const char *const premultiplied[] = {"Y'", "Y'aA", "R'G'B'", "R'aG'aB'aA"};
    gchar *name = g_strdup_printf ("%s %s",
                                   (layout->premultiplied ? premultiplied : models)[layout->channels - 1],
                                   layout->bytes_per_sample == 1 ? "u8" : "u16");
    const Babl *format = babl_format_with_space (name, space_of);
    g_free (name);
    return format;
}

static gboolean
precision_is_handed_over (GimpPrecision precision, guint *bytes_per_sample)
{
    switch (precision) {
    case GIMP_PRECISION_U8_GAMMA:
        *bytes_per_sample = 1;
        return TRUE;
    /* Linear 8-bit data would lose its shadows in 8 perceptual bits. */
    case GIMP_PRECISION_U8_LINEAR:
    case GIMP_PRECISION_U16_LINEAR:
    case GIMP_PRECISION_U16_GAMMA:
        *bytes_per_sample = 2;
        return TRUE;
    default:
        return FALSE;
    }
}

static guint32
rows_per_chunk (gsize row_bytes)
{
    return (guint32) MAX ((gsize) 1, CHUNK_BYTES / row_bytes);
}

static gboolean
write_handover (const gchar *path, GeglBuffer *source, const GeglRectangle *area, const HandOverLayout *layout,
                const Babl *format, GError **error)
{
    const gsize row_bytes = handover_row_bytes (layout);
    const guint32 chunk = rows_per_chunk (row_bytes);
    HandOverWriter *writer = handover_writer_create (path, layout, error);
    guint8 *rows;
    guint32 y;
    if (writer == NULL)
        return FALSE;
    rows = g_try_malloc (row_bytes * chunk);
    if (rows == NULL) {
        g_set_error_literal (error, HANDOVER_ERROR, 0, "Not enough memory to hand the picture over.");
        handover_writer_abort (writer);
        return FALSE;
    }
    for (y = 0; y < layout->height; y += chunk) {
        const guint32 count = MIN (chunk, layout->height - y);
        gegl_buffer_get (source, GEGL_RECTANGLE (area->x, area->y + (gint) y, area->width, (gint) count), 1.0, format,
                         rows, GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
        if (!handover_writer_write_rows (writer, rows, count, error)) {
            g_free (rows);
            handover_writer_abort (writer);
            return FALSE;
        }
        gimp_progress_update (0.5 * (y + count) / layout->height);
    }
    g_free (rows);
    return handover_writer_finish (writer, error);
}

/* Puts the edited file's pixels into `shadow`; the layer's alpha stays its own, since the
 * application edits colour. */
static gboolean
read_back (const gchar *path, GeglBuffer *source, GeglBuffer *shadow, const GeglRectangle *area,
           const HandOverLayout *layout, const Babl *format, const Babl *space_of, GError **error)
{
    HandOverReader *reader = handover_reader_open (path, layout->width, layout->height, error);
    const HandOverLayout *edited;
    const Babl *edited_format;
    const Babl *fish;
    const gsize row_bytes = handover_row_bytes (layout);
    gsize edited_row_bytes;
    const gboolean alpha = layout->channels == 2 || layout->channels == 4;
    const guint alpha_offset = (layout->channels - 1) * layout->bytes_per_sample;
    guint8 *edited_row, *rows, *original = NULL;
    guint32 chunk, y, i, x;
    gboolean read = TRUE;

    if (reader == NULL)
        return FALSE;
    edited = handover_reader_layout (reader);
    edited_format = handover_format (edited, space_of);
    fish = babl_fish (edited_format, format);
    edited_row_bytes = handover_row_bytes (edited);
    chunk = rows_per_chunk (MAX (row_bytes, edited_row_bytes));
    edited_row = g_try_malloc (edited_row_bytes);
    rows = g_try_malloc (row_bytes * chunk);
    if (alpha)
        original = g_try_malloc (row_bytes * chunk);
    if (edited_row == NULL || rows == NULL || (alpha && original == NULL)) {
        g_set_error_literal (error, HANDOVER_ERROR, 0, "Not enough memory to take the edited picture back.");
        read = FALSE;
    }
    for (y = 0; read && y < layout->height; y += chunk) {
        const guint32 count = MIN (chunk, layout->height - y);
        const GeglRectangle rect = {area->x, area->y + (gint) y, area->width, (gint) count};
        if (alpha)
            gegl_buffer_get (source, &rect, 1.0, format, original, GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
        for (i = 0; read && i < count; ++i) {
            guint8 *row = rows + (gsize) i * row_bytes;
            read = handover_reader_read_row (reader, y + i, edited_row, error);
            if (!read)
                break;
            babl_process (fish, edited_row, row, layout->width);
            if (alpha)
                for (x = 0; x < layout->width; ++x) {
                    const gsize at = (gsize) x * layout->channels * layout->bytes_per_sample + alpha_offset;
                    memcpy (row + at, original + (gsize) i * row_bytes + at, layout->bytes_per_sample);
                }
        }
        if (read)
            gegl_buffer_set (shadow, &rect, 0, format, rows, GEGL_AUTO_ROWSTRIDE);
        gimp_progress_update (0.5 + 0.5 * (y + count) / layout->height);
    }
    g_free (original);
    g_free (rows);
    g_free (edited_row);
    handover_reader_close (reader);
    return read;
}

static gboolean
write_preset (const gchar *path, GBytes *preset, GError **error)
{
    gsize length = 0;
    const guint8 *bytes = g_bytes_get_data (preset, &length);
    gsize written = 0;
    int fd = open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        g_set_error (error, G_FILE_ERROR, g_file_error_from_errno (errno), "%s: %s", path, g_strerror (errno));
        return FALSE;
    }
    while (written < length) {
        const ssize_t n = write (fd, bytes + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            g_set_error (error, G_FILE_ERROR, g_file_error_from_errno (errno), "%s: %s", path, g_strerror (errno));
            close (fd);
            unlink (path);
            return FALSE;
        }
        written += (gsize) n;
    }
    close (fd);
    return TRUE;
}

/* What the application left at the preset path, when it is a small file of this user's. */
static GBytes *
read_preset (const gchar *path)
{
    struct stat info;
    GBytes *preset = NULL;
    int fd = open (path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    if (fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == geteuid () && info.st_size > 0
        && info.st_size <= MAX_PRESET_BYTES) {
        guint8 *bytes = g_malloc (info.st_size);
        gsize got = 0;
        while (got < (gsize) info.st_size) {
            const ssize_t n = read (fd, bytes + got, info.st_size - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += (gsize) n;
        }
        if (got == (gsize) info.st_size)
            preset = g_bytes_new_take (bytes, got);
        else
            g_free (bytes);
    }
    close (fd);
    return preset;
}

static void
child_ended (GPid pid, gint status, gpointer data)
{
    Wait *wait = data;
    wait->wait_status = status;
    wait->ended = TRUE;
    g_spawn_close_pid (pid);
    g_main_loop_quit (wait->loop);
}

static gboolean
pulse (gpointer data)
{
    Wait *wait = data;
    if (wait->progress != NULL)
        gtk_progress_bar_pulse (GTK_PROGRESS_BAR (wait->progress));
    else
        gimp_progress_pulse ();
    return G_SOURCE_CONTINUE;
}

/* The user's Cancel here is a request to the application to close: it asks about an unapplied
 * edit itself, and whatever it then does decides the result. The user may keep editing there
 * instead, so Cancel stays, and asks again when pressed again. */
static void
request_close (Wait *wait)
{
    if (wait->ended)
        return;
    kill (wait->pid, SIGTERM);
    gtk_label_set_text (GTK_LABEL (wait->label),
                        APPLICATION_TITLE " was asked to close; about an edit not applied yet, it asks in its own "
                        "window.\nApply there to bring the edit back; Cancel here asks it again.");
}

static void
dialog_response (GtkDialog *dialog, gint response, gpointer data)
{
    (void) dialog;
    (void) response;
    request_close (data);
}

static gboolean
dialog_deleted (GtkWidget *widget, GdkEvent *event, gpointer data)
{
    (void) widget;
    (void) event;
    request_close (data);
    return TRUE;
}

static void
make_wait_dialog (Wait *wait, const gchar *image_name)
{
    GtkWidget *box;
    gchar *text;
    gimp_ui_init (BINARY, FALSE);
    wait->dialog = gtk_dialog_new_with_buttons (APPLICATION_TITLE, NULL, 0, "_Cancel", GTK_RESPONSE_CANCEL, NULL);
    gtk_window_set_resizable (GTK_WINDOW (wait->dialog), FALSE);
    gimp_window_set_transient (GTK_WINDOW (wait->dialog));
    box = gtk_vbox_new (FALSE, 12);
    gtk_container_set_border_width (GTK_CONTAINER (box), 12);
    gtk_box_pack_start (GTK_BOX (gtk_dialog_get_content_area (GTK_DIALOG (wait->dialog))), box, TRUE, TRUE, 0);
    text = g_strdup_printf ("\342\200\234%s\342\200\235 is open in " APPLICATION_TITLE
                            ".\nApply there to bring the edit back, or Cancel to leave the layer as it is.",
                            image_name);
    wait->label = gtk_label_new (text);
    g_free (text);
    gtk_label_set_line_wrap (GTK_LABEL (wait->label), TRUE);
    gtk_misc_set_alignment (GTK_MISC (wait->label), 0.0, 0.5);
    gtk_box_pack_start (GTK_BOX (box), wait->label, FALSE, FALSE, 0);
    wait->progress = gtk_progress_bar_new ();
    gtk_box_pack_start (GTK_BOX (box), wait->progress, FALSE, FALSE, 0);
    g_signal_connect (wait->dialog, "response", G_CALLBACK (dialog_response), wait);
    g_signal_connect (wait->dialog, "delete-event", G_CALLBACK (dialog_deleted), wait);
    gtk_widget_show_all (wait->dialog);
}

/* Starts the application and waits for it to end; its exit status, or KELVANE_RUN_FAILED when it
 * ended by a signal or could not be started (with `error` set). A user who waits gets a window of
 * its own with Cancel, where there is a display to show it on. */
static gint
run_application (gchar **argv, gboolean user_waits, const gchar *image_name, GError **error)
{
    Wait wait = {0};
    guint timer;
    gint status;
    /* Its own standard input: the host's channel to this plug-in is not the application's. */
    if (!g_spawn_async (NULL, argv, NULL, G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL, NULL, NULL,
                        &wait.pid, error))
        return KELVANE_RUN_NOT_FOUND;
    wait.loop = g_main_loop_new (NULL, FALSE);
    if (user_waits && gtk_init_check (NULL, NULL))
        make_wait_dialog (&wait, image_name);
    else
        gimp_progress_init ("Editing in " APPLICATION_TITLE "\342\200\246");
    g_child_watch_add (wait.pid, child_ended, &wait);
    timer = g_timeout_add (100, pulse, &wait);
    g_main_loop_run (wait.loop);
    g_source_remove (timer);
    if (wait.dialog != NULL)
        gtk_widget_destroy (wait.dialog);
    g_main_loop_unref (wait.loop);
    if (WIFEXITED (wait.wait_status))
        return WEXITSTATUS (wait.wait_status);
    status = WIFSIGNALED (wait.wait_status) ? WTERMSIG (wait.wait_status) : 0;
    g_set_error (error, HANDOVER_ERROR, 0, APPLICATION_TITLE " ended unexpectedly (signal %d).", status);
    return KELVANE_RUN_FAILED;
}

/* Merges the shadow into the drawable as one undo step; with `ignore_selection` the whole
 * rectangle goes in, and the selection is put back afterwards within the same step. FALSE when
 * GIMP refused it. */
static gboolean
merge (gint32 image, gint32 drawable, gboolean ignore_selection)
{
    gint32 saved = -1;
    gboolean merged;
    if (ignore_selection && !gimp_selection_is_empty (image)) {
        gimp_image_undo_group_start (image);
        saved = gimp_selection_save (image);
        gimp_selection_none (image);
    }
    merged = gimp_drawable_merge_shadow (drawable, TRUE);
    if (saved != -1) {
        gimp_image_select_item (image, GIMP_CHANNEL_OP_REPLACE, saved);
        gimp_image_remove_channel (image, saved);
        gimp_image_undo_group_end (image);
    }
    return merged;
}

/* GIMP refuses to change the pixels of a group, or of a layer locked itself or by a group it is
 * in: known before the user's work in the application, not after it. */
static gboolean
pixels_can_change (gint32 drawable, GError **error)
{
    gint32 item;
    if (gimp_item_is_group (drawable)) {
        g_set_error_literal (error, HANDOVER_ERROR, 0,
                             "A layer group's pixels are those of its layers: choose one of them and run "
                             APPLICATION_TITLE " again.");
        return FALSE;
    }
    for (item = drawable; item != -1; item = gimp_item_get_parent (item))
        if (gimp_item_get_lock_content (item)) {
            g_set_error_literal (error, HANDOVER_ERROR, 0,
                                 "The layer's pixels are locked: unlock them in the Layers dialog and run "
                                 APPLICATION_TITLE " again.");
            return FALSE;
        }
    return TRUE;
}

/* The picture's own file name where it has one ("kleiber.png"), else the title GIMP gives it. */
static gchar *
picture_name (gint32 image)
{
    gchar *file = gimp_image_get_filename (image);
    gchar *name;
    if (file != NULL && *file != '\0') {
        name = g_path_get_basename (file);
        g_free (file);
        return name;
    }
    g_free (file);
    return gimp_image_get_name (image);
}

static GimpPDBStatusType
edit (GimpRunMode run_mode, gint32 image, gint32 drawable, Settings *settings, GError **error)
{
    /* Repeat Last runs with the last values but the user is there all the same, waiting. */
    const gboolean user_waits = run_mode != GIMP_RUN_NONINTERACTIVE;
    /* A replayed or scripted run hands its preset on; the user's own run starts afresh. */
    const gboolean pass_preset = run_mode != GIMP_RUN_INTERACTIVE;
    HandOverLayout layout = {0};
    GeglRectangle area = {0, 0, 0, 0};
    const Babl *space_of, *format;
    GeglBuffer *source = NULL, *shadow = NULL;
    gchar *folder = NULL, *image_name = NULL, *file_name = NULL, *path = NULL, *preset_path = NULL;
    gchar *application = NULL;
    GPtrArray *argv = NULL;
    GimpPDBStatusType result = GIMP_PDB_EXECUTION_ERROR;
    gint status;

    if (!gimp_item_is_drawable (drawable)) {
        g_set_error_literal (error, HANDOVER_ERROR, 0, "There is no layer or channel to edit.");
        return GIMP_PDB_CALLING_ERROR;
    }
    if (!pixels_can_change (drawable, error))
        return GIMP_PDB_EXECUTION_ERROR;
    if (!precision_is_handed_over (gimp_image_get_precision (image), &layout.bytes_per_sample)) {
        g_set_error_literal (error, HANDOVER_ERROR, 0,
                             APPLICATION_TITLE " edits pictures of 8 or 16 bits per channel. Choose Image \342\226\270 "
                                               "Precision \342\226\270 16 bit integer first.");
        return GIMP_PDB_EXECUTION_ERROR;
    }
    if (settings->ignore_selection) {
        area.width = gimp_drawable_width (drawable);
        area.height = gimp_drawable_height (drawable);
    } else if (!gimp_drawable_mask_intersect (drawable, &area.x, &area.y, &area.width, &area.height)) {
        g_set_error_literal (error, HANDOVER_ERROR, 0,
                             "The selection does not cover any of this layer: there is nothing to edit.");
        return GIMP_PDB_EXECUTION_ERROR;
    }
    if (area.width <= 0 || area.height <= 0 || (guint64) area.width * (guint64) area.height > MAX_PIXELS) {
        g_set_error (error, HANDOVER_ERROR, 0,
                     APPLICATION_TITLE " edits up to 40 megapixels at a time; this area has %.1f. Select a part "
                     "of the layer and run it again.",
                     (double) area.width * area.height / 1e6);
        return GIMP_PDB_EXECUTION_ERROR;
    }
    layout.width = (guint32) area.width;
    layout.height = (guint32) area.height;
    layout.channels = (gimp_drawable_is_rgb (drawable) ? 3 : 1) + (gimp_drawable_has_alpha (drawable) ? 1 : 0);
    space_of = gimp_drawable_get_format (drawable);
    format = handover_format (&layout, space_of);

    application = handover_find_application ("/proc/self/exe");
    if (application == NULL) {
        g_set_error_literal (error, HANDOVER_ERROR, 0, "Could not find " APPLICATION_TITLE " on your computer.");
        return GIMP_PDB_EXECUTION_ERROR;
    }

    /* Runs the host killed left their copies of a picture behind. */
    handover_folder_sweep (NULL);
    folder = handover_folder_create (NULL, error);
    if (folder == NULL)
        goto done;
    image_name = picture_name (image);
    file_name = handover_file_name (image_name);
    path = g_build_filename (folder, file_name, NULL);
    preset_path = g_build_filename (folder, "preset.vlp", NULL);

    gimp_progress_init ("Handing the picture to " APPLICATION_TITLE "\342\200\246");
    source = gimp_drawable_get_buffer (drawable);
    if (!write_handover (path, source, &area, &layout, format, error))
        goto done;
    /* Nothing of the layer is held while the user works elsewhere. */
    g_clear_object (&source);
    if (pass_preset && settings->preset != NULL && !write_preset (preset_path, settings->preset, error))
        goto done;
    /* The wait has a window of its own with Cancel; the image window's progress would offer a
     * cancel that ends this plug-in without a word to the application, whose Apply then goes
     * nowhere. */
    if (user_waits)
        gimp_progress_end ();

    argv = g_ptr_array_new ();
    g_ptr_array_add (argv, application);
    g_ptr_array_add (argv, path);
    /* The filter plug-in's owner flag: the picture must come back at its size, so no crop. */
    g_ptr_array_add (argv, "-TKPhotoshopPluginOwner");
    g_ptr_array_add (argv, "-TKPluginMode");
    g_ptr_array_add (argv, "-TKPresetPath");
    g_ptr_array_add (argv, preset_path);
    if (run_mode == GIMP_RUN_NONINTERACTIVE)
        g_ptr_array_add (argv, "-TKShouldProcessAutomatically");
    if (image_name != NULL && *image_name != '\0') {
        g_ptr_array_add (argv, "-TKPluginOriginalImageName");
        g_ptr_array_add (argv, image_name);
    }
    g_ptr_array_add (argv, NULL);

    status = run_application ((gchar **) argv->pdata, user_waits, image_name ? image_name : file_name, error);
    if (status == KELVANE_RUN_CANCELLED) {
        result = GIMP_PDB_CANCEL;
    } else if (status == KELVANE_RUN_APPLIED && !gimp_item_is_valid (drawable)) {
        /* GIMP stays usable while the application runs: the layer or its picture may be gone. */
        g_set_error_literal (error, HANDOVER_ERROR, 0,
                             "The layer was deleted or its picture closed while it was open in " APPLICATION_TITLE
                             "; the edit has nowhere to go.");
    } else if (status == KELVANE_RUN_APPLIED && !pixels_can_change (drawable, error)) {
        g_prefix_error (error, "The edit could not be brought back; the layer is unchanged. ");
    } else if (status == KELVANE_RUN_APPLIED) {
        gimp_progress_init ("Bringing the edit back from " APPLICATION_TITLE "\342\200\246");
        source = gimp_drawable_get_buffer (drawable);
        shadow = gimp_drawable_get_shadow_buffer (drawable);
        if (read_back (path, source, shadow, &area, &layout, format, space_of, error)) {
            gegl_buffer_flush (shadow);
            g_clear_object (&shadow);
            if (merge (image, drawable, settings->ignore_selection)) {
                gimp_drawable_update (drawable, area.x, area.y, area.width, area.height);
                if (user_waits)
                    gimp_displays_flush ();
                result = GIMP_PDB_SUCCESS;
            } else {
                g_set_error (error, HANDOVER_ERROR, 0, "GIMP did not take the edit back: %s The layer is unchanged.",
                             gimp_get_pdb_error ());
            }
        } else {
            g_prefix_error (error, "The edit could not be brought back; the layer is unchanged. ");
        }
    } else if (error == NULL || *error == NULL) {
        g_set_error (error, HANDOVER_ERROR, 0,
                     status == KELVANE_RUN_FAILED ? APPLICATION_TITLE " could not edit the picture; the layer is unchanged."
                                                  : APPLICATION_TITLE " ended with status %d; the layer is unchanged.",
                     status);
    }
    if (result != GIMP_PDB_EXECUTION_ERROR) {
        /* Whatever the application left as the preset is kept for the next run. */
        GBytes *kept = read_preset (preset_path);
        if (kept != NULL) {
            g_clear_pointer (&settings->preset, g_bytes_unref);
            settings->preset = kept;
        }
    }

done:
    gimp_progress_end ();
    g_clear_object (&shadow);
    g_clear_object (&source);
    if (argv != NULL)
        g_ptr_array_free (argv, TRUE);
    /* The hand-over file is a copy of the user's picture: it never outlives the run. */
    handover_folder_remove (folder);
    g_free (preset_path);
    g_free (path);
    g_free (file_name);
    g_free (image_name);
    g_free (folder);
    g_free (application);
    return result;
}

static void
run (const gchar *name, gint nparams, const GimpParam *param, gint *nreturn_vals, GimpParam **return_vals)
{
    static GimpParam values[2];
    static gchar *message = NULL;
    const GimpRunMode run_mode = nparams > 0 ? (GimpRunMode) param[0].data.d_int32 : GIMP_RUN_NONINTERACTIVE;
    Settings settings = {FALSE, NULL};
    GimpPDBStatusType status;
    GError *error = NULL;

    (void) name;
    *nreturn_vals = 1;
    *return_vals = values;
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = GIMP_PDB_SUCCESS;
    gegl_init (NULL, NULL);
    gimp_plugin_enable_precision ();

    if (nparams < 3) {
        values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
        return;
    }
    switch (run_mode) {
    case GIMP_RUN_NONINTERACTIVE:
        if (nparams != 5) {
            values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
            return;
        }
        if (param[3].data.d_string != NULL && *param[3].data.d_string != '\0') {
            const gsize length = strlen (param[3].data.d_string);
            if (length > MAX_PRESET_BYTES) {
                values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
                return;
            }
            settings.preset = g_bytes_new (param[3].data.d_string, length);
        }
        settings.ignore_selection = param[4].data.d_int32 != 0;
        break;
    case GIMP_RUN_WITH_LAST_VALS:
        load_settings (&settings);
        break;
    default:
        /* The user's own run: the selection decides, as for any filter. */
        load_settings (&settings);
        settings.ignore_selection = FALSE;
        break;
    }

    status = edit (run_mode, param[1].data.d_image, param[2].data.d_drawable, &settings, &error);
    if (status == GIMP_PDB_SUCCESS || status == GIMP_PDB_CANCEL)
        store_settings (&settings);
    settings_clear (&settings);
    values[0].data.d_status = status;
    if (error != NULL) {
        /* GIMP shows the message returned with a failure to the user who ran the filter: told
         * here as well, it was said twice. */
        g_free (message);
        message = g_strdup (error->message);
        *nreturn_vals = 2;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = message;
        g_error_free (error);
    }
}
