#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

// Pixel memory that is taken but not cleared. A large block comes straight from the
// system's zero pages, so a page costs memory only once a row is written into it: a
// decoder that fails at row 10 of a declared gigapixel has spent ten rows, not the image.
//
// Move-only; Bitmap::makeWithBuffer adopts it without a copy.
class PixelBuffer
{
public:
    PixelBuffer() = default;

    // `bytes` of uncleared memory; an empty buffer with "Out of memory for <what>" in
    // *error when it cannot be had. Zero bytes is an empty buffer without an error.
    static PixelBuffer allocate(std::size_t bytes, std::string* error = nullptr, std::string_view what = "the image");

    std::uint8_t* data() { return memory_.get(); }
    const std::uint8_t* data() const { return memory_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return !memory_; }
    explicit operator bool() const { return bool(memory_); }

    // Hands the memory to shared ownership (freed with the last owner).
    std::shared_ptr<const std::uint8_t> share() &&;

private:
    struct Free
    {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> memory_;
    std::size_t size_ = 0;
};

// Runs `fill` (which sizes and fills containers) and turns running out of memory into
// false with "Out of memory for <what>" in *error. For the vectors and strings a decoder
// or encoder sizes from what a file says; pixel rows should use PixelBuffer instead.
template <typename Fill>
bool withMemory(Fill&& fill, std::string* error, std::string_view what)
{
    try {
        fill();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (error)
        *error = "Out of memory for " + std::string(what);
    return false;
}
