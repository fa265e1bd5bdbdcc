#pragma once

// Receives the progress of an erase run by ImageProcessor.
class ImageProcessorDelegate
{
public:
    virtual ~ImageProcessorDelegate() = default;

    // Main thread. `percent` is the part done, 0 to 100, in the order the engine reported it;
    // values may still arrive after the erase call has returned.
    virtual void updateProgress(double percent) = 0;
};
