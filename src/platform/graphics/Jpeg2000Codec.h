#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageLimits.h"

#include <QByteArray>
#include <memory>
#include <string>

// JPEG 2000 files (the JP2 container and bare codestreams) through OpenJPEG, in memory.
//
// Decoding gives 8-bit samples for precisions up to 8 and 16-bit (host byte order) above,
// grey expanded to RGB, sYCC and CMYK converted to RGB, subsampled components spread over
// the full grid, an opacity component as straight alpha, and the embedded ICC profile as the
// colour-space tag. The codestream's own size fields are checked against the limits before
// the library reads further; a truncated codestream is an error, never a partly grey image.
// A thumbnail may decode at a reduced resolution level.
//
// Encoding writes a JP2 file at the "Depth" property (8 or 16; the bitmap's own depth when
// absent, float as 16) with straight alpha when the bitmap has alpha and its ICC profile.
// "kCGImageDestinationLossyCompressionQuality" 1.0 is lossless (reversible wavelet); below it
// the irreversible wavelet at a compression ratio that grows as the quality falls
// (default 0.85).
class Jpeg2000Codec
{
public:
    static bool sniff(const QByteArray& data);
    static bool readProperties(const QByteArray& data, Dictionary& properties, std::string* error);
    // With a target (see DecodeTarget) the decoder skips the resolution levels it does not
    // need and scales the rest down to the target, band by band.
    static std::shared_ptr<const Bitmap> decode(const QByteArray& data, const ImageLimits& limits, std::string* error,
                                                const DecodeTarget& target = {});
    static bool encode(const std::shared_ptr<const Bitmap>& bitmap, const Dictionary& properties, QByteArray& out,
                       std::string* error);
};
