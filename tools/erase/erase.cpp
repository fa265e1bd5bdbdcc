// Erases the white part of a mask from a PNG photo and writes the result as PNG.
//
//   kelvane-erase PHOTO.png MASK.png OUT.png [METHOD 0-2] [QUALITY 0-1]
//
// Known pixels get alpha 255 and masked ones (mask grey > 127) alpha 0, as the
// engine expects. Progress goes to standard error; the engine's own diagnostic
// lines to standard output.

#include "engine/inpaint_image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Image
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;
};

// Reads any PNG converted to the given format (PNG_FORMAT_RGB or PNG_FORMAT_GRAY).
bool readPng(const char* path, unsigned format, Image& image, std::string& error)
{
    png_image info{};
    info.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&info, path)) {
        error = info.message;
        return false;
    }
    info.format = format;
    image.width = static_cast<int>(info.width);
    image.height = static_cast<int>(info.height);
    image.bytes.resize(PNG_IMAGE_SIZE(info));
    if (!png_image_finish_read(&info, nullptr, image.bytes.data(), 0, nullptr)) {
        error = info.message;
        png_image_free(&info);
        return false;
    }
    return true;
}

bool writePng(const char* path, const Image& image, std::string& error)
{
    png_image info{};
    info.version = PNG_IMAGE_VERSION;
    info.width = static_cast<png_uint_32>(image.width);
    info.height = static_cast<png_uint_32>(image.height);
    info.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&info, path, 0, image.bytes.data(), 0, nullptr)) {
        error = info.message;
        return false;
    }
    return true;
}

// The engine reports about every 0.1 %; show whole percents only.
void printProgress(double percent, void* user)
{
    double& shown = *static_cast<double*>(user);
    if (percent <= shown)
        return;
    shown = percent;
    fprintf(stderr, "\rerasing: %3.0f%%%s", percent, percent >= 100.0 ? "\n" : "");
}

int fail(const std::string& message)
{
    fprintf(stderr, "kelvane-erase: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 6)
        return fail("usage: kelvane-erase PHOTO.png MASK.png OUT.png [METHOD 0-2] [QUALITY 0-1]");
    const int method = argc > 4 ? std::atoi(argv[4]) : 0;
    const float quality = argc > 5 ? std::strtof(argv[5], nullptr) : 0.5f;
    if (method < 0 || method > 2)
        return fail("the method is 0, 1 or 2");
    if (!std::isfinite(quality) || quality < 0.0f || quality > 1.0f)
        return fail("the quality lies between 0 and 1");

    Image photo;
    Image mask;
    std::string error;
    if (!readPng(argv[1], PNG_FORMAT_RGB, photo, error))
        return fail(std::string(argv[1]) + ": " + error);
    if (!readPng(argv[2], PNG_FORMAT_GRAY, mask, error))
        return fail(std::string(argv[2]) + ": " + error);
    if (mask.width != photo.width || mask.height != photo.height)
        return fail("the mask must have the photo's size");

    const std::size_t pixels = static_cast<std::size_t>(photo.width) * photo.height;
    std::vector<float> src(pixels * 4);
    std::vector<float> dst(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c)
            src[i * 4 + c] = photo.bytes[i * 3 + c];
        src[i * 4 + 3] = mask.bytes[i] > 127 ? 0.0f : 255.0f;
    }

    double shownPercent = -1.0;
    const int status = inpaint_image(src.data(), dst.data(), photo.width, photo.height, method, 1, quality,
                                     nullptr, printProgress, &shownPercent);
    fflush(stdout);
    if (status == 2)
        return fail("the selection cannot be filled (too large, or nothing to copy from)");
    if (status != 0)
        return fail("erase stopped");
    // Nothing selected leaves the output unwritten: the photo stands as it is.
    const bool anythingSelected = std::any_of(mask.bytes.begin(), mask.bytes.end(), [](unsigned char v) { return v > 127; });
    const std::vector<float>& result = anythingSelected ? dst : src;

    Image out;
    out.width = photo.width;
    out.height = photo.height;
    out.bytes.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c)
            out.bytes[i * 3 + c] = static_cast<unsigned char>(std::lround(result[i * 4 + c]));
    }
    if (!writePng(argv[3], out, error))
        return fail(std::string(argv[3]) + ": " + error);
    printf("Erased photo written to %s\n", argv[3]);
    return 0;
}
