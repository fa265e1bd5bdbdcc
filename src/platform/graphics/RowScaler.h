#pragma once

#include "platform/graphics/RowBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

// Scales an image down by area averaging while a decoder hands over its rows, top to bottom, so
// that an image larger than needed is never held whole: only two rows of sums are kept. Each
// output pixel is the average of the input area it covers, straight alpha weighting its
// colour. The rows go into a RowBuffer of the output size and the input's pixel format, which
// counts them as they are completed.
class RowScaler
{
public:
    // width x height input pixels into `out` (allocated at the output size, no larger than the
    // input); false with "Out of memory ..." in *error when the sums cannot be had.
    bool start(int width, int height, RowBuffer& out, std::string* error);

    // The next input row, in out's pixel format.
    void addRow(const std::uint8_t* row);
    int rowsAdded() const { return rowsAdded_; }

    // The output size that covers at least `atLeast` of an image of `size` in each direction,
    // keeping its shape; the image's own size when it asks for no fewer pixels.
    static void outputSize(int width, int height, double atLeastWidth, double atLeastHeight, int& outWidth,
                           int& outHeight);

private:
    void emitRow();

    RowBuffer* out_ = nullptr;
    int width_ = 0, height_ = 0, outWidth_ = 0, outHeight_ = 0;
    double scaleY_ = 1;
    int alpha_ = -1; // component index of straight or premultiplied alpha
    bool straight_ = false; // straight alpha: colour is weighted by it
    int rowsAdded_ = 0;
    int nextOutput_ = 0; // output row the current sums belong to
    // For each input column: the output column it starts in and its share there (the rest
    // goes to the next column).
    std::vector<int> column_;
    std::vector<float> share_;
    std::vector<float> across_, current_, following_;
};
