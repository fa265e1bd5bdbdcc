// Writes seed files for the ImageSource fuzz target: small files of every type read by a
// decoder of our own or through LibRaw, OpenJPEG and OpenEXR, and the hostile files of the
// loader tests (tests/support/HostileFiles.h).
//   build-fuzz/tests/fuzz/imagesource_corpus corpus/
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "support/FormatFixtures.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace fixtures;

namespace {

// Returns a bitmap whose bytes follow a fixed formula, so every run writes the same seeds.
std::shared_ptr<const Bitmap> gradient(int w, int h, const PixelFormat& format)
{
    // Casting `w` first makes the whole product `std::size_t`. Rows are tight, with no padding
    // between them.
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * format.bytesPerPixel());
    // Bytes are filled rather than components, so 16-bit formats get two unrelated bytes per
    // value. The `i / 97` term keeps the pattern from repeating every 256 bytes: byte 97 is 679 +
    // 1 = 680, stored as 168.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i * 7 + i / 97);
    return Bitmap::make(w, h, format, std::move(pixels));
}

QByteArray jp2(const std::shared_ptr<const Bitmap>& bitmap, const Dictionary& properties)
{
    return encoded(bitmap, kImageTypeJPEG2000, properties);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Makes missing parent folders too, and a folder that is already there is no error.
    QDir().mkpath(folder.path());
    int written = 0;
    // `WriteOnly` empties an existing file, so a second run replaces seeds of the same name. Only
    // a file written in full is counted; a failure shows up in the printed total and nowhere else.
    auto save = [&](const char* name, const QByteArray& bytes) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            ++written;
    };

    DngSpec dng;
    dng.width = 32;
    dng.height = 24;
    save("raw.dng", makeDng(dng));
    // The same spec goes on: the second file keeps the 32 by 24 size and adds an orientation and a
    // preview.
    dng.orientation = 6;
    dng.withPreview = true;
    save("raw-preview.dng", makeDng(dng));

    const Dictionary lossless{{std::string(kImageDestinationLossyCompressionQuality), 1.0}};
    save("rgb8.jp2", jp2(gradient(24, 16, {ComponentType::UInt8, AlphaLayout::None}), lossless));
    save("rgba16.jp2", jp2(gradient(17, 9, {ComponentType::UInt16, AlphaLayout::Last}), lossless));
    save("lossy.jp2", jp2(gradient(40, 30, {ComponentType::UInt8, AlphaLayout::None}), {}));
    const QByteArray stream = jp2(gradient(20, 20, {ComponentType::UInt8, AlphaLayout::None}), {});
    // A raw codestream opens with the SOC and SIZ markers, FF 4F FF 51. Cutting there drops the
    // JP2 boxes that stand before it.
    save("codestream.j2k", stream.mid(stream.indexOf("\xFF\x4F\xFF\x51")));

    // The third component is 2.0, above the usual 0 to 1 range, so the float path meets values
    // that 8-bit images cannot hold.
    auto shade = [](int x, int y, float p[4]) {
        p[0] = float(x) / 16.0f;
        p[1] = float(y) / 8.0f;
        p[2] = 2.0f;
        p[3] = 0.5f;
    };
    save("half-zip.exr", makeExr(16, 8, true, true, shade));
    save("float-none.exr", makeExr(16, 8, false, false, shade, Imf::NO_COMPRESSION));
    save("half-piz.exr", makeExr(16, 8, true, true, shade, Imf::PIZ_COMPRESSION));
    save("half-rle.exr", makeExr(16, 8, true, false, shade, Imf::RLE_COMPRESSION));

    PsdSpec psd;
    // Wraps at 256: x 19, y 9 gives 247 + 63 = 310, stored as 54. The 16-bit planes get these same
    // small values.
    auto ramp = [](int x, int y) { return std::uint32_t((x * 13 + y * 7) & 0xFF); };
    psd.planes = {plane(20, 10, 8, ramp), plane(20, 10, 8, ramp), plane(20, 10, 8, ramp)};
    save("rgb8-rle.psd", makePsd(psd));
    psd.mergedAlpha = true;
    psd.planes.push_back(plane(20, 10, 8, ramp));
    save("rgba8-rle.psd", makePsd(psd));
    // `psd` still holds the settings of the file before, so the alpha flag has to be cleared and
    // the four 8-bit planes replaced by three 16-bit ones.
    psd.runLength = false;
    psd.depth = 16;
    psd.mergedAlpha = false;
    psd.planes = {plane(20, 10, 16, ramp), plane(20, 10, 16, ramp), plane(20, 10, 16, ramp)};
    save("rgb16-raw.psd", makePsd(psd));
    PsdSpec indexed;
    indexed.mode = 2;
    // 768 bytes are 256 entries of three. The ramp gives index 1, the transparent one, at x 16, y
    // 7: 208 + 49 = 257, which wraps to 1.
    indexed.palette = QByteArray(768, '\x40');
    indexed.transparentIndex = 1;
    indexed.planes = {plane(20, 10, 8, ramp)};
    save("indexed.psd", makePsd(indexed));
    PsdSpec cmyk;
    cmyk.mode = 4;
    cmyk.version = 2;
    cmyk.planes = {plane(20, 10, 8, ramp), plane(20, 10, 8, ramp), plane(20, 10, 8, ramp), plane(20, 10, 8, ramp)};
    save("cmyk.psb", makePsd(cmyk));

    const std::uint8_t palette[12] = {0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255};
    // Each frame needs one index per pixel, 8 × 6 = 48; the twelve palette bytes make four
    // colours, so indexes run from 0 to 3.
    save("two-frames.gif", makeGif(8, 6, {std::vector<std::uint8_t>(48, 1), std::vector<std::uint8_t>(48, 2)}, palette));

    const auto picture = hostile::rgb(24, 16, false);
    save("plain.png", hostile::encoded(picture, kImageTypePNG));
    save("plain.jpg", hostile::encoded(picture, kImageTypeJPEG));
    // The first entry spells out `std::pair` so that the list's type can be deduced; the others
    // convert to it.
    for (const auto& [name, compression] : {std::pair{"plain.tiff", 1}, {"lzw.tiff", 5}, {"deflate.tiff", 8},
                                             {"packbits.tiff", 32773}})
        save(name, hostile::encoded(picture, kImageTypeTIFF,
                                    Dictionary{{"{TIFF}", Dictionary{{"Compression", compression}}}}));
    save("exif-thumbnail.jpg", hostile::withExifThumbnail(hostile::encoded(hostile::rgb(64, 48, true), kImageTypeJPEG),
                                                          hostile::encoded(picture, kImageTypeJPEG)));
    save("grey.png", hostile::sparseGreyPng(40, 20));
    save("tiled.tiff", hostile::tiledTiff(16, 16, 1, 1));
    save("palette-tiled.tiff", hostile::tiledTiff(16, 16, 1, 3));
    int index = 0;
    save("black-deflated.exr", hostile::exrBlackZip(64, 40));
    save("empty-packets-tiled.j2k", [] {
        hostile::J2kSpec spec;
        spec.tileWidth = spec.tileHeight = 64;
        return hostile::j2kCodestream(spec);
    }());
    save("lossless-jpeg.dng", hostile::losslessDng(16, 16, hostile::losslessJpegHead(16, 16) + QByteArray(64, '\x55')));
    for (const auto& table :
         {hostile::pngCases(), hostile::tiffCases(), hostile::jpegCases(), hostile::qtReadCases(),
          hostile::thumbnailCases(), hostile::exrCases(), hostile::jpeg2000Cases(), hostile::rawCases()}) {
        for (const hostile::Case& c : table) {
            // Inputs are read up to 64 KB; larger hostile files add nothing.
            const QByteArray bytes = c.file();
            // The number goes up only for a file that is kept, so names have no gaps. Adding a
            // case to an early table renames the seeds of all later ones.
            if (bytes.size() <= 65536)
                save(QString("hostile-%1").arg(index++).toLatin1().constData(), bytes);
        }
    }

    std::printf("%d seed files in %s\n", written, argv[1]);
    return 0;
}
