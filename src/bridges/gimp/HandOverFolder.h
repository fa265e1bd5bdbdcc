#ifndef KELVANE_HAND_OVER_FOLDER_H
#define KELVANE_HAND_OVER_FOLDER_H

#include <glib.h>

G_BEGIN_DECLS

/* Makes a new folder for one run's hand-over files in `parent` (the temporary folder when NULL),
 * readable by this user only and named with this process's id, so that a later run can tell the
 * folder of a run that was killed. */
gchar *handover_folder_create (const gchar *parent, GError **error);

/* Removes the folder's regular files that belong to this user, then the folder; anything else in
 * it (a link, another user's file) is left, and then so is the folder. */
void handover_folder_remove (const gchar *folder);

/* Removes the folders `handover_folder_create` made in `parent` for runs whose process has ended:
 * a run the host killed leaves its copy of the user's picture behind. */
void handover_folder_sweep (const gchar *parent);

/* A file name for the hand-over file of a picture named `image_name`: its name without folder or
 * extension, with ".tiff" (the application shows it as the photo's name); "picture.tiff" when
 * nothing usable remains. */
gchar *handover_file_name (const gchar *image_name);

/* The application's executable: in KELVANE_APPLICATION_DIR, beside the plug-in's own file
 * (`plugin_path`, links followed), in the installed layout's program folder, then on PATH. NULL
 * when there is none. */
gchar *handover_find_application (const gchar *plugin_path);

G_END_DECLS

#endif
