#pragma once

// The erase engine's entry.
//
// src holds `frames` RGBA float frames of width x height pixels stacked
// vertically (frame 0 is the image edited, the others extra sources), colours
// 0 to 255. Alpha exactly 0.0 marks a pixel to fill, exactly 1.0 a pixel neither
// filled nor used as a source. dst receives frame 0 (width x height x 4 floats,
// caller-allocated) with the marked area filled and every alpha 255.
//
// method: 0 island and contour filler, 1 and 2 patch-match filler.
// quality: 0.0, 0.5 or 1.0 (clamped with a warning line otherwise).
// cancel: a byte another thread may set to stop the run; it is read with
// relaxed atomic loads, so the writer must store it atomically too (may be null).
// progress: called on this thread with a percentage (at most 100) and user.
//
// Returns 0 done (also when nothing is marked; dst then stays untouched),
// 1 cancelled, 2 cannot fill; dst is written only for 0 with something marked.
// With 2, *failure (may be null) says why. Runs on the calling thread, one run
// at a time in the process; diagnostic lines go to standard output.
enum class InpaintFailure {
    None,
    SelectionTooLarge, // half the image or more is marked
    ImageTooLarge, // the work image around the marked area is too large
    MethodUnavailable,
    NoSource, // the filler found no patch to fill from
    OutOfMemory,
    // Causes the bridge finds before the engine runs.
    Unreadable, // an image or the mask cannot be read
    AlreadyRunning, // another erase runs in this process
    NoThreads, // the system refused the erase's worker threads
};
int inpaint_image(const float* src, float* dst, int width, int height, int method, int frames, float quality,
                  unsigned char* cancel, void (*progress)(double, void*), void* user,
                  InpaintFailure* failure = nullptr);
