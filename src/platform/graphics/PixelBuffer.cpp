#include "platform/graphics/PixelBuffer.h"

#include <new>

PixelBuffer PixelBuffer::allocate(std::size_t bytes, std::string* error, std::string_view what)
{
    PixelBuffer buffer;
    if (bytes == 0)
        return buffer;
    // malloc hands large blocks over as fresh mappings: nothing is written until a row is.
    buffer.memory_.reset(static_cast<std::uint8_t*>(std::malloc(bytes)));
    if (!buffer.memory_) {
        if (error)
            *error = "Out of memory for " + std::string(what);
        return buffer;
    }
    buffer.size_ = bytes;
    return buffer;
}

std::shared_ptr<const std::uint8_t> PixelBuffer::share() &&
{
    size_ = 0;
    // The control block is small; if even that fails the memory is freed by the deleter.
    return std::shared_ptr<const std::uint8_t>(memory_.release(), Free{});
}
