#pragma once

#include <loki/SmartPtr.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class MaskedImage;

// Reference-counted; the count is not atomic, so create, copy and release these
// only on the thread that runs the erase. Parallel bodies get raw pointers.
using MaskedImagePtr = Loki::SmartPtr<MaskedImage>;

// The fill engines' work image: a row-major rectangle of compact pixel records.
// Not locked: parallel passes write disjoint rows and read other images.
class MaskedImage
{
public:
    // Mask codes.
    static constexpr int CLEAR = 0;     // known pixel, usable as a source
    static constexpr int MASKED = 1;    // to be filled
    static constexpr int FORBIDDEN = 2; // neither filled nor used as a source
    static constexpr int PROCESSED = 3; // filled by the island filler; not a source

    // Colour as three floats (0 to 255), then four bytes: 16 bytes, no padding,
    // so that hot loops walk one flat array.
    struct pixel_t
    {
        float red;
        float green;
        float blue;
        uint8_t grad_x;       // |luma(right) - luma(left)| * 16, saturated at 255 (setGradients)
        uint8_t grad_y;       // |luma(down) - luma(up)| * 16, saturated at 255 (setGradients)
        uint8_t mask;         // one of the mask codes
        uint8_t holds_masked; // 1 when the patch around this pixel holds a MASKED pixel

        // Sets both gradient bytes from the eight neighbours, given in order about
        // the pixel from the left one: left, upper left, up, upper right, right,
        // lower right, down, lower left. Only left, up, right and down are read.
        void set_gradients(const pixel_t* const neighbours[8]);
    };

    // Live objects of this class and its derived class; a run ends with 0.
    static int instances;

    // All pixel bytes zero: black, CLEAR, gradients 0, flag 0.
    MaskedImage(int width, int height);
    MaskedImage(const MaskedImage& other);
    // Takes over the other's pixels without copying them; the other is left empty (0 x 0).
    MaskedImage(MaskedImage&& other) noexcept;
    MaskedImage& operator=(const MaskedImage&) = delete;
    virtual ~MaskedImage();

    // Called once the mask codes are final for a pass; nothing to do here.
    virtual void commit_changes();

    MaskedImagePtr copy() const;

    int width() const { return width_; }
    int height() const { return height_; }
    pixel_t* data() { return pixels_.get(); }
    const pixel_t* data() const { return pixels_.get(); }
    pixel_t* row(int y) { return pixels_.get() + static_cast<std::size_t>(y) * width_; }
    const pixel_t* row(int y) const { return pixels_.get() + static_cast<std::size_t>(y) * width_; }
    pixel_t& at(int x, int y) { return row(y)[x]; }
    const pixel_t& at(int x, int y) const { return row(y)[x]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Whether any in-image pixel of the square of half-size radius around (x, y)
    // has the given mask code.
    bool containsMasked(int x, int y, int radius, int code) const;

    // Gradient bytes of every pixel from the colours of known neighbours: beyond the
    // border and in the hole (MASKED) the pixel stands for its missing neighbour, and a
    // MASKED pixel gets 0. Reads colours and codes only, so it runs in place, rows in parallel.
    void setGradients();
    // The same for one row.
    void setGradientsOfRow(int y);

    // Kept for interface compatibility; writes nothing.
    void save(const char* fileName, int a, int b) const;

    // Resampling into a new image of type T (instantiated for MaskedImageExt).
    // Nearest-neighbour enlargement; checks the cancel byte after each row.
    template <class T>
    Loki::SmartPtr<T> upscale(int width, int height) const;
    // Box filter over CLEAR pixels only, rows in parallel; the box is widened by
    // `widening` destination pixels on each side. Empty when no CLEAR pixel survives.
    template <class T>
    Loki::SmartPtr<T> downsample(int width, int height, float widening) const;
    // Destination rows firstRow to endRow - 1 of a downsampling; whether any of
    // them became CLEAR. Reads only this image, writes only those rows.
    template <class T>
    bool downsampleBand(T& destination, int firstRow, int endRow, float widening) const;

    struct tbb_downsample_t;

protected:
    int width_;
    int height_;
    std::unique_ptr<pixel_t[]> pixels_;
};

static_assert(sizeof(MaskedImage::pixel_t) == 16, "pixel records must stay compact");
