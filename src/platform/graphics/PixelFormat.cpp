/*
 * Words a pixel layout for use in messages, such as "16-bit big-endian, alpha last".
 */
#include "platform/graphics/PixelFormat.h"

std::string PixelFormat::description() const
{
    // Indexed by the numeric value of AlphaLayout, so the order must match that enum.
    static const char* const alphaNames[] = {"none", "skip first", "skip last", "premultiplied first",
                                             "premultiplied last", "first", "last"};
    std::string text = std::to_string(bitsPerComponent()) + "-bit";
    if (component == ComponentType::Float32)
        text += " float";
    if (component == ComponentType::UInt16)
        text += byteOrder16 == ByteOrder16::Little ? " little-endian" : " big-endian";
    text += ", alpha ";
    text += alphaNames[static_cast<int>(alpha)];
    return text;
}
