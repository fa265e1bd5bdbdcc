/*
 * Makes a private folder per process for handing a picture to the application, clears folders left
 * by ended processes, derives a file name for the picture and finds the executable to start. The
 * process id in the folder name links creation and sweeping: the sweep reads it back to tell
 * whether the maker still exists. Folder and name functions share no other state. Strings they
 * return are newly allocated and belong to the caller, who releases them with g_free.
 */
#include "HandOverFolder.h"

#include <glib/gstdio.h>

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KELVANE_BINDIR_FROM_PLUGIN_DIR
/* Relative to the folder of the plug-in's resolved path; a build can define another value. */
#define KELVANE_BINDIR_FROM_PLUGIN_DIR "../../bin"
#endif

/* Creation and sweeping both depend on this prefix, so changing it leaves folders with the old one
   unswept. */
#define FOLDER_PREFIX "kelvane-gimp-"
#define APPLICATION_NAME "kelvane"
/* A picture's name is shown, not used to find anything: a title's length is plenty. */
#define MAX_NAME_CHARS 120

gchar *
handover_folder_create (const gchar *parent, GError **error)
{
    /* The id comes before the random part so that run_of_folder can parse it. The six X characters
       are replaced in place, so this same string becomes the result. */
    gchar *template = g_strdup_printf ("%s/" FOLDER_PREFIX "%ld-XXXXXX", parent != NULL ? parent : g_get_tmp_dir (),
                                       (long) getpid ());
    /* mkdtemp makes the folder 0700 under a name nobody had. */
    if (g_mkdtemp_full (template, 0700) == NULL) {
        g_set_error (error, G_FILE_ERROR, g_file_error_from_errno (errno), "Cannot make a folder for the picture: %s",
                     g_strerror (errno));
        g_free (template);
        return NULL;
    }
    return template;
}

void
handover_folder_remove (const gchar *folder)
{
    /* Works one level deep and unlinks only regular files owned by the effective user. lstat does
       not follow links, so a link is left alone; anything left makes the final rmdir fail and the
       folder stays. */
    GDir *dir;
    const gchar *name;
    if (folder == NULL)
        return;
    dir = g_dir_open (folder, 0, NULL);
    if (dir != NULL) {
        while ((name = g_dir_read_name (dir)) != NULL) {
            gchar *path = g_build_filename (folder, name, NULL);
            GStatBuf info;
            if (g_lstat (path, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == geteuid ())
                g_unlink (path);
            g_free (path);
        }
        g_dir_close (dir);
    }
    g_rmdir (folder);
}

/* The process id in a name made by handover_folder_create; 0 when the name is not one. */
static pid_t
run_of_folder (const gchar *name)
{
    const gchar *digits;
    gchar *end = NULL;
    long pid;
    if (!g_str_has_prefix (name, FOLDER_PREFIX))
        return 0;
    digits = name + strlen (FOLDER_PREFIX);
    if (!g_ascii_isdigit (*digits))
        return 0;
    /* strtol reports overflow only through errno, which therefore has to be cleared first. */
    errno = 0;
    pid = strtol (digits, &end, 10);
    /* The rest must be a dash and six characters: in "kelvane-gimp-4321-a1B2c3" end points at
       "-a1B2c3", 7 long, and the result is 4321. The G_MAXINT limit keeps the cast from changing
       the number. */
    if (errno != 0 || end == NULL || *end != '-' || strlen (end) != 7 || pid <= 0 || pid > G_MAXINT)
        return 0;
    return (pid_t) pid;
}

void
handover_folder_sweep (const gchar *parent)
{
    GDir *dir;
    const gchar *name;
    if (parent == NULL)
        parent = g_get_tmp_dir ();
    dir = g_dir_open (parent, 0, NULL);
    if (dir == NULL)
        return;
    while ((name = g_dir_read_name (dir)) != NULL) {
        const pid_t pid = run_of_folder (name);
        gchar *path;
        GStatBuf info;
        if (pid == 0 || pid == getpid ())
            continue;
        /* A process that still exists may still be running its hand-over; a reused id only
         * keeps a folder until a later run. */
        if (kill (pid, 0) == 0 || errno != ESRCH)
            continue;
        path = g_build_filename (parent, name, NULL);
        /* The name alone proves nothing in a shared temporary folder, so the entry must also be a
           real directory, ours, with exactly the mode creation gives it. */
        if (g_lstat (path, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == geteuid ()
            && (info.st_mode & 0777) == 0700)
            handover_folder_remove (path);
        g_free (path);
    }
    g_dir_close (dir);
}

gchar *
handover_file_name (const gchar *image_name)
{
    gchar *base = image_name != NULL ? g_path_get_basename (image_name) : g_strdup ("");
    /* Only the last extension goes: "scan.v2.xcf" becomes "scan.v2.tiff". A leading dot is no
       extension, so ".xcf" becomes ".xcf.tiff". */
    gchar *dot = strrchr (base, '.');
    GString *name = g_string_new (NULL);
    const gchar *p;
    gchar *result;
    if (dot != NULL && dot != base)
        *dot = '\0';
    /* Only printable characters of a valid name; a name of dots would not be a name. */
    if (g_utf8_validate (base, -1, NULL)) {
        glong count = 0;
        for (p = base; *p != '\0' && count < MAX_NAME_CHARS; p = g_utf8_next_char (p), ++count) {
            const gunichar c = g_utf8_get_char (p);
            if (c == '/' || !g_unichar_isprint (c))
                g_string_append_c (name, '_');
            else
                g_string_append_unichar (name, c);
        }
    }
    /* Also catches a null name and one that is not valid UTF-8, since both leave the string empty;
       they give "picture.tiff". */
    if (name->len == 0 || strspn (name->str, ".") == name->len)
        g_string_assign (name, "picture");
    g_string_append (name, ".tiff");
    result = g_string_free (name, FALSE);
    g_free (base);
    return result;
}

static gchar *
executable_in (const gchar *folder)
{
    gchar *candidate;
    if (folder == NULL || *folder == '\0')
        return NULL;
    candidate = g_build_filename (folder, APPLICATION_NAME, NULL);
    /* A relative folder is refused, so the result never depends on the working directory. */
    if (g_path_is_absolute (candidate) && g_file_test (candidate, G_FILE_TEST_IS_REGULAR)
        && g_file_test (candidate, G_FILE_TEST_IS_EXECUTABLE))
        return candidate;
    g_free (candidate);
    return NULL;
}

gchar *
handover_find_application (const gchar *plugin_path)
{
    /* The first match wins: the environment's folder, the plug-in's real folder, the bin folder
       relative to it, then PATH. Null means none had it. */
    gchar *found = executable_in (g_getenv ("KELVANE_APPLICATION_DIR"));
    if (found == NULL && plugin_path != NULL) {
        /* Installed for one user, the plug-in is a link to the one that came with the
         * application. */
        char *real = realpath (plugin_path, NULL);
        if (real != NULL) {
            gchar *folder = g_path_get_dirname (real);
            gchar *installed_bin = g_build_filename (folder, KELVANE_BINDIR_FROM_PLUGIN_DIR, NULL);
            found = executable_in (folder);
            if (found == NULL)
                found = executable_in (installed_bin);
            g_free (installed_bin);
            g_free (folder);
            /* realpath allocates with malloc, hence free here and not g_free. */
            free (real);
        }
    }
    if (found == NULL) {
        gchar *on_path = g_find_program_in_path (APPLICATION_NAME);
        if (on_path != NULL && g_path_is_absolute (on_path))
            found = on_path;
        else
            g_free (on_path);
    }
    return found;
}
