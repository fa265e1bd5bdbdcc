#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// A width x height raster of T in one contiguous block, rows from the top, with a table of
// row starts so that access[y][x] is the pixel at (x, y). Movable, not copyable.
template <class T>
class image
{
public:
    // Zero-filled when `init` is true; otherwise the pixels are left uninitialised.
    image(int width, int height, bool init = true)
        : width_(width), height_(height),
          pixels_(init ? new T[static_cast<std::size_t>(width) * height]()
                       : new T[static_cast<std::size_t>(width) * height]),
          rows_(static_cast<std::size_t>(height))
    {
        for (int y = 0; y < height; ++y)
            rows_[y] = pixels_.get() + static_cast<std::size_t>(y) * width;
        access = rows_.data();
        data = pixels_.get();
    }

    image(image&&) noexcept = default;
    image& operator=(image&&) noexcept = default;

    void init(const T& value)
    {
        std::fill(data, data + static_cast<std::size_t>(width_) * height_, value);
    }

    int width() const { return width_; }
    int height() const { return height_; }

    T* data = nullptr;
    T** access = nullptr;

private:
    int width_;
    int height_;
    std::unique_ptr<T[]> pixels_;
    std::vector<T*> rows_;
};
