/*
 * Segments a picture once and then answers questions about points and labels from the stored
 * result. The constructor takes the pixels through labelling to a colour preview and a grey label
 * image. makeCIImageForPoint looks up the labels at a point, draws one mask for each from the grey
 * image and merges them. If the constructor stops early, labels_ stays unset, which the queries
 * test before giving their empty answers.
 */
#include "filters/SmartSelectionProcessor.h"

#include "filters/CICustomFilter.h"
#include "filters/CICustomFilterTwoImages.h"
#include "filters/CustomFilterChain.h"
#include "platform/coreimage/ImageAccumulator.h"

#include <cstdio>

SmartSelectionProcessor::SmartSelectionProcessor(const std::shared_ptr<AppImage>& image)
{
    int width = 0, height = 0;
    std::vector<unsigned char> pixels = image ? mallocPixelsFromImagePWPH(*image, width, height)
                                              : std::vector<unsigned char>{};
    if (pixels.empty())
        return;
    width_ = width;
    height_ = height;
    // Segmenting overwrites the pixels with the colour preview.
    labels_.emplace(pixels.data(), width_, height_);
    // Taken after the labels are made so that it shows the preview; it copies the bytes, which are
    // freed when the constructor ends.
    segImage_ = imageWithPixelsWidthHeight(pixels.data(), width_, height_);

    const float segments = float(labels_->numSegs());
    std::vector<float> grey;
    grey.reserve(labels_->indices().size() * 4);
    for (int label : labels_->indices()) {
        // Neighbouring labels lie 1 / segments apart: with 4 segments, label 3 becomes 0.75.
        // makeCIImageForSegmentIndex divides the same way, so the two must change together.
        const float v = float(label) / segments;
        grey.insert(grey.end(), {v, v, v, 1.0f});
    }
    // A row holds four 4-byte floats per pixel, hence 16 bytes. No colour space is given because
    // the values are labels, not colours.
    ciImageMask_ = ci::Image::imageWithBitmapDataBytesPerRowSizeFormatColorSpace(
        grey.data(), std::size_t(width_) * 16, Size{double(width_), double(height_)}, ci::kCIFormatRGBAf, std::nullopt);
}

const std::vector<int>& SmartSelectionProcessor::indicesDst() const
{
    // The method returns a reference, so the empty answer has to outlive the call.
    static const std::vector<int> none;
    return labels_ ? labels_->indices() : none;
}

int SmartSelectionProcessor::getSegmentIndexForPoint(Point point) const
{
    return labels_ ? labels_->getSegmentIndexForPoint(point.x, point.y) : -1;
}

std::vector<int> SmartSelectionProcessor::getSegmentIndicesForPoint(Point point) const
{
    if (!labels_)
        return {};
    const std::vector<int> indices = labels_->getSegmentIndicesForPoint(point.x, point.y);
    std::printf("idxRoot: %d\n", getSegmentIndexForPoint(point));
    std::printf("indices (%d):", int(indices.size()));
    for (int index : indices)
        std::printf(" %d", index);
    std::printf("\n");
    return indices;
}

ci::Image SmartSelectionProcessor::makeCIImageForSegmentIndex(int index) const
{
    if (!labels_)
        return {};
    // Held as a double so that index / segments below is not an integer division.
    const double segments = labels_->numSegs();
    // The second parameter is less than half the gap between labels. With 10 segments, label 3
    // sits at 0.3 with 0.045 around it, well short of label 4 at 0.4.
    return CustomFilterChain::outputOfFilter(CICustomFilter::filterWithName("SmartSelection"),
                                             {{"inputImage", ciImageMask_.toValue()},
                                              {"inputParam1", index / segments},
                                              {"inputParam2", 0.45 / segments}});
}

ci::Image SmartSelectionProcessor::makeCIImageForPoint(Point point) const
{
    if (!labels_)
        return {};
    ci::ImageAccumulator accumulator(ciImageMask_.extent(), ci::kCIFormatRGBAf);
    bool holdsImage = false;
    for (int index : getSegmentIndicesForPoint(point)) {
        const ci::Image segment = makeCIImageForSegmentIndex(index);
        // The first mask goes in as it is, since the accumulator holds no mask to merge with yet.
        // Later ones are merged by the larger value, so the result is the union of the segments.
        if (holdsImage) {
            accumulator.setImage(CustomFilterChain::outputOfFilter(
                CICustomFilterTwoImages::filterWithName("ComposeTwoMasks"),
                {{"inputImage", accumulator.image().toValue()}, {"inputImageSecond", segment.toValue()}}));
        } else {
            accumulator.setImage(segment);
            holdsImage = true;
        }
    }
    return accumulator.image();
}

std::vector<unsigned char> SmartSelectionProcessor::mallocPixelsFromImagePWPH(const AppImage& image, int& width,
                                                                              int& height)
{
    const std::shared_ptr<const Bitmap> bitmap = image.bitmap();
    // Failures return before width and height are written, so callers must test the pixels and not
    // the size.
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0)
        return {};
    const PixelFormat& format = bitmap->format();
    if (format.component != ComponentType::UInt8 && format.component != ComponentType::UInt16) {
        std::printf("Image format is not supported!\n");
        return {};
    }
    width = bitmap->width();
    height = bitmap->height();
    const int components = format.componentsPerPixel();
    const int red = format.redIndex();
    std::vector<unsigned char> pixels(std::size_t(width) * height * 4);
    unsigned char* out = pixels.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bitmap->row(y);
        for (int x = 0; x < width; ++x, out += 4) {
            for (int c = 0; c < 3; ++c) {
                // Green and blue are taken from the two samples after red. With four components
                // and red at index 1, pixel 2 reads samples 9, 10 and 11.
                const int sample = x * components + red + c;
                if (format.component == ComponentType::UInt8) {
                    out[c] = row[sample];
                } else {
                    const std::uint8_t* p = row + sample * 2;
                    const unsigned value = format.byteOrder16 == ByteOrder16::Little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1];
                    // 65535 / 257 is 255, so the full 16-bit range maps onto a byte; fractions are
                    // dropped, and 32768 becomes 127.
                    out[c] = static_cast<unsigned char>(value / 257);
                }
            }
            out[3] = 255;
        }
    }
    return pixels;
}

std::shared_ptr<AppImage> SmartSelectionProcessor::imageWithPixelsWidthHeight(const unsigned char* pixels, int width,
                                                                              int height)
{
    auto bitmap = Bitmap::makeCopy(width, height, PixelFormat{ComponentType::UInt8, AlphaLayout::Last}, pixels,
                                   std::size_t(width) * 4);
    return bitmap ? AppImage::withBitmap(std::move(bitmap)) : nullptr;
}
