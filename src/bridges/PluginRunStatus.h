#ifndef KELVANE_PLUGIN_RUN_STATUS_H
#define KELVANE_PLUGIN_RUN_STATUS_H

/* How a plug-in-mode run of kelvane ended, as its exit status. The launcher's wait mode passes it
 * on and adds its own statuses for what happens before kelvane runs; the host plug-ins read it.
 * Shared by C and C++. */
enum KelvaneRunStatus {
    /* Apply wrote the edit over the host's file. */
    KELVANE_RUN_APPLIED = 0,
    /* Cancel, or the window closed without Apply: the host's file is as it was. */
    KELVANE_RUN_CANCELLED = 1,
    /* The photo could not be opened, or kelvane ended abnormally: the file is as it was. */
    KELVANE_RUN_FAILED = 2,
    /* kelvane is not installed or could not be started. */
    KELVANE_RUN_NOT_FOUND = 3,
    /* The launcher's own arguments: no photo, an unknown option, or not a file it may edit. */
    KELVANE_RUN_USAGE = 64
};

#endif
