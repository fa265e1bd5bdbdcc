#pragma once

#include "engine/MaskedImage.h"

// Common frame of the fill engines: frame and window sizes, quality, the lazily
// created work image, and the process-wide progress and cancellation state.
//
// One erase at a time in the whole process: constructing an engine overwrites
// the statics below, which stay unguarded. Progress reports and cancellation
// checks happen only on the thread that runs inpaint(), never in parallel bodies.
class CImageInpainterBase
{
public:
    using progress_callback_t = void (*)(double percent, void* user_data);

    static constexpr float QUALITY_LOW = 0.0f;
    static constexpr float QUALITY_MEDIUM = 0.5f;
    static constexpr float QUALITY_HIGH = 1.0f;

    // The user cancelled.
    class ExceptionCancel
    {
    };
    // No way to fill.
    class ExceptionCannotInpaint
    {
    };

    // The caller's cancel byte (may be null). It is written by another thread
    // while a run polls it, so both sides must access it atomically.
    static unsigned char* cancel_flag;
    static progress_callback_t progress_callback;
    static void* user_data;
    // Work units: total, done, done at the last report, report interval.
    static unsigned long long progress_max;
    static unsigned long long progress_curr;
    static unsigned long long progress_prev;
    static unsigned long long progress_step;

    // Stores the sizes and replaces the process-wide state; quality starts at 0.5.
    CImageInpainterBase(int width, int height, int windowWidth, int windowHeight, int frames,
                        unsigned char* cancel, progress_callback_t progress, void* user);
    CImageInpainterBase(const CImageInpainterBase&) = delete;
    CImageInpainterBase& operator=(const CImageInpainterBase&) = delete;
    virtual ~CImageInpainterBase();

    // Fills the work image; its first windowHeight rows are frame 0's window.
    // Throws ExceptionCancel or ExceptionCannotInpaint.
    virtual MaskedImagePtr inpaint() = 0;
    virtual void setQuality(float quality);
    // A new work image of width x (height x frames) pixels.
    virtual MaskedImagePtr createImage(int width, int height) = 0;

    // The work image, created on first use at the window's size.
    MaskedImagePtr getImage();
    // Lets go of the base's reference once an engine holds its own copy.
    void dropImage();

    float quality() const { return quality_; }

    // Adds done units, reports the percentage (ceil, at most 100) when a report
    // interval has passed, then checks for cancellation.
    static void on_progress_step(unsigned long long units);
    // Throws ExceptionCancel when the cancel byte is set.
    static void throw_if_cancel();

protected:
    int full_width_;
    int full_height_;
    int window_width_;
    int window_height_;
    int frames_;
    float quality_ = QUALITY_MEDIUM;
    MaskedImagePtr image_;
};

// What the engine code calls; forwards to the statics above.
void on_inpaint_progress_step(unsigned long long units);
void throw_if_inpaint_cancelled();
