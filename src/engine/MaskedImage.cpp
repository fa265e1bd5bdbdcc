/*
 * Holds the pixel storage and derives the gradient bytes from colour. The constructors allocate
 * one flat array that its image alone owns; copying duplicates the records, moving hands the array
 * over. setGradients splits the rows among workers, setGradientsOfRow picks the neighbours of each
 * pixel and pixel_t::set_gradients turns them into bytes. Mask codes decide which neighbours
 * count, so they must be in place before the gradients are computed.
 */
#include "engine/MaskedImage.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

int MaskedImage::instances = 0;

namespace {

float luma(const MaskedImage::pixel_t& p)
{
    return 0.299f * p.red + 0.587f * p.green + 0.114f * p.blue;
}

// Drops the sign and scales: a difference of 3.5 gives 56, and 16 or more gives 255. The limit is
// tested before the cast because converting a float beyond the byte range is undefined.
uint8_t gradientByte(float difference)
{
    const float value = std::fabs(difference) * 16.0f;
    return value >= 255.0f ? 255 : static_cast<uint8_t>(value);
}

} // namespace

void MaskedImage::pixel_t::set_gradients(const pixel_t* const neighbours[8])
{
    grad_x = gradientByte(luma(*neighbours[4]) - luma(*neighbours[0]));
    grad_y = gradientByte(luma(*neighbours[6]) - luma(*neighbours[2]));
}

MaskedImage::MaskedImage(int width, int height)
    : width_(width)
    , height_(height)
    , pixels_(new pixel_t[static_cast<std::size_t>(width) * height]())
{
    ++instances;
}

// The array is allocated uninitialised because memcpy overwrites every record.
MaskedImage::MaskedImage(const MaskedImage& other)
    : width_(other.width_)
    , height_(other.height_)
    , pixels_(new pixel_t[static_cast<std::size_t>(other.width_) * other.height_])
{
    std::memcpy(pixels_.get(), other.pixels_.get(),
                static_cast<std::size_t>(width_) * height_ * sizeof(pixel_t));
    ++instances;
}

// The emptied source is still destroyed later and decrements the count then, so the new object
// needs its own increment.
MaskedImage::MaskedImage(MaskedImage&& other) noexcept
    : width_(other.width_), height_(other.height_), pixels_(std::move(other.pixels_))
{
    other.width_ = 0;
    other.height_ = 0;
    ++instances;
}

MaskedImage::~MaskedImage()
{
    --instances;
}

void MaskedImage::commit_changes()
{
}

MaskedImagePtr MaskedImage::copy() const
{
    return MaskedImagePtr(new MaskedImage(*this));
}

// Clipping the square keeps all reads inside the image: x = 0 with radius 2 scans columns 0 to 2.
// A square wholly outside gives an empty loop and false.
bool MaskedImage::containsMasked(int x, int y, int radius, int code) const
{
    const int x0 = std::max(x - radius, 0);
    const int x1 = std::min(x + radius, width_ - 1);
    const int y0 = std::max(y - radius, 0);
    const int y1 = std::min(y + radius, height_ - 1);
    for (int yy = y0; yy <= y1; ++yy) {
        const pixel_t* line = row(yy);
        for (int xx = x0; xx <= x1; ++xx) {
            if (line[xx].mask == code)
                return true;
        }
    }
    return false;
}

void MaskedImage::setGradients()
{
    tbb::parallel_for(tbb::blocked_range<int>(0, height_, 16), [this](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
            setGradientsOfRow(y);
    });
}

// Workers may read the rows next to their own because this writes gradient bytes, while neighbours
// are read for colour and mask.
void MaskedImage::setGradientsOfRow(int y)
{
    const int up = std::max(y - 1, 0);
    const int down = std::min(y + 1, height_ - 1);
    for (int x = 0; x < width_; ++x) {
        pixel_t& p = at(x, y);
        // Nothing is known about a pixel to fill; what it holds must not matter.
        if (p.mask == MASKED) {
            p.grad_x = 0;
            p.grad_y = 0;
            continue;
        }
        const int left = std::max(x - 1, 0);
        const int right = std::min(x + 1, width_ - 1);
        // A neighbour to fill counts as the pixel itself, as one beyond the border does: the
        // difference becomes one-sided, so the hole's edge carries no edge of the object.
        const auto known = [&p](const pixel_t& n) { return n.mask == MASKED ? &p : &n; };
        // The order must match set_gradients, which takes left and right from indices 0 and 4, up
        // and down from 2 and 6.
        const pixel_t* const neighbours[8] = {
            known(at(left, y)),  known(at(left, up)),    known(at(x, up)),   known(at(right, up)),
            known(at(right, y)), known(at(right, down)), known(at(x, down)), known(at(left, down)),
        };
        p.set_gradients(neighbours);
    }
}

void MaskedImage::save(const char*, int, int) const
{
}
