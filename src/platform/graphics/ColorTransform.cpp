/*
 * Converts pixels between colour spaces with LittleCMS, for bitmaps, QImages and raw Lab or CMYK
 * samples. Conversions within one pixel format go through ColorTransformMaker::find, which looks
 * in a mutex-guarded cache, opens both profiles as RGB and keeps the result, be it a transform or
 * a failure. A transform with a null handle is the identity; otherwise apply picks the matrix
 * shaper, the premultiplied path or LittleCMS itself. Premultiplied integer pixels are described
 * to LittleCMS as straight colour, so the alpha has to be divided out before its call and
 * multiplied in after it.
 */
#include "platform/graphics/ColorTransform.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/MatrixShaper8.h"
#include "platform/graphics/PixelBuffer.h"

#include <QImage>

#include <lcms2.h>

#include <bit>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

// A profile larger than this is not a profile a photo carries.
constexpr std::size_t kMaxProfileBytes = std::size_t(64) << 20;
// At this many entries the one inserted first is dropped, however recently it was used. Callers
// that still hold its transform keep it alive through their shared pointer.
constexpr std::size_t kCacheSize = 32;

// Lets a Profile close its LittleCMS handle on every return path. Profiles are needed only while a
// transform is being created, so they may close before the transform is used.
struct ProfileCloser
{
    void operator()(void* profile) const
    {
        if (profile)
            cmsCloseProfile(profile);
    }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

void setError(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
}

// LittleCMS reports through a process-wide handler; our callers report for themselves.
void quietErrors(cmsContext, cmsUInt32Number, const char*) {}

// Has to run before LittleCMS is given a profile that may not parse; the once flag makes repeated
// calls from several threads harmless to the handler.
void installQuietErrors()
{
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(quietErrors); });
}

std::string described(const ColorSpace& space)
{
    return space.name.empty() ? std::string("ICC") : space.name;
}

// The sRGB primaries under a D65 white: a grey profile's tone curve on them gives an RGB
// profile whose neutral colours are exactly the grey profile's.
Profile rgbWithCurve(const cmsToneCurve* curve)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curves[3] = {const_cast<cmsToneCurve*>(curve), const_cast<cmsToneCurve*>(curve),
                               const_cast<cmsToneCurve*>(curve)};
    return Profile(cmsCreateRGBProfile(&white, &primaries, curves));
}

// The profile holds its own copy of the curve, so the curve is freed here whether or not the
// profile could be made.
Profile builtInGray()
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    if (!gamma)
        return nullptr;
    Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    return profile;
}

Profile rgbFromGray(void* gray)
{
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(gray, cmsSigGrayTRCTag));
    cmsToneCurve* fallback = curve ? nullptr : cmsBuildGamma(nullptr, 2.2);
    Profile rgb = rgbWithCurve(curve ? curve : fallback);
    if (fallback)
        cmsFreeToneCurve(fallback);
    return rgb;
}

// The profile that reads or writes a space's RGB pixels.
Profile openRGBProfile(const ColorSpace& space, std::string* error)
{
    // An empty profile counts as none. Every built-in space that is not grey is read as sRGB, so
    // "Generic RGB" and "Device RGB" give the same numbers; sameSpace relies on the same rule.
    if (!space.iccProfile || space.iccProfile->empty()) {
        if (!space.isGray())
            return Profile(cmsCreate_sRGBProfile());
        Profile gray = builtInGray();
        return gray ? rgbFromGray(gray.get()) : nullptr;
    }
    const auto& bytes = *space.iccProfile;
    if (bytes.size() > kMaxProfileBytes) {
        setError(error, "The colour profile \"" + described(space) + "\" is too large");
        return nullptr;
    }
    Profile profile(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    if (!profile) {
        setError(error, "The colour profile \"" + described(space) + "\" cannot be read");
        return nullptr;
    }
    const cmsColorSpaceSignature data = cmsGetColorSpace(profile.get());
    if (data == cmsSigGrayData)
        return rgbFromGray(profile.get());
    if (data != cmsSigRgbData) {
        setError(error, "The colour profile \"" + described(space) + "\" is not for RGB or grey pixels");
        return nullptr;
    }
    return profile;
}

// Packs a pixel format into LittleCMS's bit field. The result also serves as the cache key and as
// the source of the pixel size and alpha position in made, so it keeps the premultiplied bit that
// straightFormat later removes.
cmsUInt32Number lcmsFormat(const PixelFormat& f)
{
    cmsUInt32Number type = COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3);
    switch (f.component) {
    case ComponentType::UInt8: type |= BYTES_SH(1); break;
    case ComponentType::UInt16:
        type |= BYTES_SH(2);
        // The swap bit is relative to the machine: big-endian samples need it on a little-endian
        // processor, and samples in native order do not.
        if ((f.byteOrder16 == ByteOrder16::Big) != (std::endian::native == std::endian::big))
            type |= ENDIAN16_SH(1);
        break;
    case ComponentType::Float32: type |= BYTES_SH(4) | FLOAT_SH(1); break;
    }
    // Floats are converted as stored: premultiplied float pixels are opaque in practice.
    const cmsUInt32Number premultiplied = f.isFloat() ? 0 : PREMUL_SH(1);
    // Skipped bytes are declared as an extra channel just like alpha, so the pixel size comes out
    // right and the padding is not taken for a colour.
    switch (f.alpha) {
    case AlphaLayout::None: break;
    case AlphaLayout::NoneSkipLast:
    case AlphaLayout::Last: type |= EXTRA_SH(1); break;
    case AlphaLayout::NoneSkipFirst:
    case AlphaLayout::First: type |= EXTRA_SH(1) | SWAPFIRST_SH(1); break;
    case AlphaLayout::PremultipliedLast: type |= EXTRA_SH(1) | premultiplied; break;
    case AlphaLayout::PremultipliedFirst: type |= EXTRA_SH(1) | SWAPFIRST_SH(1) | premultiplied; break;
    }
    return type;
}

// QImage's 32-bit formats hold B, G, R, A in memory on little-endian machines.
cmsUInt32Number qImageFormat(QImage::Format format)
{
    // Both swaps together mean B, G, R, A, while SWAPFIRST alone means A, R, G, B, which is how
    // the same 32-bit value lies in memory on a big-endian machine.
    const cmsUInt32Number order = std::endian::native == std::endian::little ? DOSWAP_SH(1) | SWAPFIRST_SH(1)
                                                                             : SWAPFIRST_SH(1);
    const cmsUInt32Number base = COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(1) | EXTRA_SH(1) | order;
    return format == QImage::Format_ARGB32_Premultiplied ? base | PREMUL_SH(1) : base;
}

int lcmsIntent(ColorTransform::Intent intent)
{
    return intent == ColorTransform::Intent::Perceptual ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
}

// Copying alpha matters when input and output are different buffers: without that flag LittleCMS
// leaves the output's extra channel unwritten. applyStraight also reads the alpha back from the
// output.
constexpr cmsUInt32Number kFlags = cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA;
// For opaque pixels converted in place: the alpha byte is left as it is, which spares the
// premultiplied and alpha-copying paths and lets LittleCMS take its 8-bit fast path.
constexpr cmsUInt32Number kInPlaceFlags = cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION;

// Whether the pair maps every 8-bit value of a 9 × 9 × 9 grid onto itself.
bool mapsOntoItself(void* in, void* out, int intent)
{
    // A failed probe only means "not proven identical"; the caller then goes on to create the real
    // transform and reports any error from there.
    cmsHTRANSFORM probe = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, intent,
                                             cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION);
    if (!probe)
        return false;
    std::vector<std::uint8_t> grid, result(9 * 9 * 9 * 3);
    // The steps are 0, 32, 64 and so on up to 224; the ninth would be 8 * 32 = 256 and is clipped
    // to 255, so pure white and the full primaries are tested too.
    for (int r = 0; r < 9; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 9; ++b)
                for (int v : {r, g, b})
                    grid.push_back(std::uint8_t(std::min(255, v * 32)));
    cmsDoTransform(probe, grid.data(), result.data(), 9 * 9 * 9);
    cmsDeleteTransform(probe);
    return grid == result;
}

// Counts the extra channel as well: 16-bit RGB with alpha gives (3 + 1) * 2 = 8 bytes.
std::size_t pixelBytes(cmsUInt32Number format)
{
    return std::size_t(T_CHANNELS(format) + T_EXTRA(format)) * std::size_t(T_BYTES(format));
}

// Both profiles must be non-null. Comparing the pointers first spares a byte comparison when two
// spaces share one profile.
bool sameBytes(const ColorSpace& a, const ColorSpace& b)
{
    return a.iccProfile == b.iccProfile || *a.iccProfile == *b.iccProfile;
}

// LittleCMS's own premultiplied-alpha handling (2.14) gives wrong colours for translucent
// pixels: it converts straight colour, and the alpha is divided out and multiplied in here.
constexpr cmsUInt32Number kPremultipliedMask = PREMUL_SH(1);

// Copies the bytes out because a sample's address need not be aligned for its type. With swapped
// set, a 16-bit 0x1234 is returned as 0x3412; 8-bit samples ignore the flag.
template <class Sample>
Sample loadSample(const std::uint8_t* p, bool swapped)
{
    Sample v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (sizeof(Sample) == 2)
        return swapped ? Sample((v >> 8) | (v << 8)) : v;
    return v;
}

template <class Sample>
void storeSample(std::uint8_t* p, std::uint32_t v, bool swapped)
{
    Sample s = Sample(v);
    if constexpr (sizeof(Sample) == 2)
        s = swapped ? Sample((s >> 8) | (s << 8)) : s;
    std::memcpy(p, &s, sizeof s);
}

// Divides colour by alpha or multiplies it back, in place and rounded to nearest. In 8 bits with
// alpha 128, a stored 64 divides to (64 * 255 + 64) / 128 = 128, and 128 multiplies back to (128 *
// 128 + 127) / 255 = 64. The alpha sample itself is left as it is.
template <class Sample>
void scaleByAlpha(std::uint8_t* pixels, std::size_t count, int samples, int alphaIndex, bool swapped, bool divide)
{
    constexpr std::uint32_t full = sizeof(Sample) == 1 ? 0xFFu : 0xFFFFu;
    const std::size_t stride = std::size_t(samples) * sizeof(Sample);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* px = pixels + i * stride;
        const std::uint32_t a = loadSample<Sample>(px + std::size_t(alphaIndex) * sizeof(Sample), swapped);
        // At full alpha both formulas return the value unchanged, so skipping the pixel saves work
        // without altering the result.
        if (a == full)
            continue;
        for (int c = 0; c < samples; ++c) {
            if (c == alphaIndex)
                continue;
            std::uint8_t* at = px + std::size_t(c) * sizeof(Sample);
            const std::uint64_t v = loadSample<Sample>(at, swapped);
            std::uint64_t scaled = 0;
            // Alpha 0 has no colour to recover and gives 0, which also avoids dividing by zero. A
            // colour greater than its alpha would exceed the range, so it is clipped: 200 at alpha
            // 100 gives 510, stored as 255.
            if (divide)
                scaled = a == 0 ? 0 : std::min<std::uint64_t>(full, (v * full + a / 2) / a);
            else
                scaled = (v * a + full / 2) / full;
            storeSample<Sample>(at, std::uint32_t(scaled), swapped);
        }
    }
}

} // namespace

// Runs the conversion on straight colour when either side is premultiplied. A zero bytesPerSample
// in in_ or out_ marks a side that needs no scaling. It also works with in equal to out, because
// each block is copied to scratch before the same block is overwritten.
void ColorTransform::applyStraight(const void* in, void* out, std::size_t count) const
{
    const auto scale = [](const Premultiplied& p, std::uint8_t* pixels, std::size_t n, bool divide) {
        if (p.bytesPerSample == 1)
            scaleByAlpha<std::uint8_t>(pixels, n, p.samples, p.alpha, false, divide);
        else
            scaleByAlpha<std::uint16_t>(pixels, n, p.samples, p.alpha, p.swapped16, divide);
    };
    // Blocks of 256 pixels keep the scratch buffer on the stack; it has room for four samples of
    // two bytes, 2048 bytes in all.
    constexpr std::size_t kChunk = 256;
    std::uint8_t scratch[kChunk * 4 * 2];
    const auto* from = static_cast<const std::uint8_t*>(in);
    auto* to = static_cast<std::uint8_t*>(out);
    for (std::size_t done = 0; done < count; done += kChunk) {
        const std::size_t n = std::min(kChunk, count - done);
        const std::uint8_t* source = from + done * bytesPerPixel_;
        // The input is const, so the division is done on a copy. Only premultiplied input needs
        // this; other input goes to LittleCMS directly.
        if (in_.bytesPerSample) {
            std::memcpy(scratch, source, n * bytesPerPixel_);
            scale(in_, scratch, n, true);
            source = scratch;
        }
        std::uint8_t* target = to + done * outBytesPerPixel_;
        cmsDoTransform(handle_, source, target, cmsUInt32Number(n));
        if (out_.bytesPerSample)
            scale(out_, target, n, false);
    }
}

// Wraps a LittleCMS transform, which the new object owns and deletes in its destructor. Pass the
// formats as the caller's pixels have them, with the premultiplied bit, not the straight ones
// given to LittleCMS, or the alpha scaling is lost.
std::shared_ptr<ColorTransform> ColorTransform::made(void* handle, std::uint32_t inFormat, std::uint32_t outFormat)
{
    std::shared_ptr<ColorTransform> t(new ColorTransform(handle, pixelBytes(inFormat)));
    t->outBytesPerPixel_ = pixelBytes(outFormat);
    const auto layout = [](cmsUInt32Number f) {
        Premultiplied p;
        // Leaving p at its defaults turns scaling off for this side. Float formats are among
        // these, since their pixels are converted as stored.
        if (!T_PREMUL(f) || T_FLOAT(f) || T_EXTRA(f) != 1)
            return p;
        p.bytesPerSample = int(T_BYTES(f));
        p.samples = int(T_CHANNELS(f) + T_EXTRA(f));
        // Alpha comes first when exactly one of the two swaps is set. B, G, R, A has both, so
        // alpha is at index 3; A, R, G, B has SWAPFIRST alone, so it is at index 0.
        p.alpha = (T_DOSWAP(f) != 0) != (T_SWAPFIRST(f) != 0) ? 0 : p.samples - 1;
        p.swapped16 = T_ENDIAN16(f) != 0;
        return p;
    };
    t->in_ = layout(inFormat);
    t->out_ = layout(outFormat);
    return t;
}

namespace {

// The formats LittleCMS is given: integer pixels with straight colour (see applyStraight).
cmsUInt32Number straightFormat(cmsUInt32Number f)
{
    return T_FLOAT(f) ? f : f & ~kPremultipliedMask;
}

// One remembered request and its outcome. The spaces, formats, intent and flags form the key; a
// null transform records a failure, with its message in error.
struct CacheEntry
{
    ColorSpace from, to;
    cmsUInt32Number inFormat, outFormat;
    int intent;
    cmsUInt32Number flags;
    std::shared_ptr<const ColorTransform> transform;
    std::string error;
};

std::mutex& cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The entries may be touched only while cacheMutex is held.
std::deque<CacheEntry>& cache()
{
    static std::deque<CacheEntry> entries;
    return entries;
}

} // namespace

struct ColorTransformMaker
{
    // Finds or makes the transform of a pair; failures are kept too, so a profile that does
    // not read is not parsed again for every tile.
    static std::shared_ptr<const ColorTransform> find(const ColorSpace& from, const ColorSpace& to,
                                                      cmsUInt32Number inFormat, cmsUInt32Number outFormat,
                                                      ColorTransform::Intent intent, std::string* error,
                                                      cmsUInt32Number flags = kFlags)
    {
        installQuietErrors();
        const int lcms = lcmsIntent(intent);
        // Returns true for a remembered failure too, with found left null and the stored message
        // passed on. The pointer is copied under the lock, so a later eviction cannot destroy the
        // transform being returned.
        const auto cached = [&](std::shared_ptr<const ColorTransform>& found) {
            std::lock_guard lock(cacheMutex());
            for (const CacheEntry& e : cache()) {
                if (e.inFormat == inFormat && e.outFormat == outFormat && e.intent == lcms && e.flags == flags
                    && ColorTransform::sameSpace(e.from, from) && ColorTransform::sameSpace(e.to, to)) {
                    if (!e.transform)
                        setError(error, e.error);
                    found = e.transform;
                    return true;
                }
            }
            return false;
        };
        std::shared_ptr<const ColorTransform> found;
        if (cached(found))
            return found;
        // One transform is made at a time: the tiles of a screen all ask for the same one at once.
        static std::mutex making;
        // Looks again after the wait, because the thread that held this lock may have just made
        // the same transform. The cache mutex is not held while a transform is built, so requests
        // that hit the cache do not wait for it.
        std::lock_guard makingLock(making);
        if (cached(found))
            return found;
        std::string message;
        std::shared_ptr<const ColorTransform> transform;
        // A null handle stands for the identity, which apply turns into a plain copy. Equal spaces
        // with different formats would still need LittleCMS to rearrange the samples.
        if (ColorTransform::sameSpace(from, to) && inFormat == outFormat) {
            transform.reset(new ColorTransform(nullptr, pixelBytes(inFormat)));
        } else if (Profile in = openRGBProfile(from, &message)) {
            if (Profile out = openRGBProfile(to, &message)) {
                // The grid test works in 8 bits, so it can vouch only for 8-bit pixels; 16-bit or
                // float pixels could still differ by less than one 8-bit step.
                const bool eightBit = T_BYTES(inFormat) == 1 && inFormat == outFormat;
                if (eightBit && mapsOntoItself(in.get(), out.get(), lcms)) {
                    transform.reset(new ColorTransform(nullptr, pixelBytes(inFormat)));
                } else if (cmsHTRANSFORM handle = cmsCreateTransform(in.get(), straightFormat(inFormat), out.get(),
                                                                     straightFormat(outFormat), lcms, flags)) {
                    std::shared_ptr<ColorTransform> made = ColorTransform::made(handle, inFormat, outFormat);
                    // The shaper works in place on one layout, hence the equal formats. When make
                    // returns one, apply prefers it to both applyStraight and LittleCMS.
                    if (inFormat == outFormat)
                        made->matrixShaper_ = MatrixShaper8::make(in.get(), out.get(), handle, inFormat);
                    transform = std::move(made);
                } else {
                    message = "Cannot convert colours from \"" + described(from) + "\" to \"" + described(to) + "\"";
                }
            }
        }
        if (!transform)
            setError(error, message);
        std::lock_guard lock(cacheMutex());
        if (cache().size() >= kCacheSize)
            cache().pop_front();
        // Stored on failure as well, with a null transform and the message for later callers.
        // Evicting first keeps the cache at 32 entries or fewer.
        cache().push_back({from, to, inFormat, outFormat, lcms, flags, transform, message});
        return transform;
    }
};

ColorTransform::~ColorTransform()
{
    if (handle_)
        cmsDeleteTransform(handle_);
}

// Names are ignored: two embedded profiles match by their bytes, two built-in spaces by whether
// they are grey. A built-in space and an embedded profile are never the same here, even if they
// describe the same colours; for 8-bit pixels the grid test in find can still detect that.
bool ColorTransform::sameSpace(const ColorSpace& a, const ColorSpace& b)
{
    const bool aProfile = a.iccProfile && !a.iccProfile->empty();
    const bool bProfile = b.iccProfile && !b.iccProfile->empty();
    if (aProfile != bProfile)
        return false;
    if (aProfile)
        return sameBytes(a, b);
    return a.isGray() == b.isGray();
}

std::shared_ptr<const ColorTransform> ColorTransform::between(const ColorSpace& from, const ColorSpace& to,
                                                              const PixelFormat& format, Intent intent,
                                                              std::string* error)
{
    const cmsUInt32Number type = lcmsFormat(format);
    return ColorTransformMaker::find(from, to, type, type, intent, error);
}

// Makes a transform from Lab or CMYK samples to sRGB in the given pixel format. The result is not
// cached, so a caller should keep it for all the rows of a file. The profile is used for CMYK only
// and must be present there; for Lab it is ignored.
std::shared_ptr<const ColorTransform> ColorTransform::fromSamples(Source source, int bytesPerSample, bool alpha,
                                                                  const std::vector<std::uint8_t>* profile,
                                                                  const PixelFormat& out, std::string* error)
{
    installQuietErrors();
    if (bytesPerSample != 1 && bytesPerSample != 2) {
        setError(error, "Unsupported sample size for a colour conversion");
        return nullptr;
    }
    cmsUInt32Number inFormat = BYTES_SH(cmsUInt32Number(bytesPerSample)) | (alpha ? EXTRA_SH(1) : 0);
    Profile in;
    if (source == Source::Lab) {
        // 16-bit Lab is read in the version 2 encoding, where a lightness of 100 is 0xFF00 rather
        // than 0xFFFF.
        inFormat |= COLORSPACE_SH(bytesPerSample == 2 ? PT_LabV2 : PT_Lab) | CHANNELS_SH(3);
        in.reset(cmsCreateLab4Profile(nullptr));
    } else {
        // The flavour bit makes LittleCMS invert each sample on reading, so in 8 bits a stored 255
        // counts as no ink.
        inFormat |= COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | (source == Source::InvertedCMYK ? FLAVOR_SH(1) : 0);
        if (!profile || profile->empty() || profile->size() > kMaxProfileBytes) {
            setError(error, "No usable CMYK profile");
            return nullptr;
        }
        in.reset(cmsOpenProfileFromMem(profile->data(), cmsUInt32Number(profile->size())));
        if (!in) {
            setError(error, "The file's CMYK profile cannot be read");
            return nullptr;
        }
        if (cmsGetColorSpace(in.get()) != cmsSigCmykData) {
            setError(error, "The file's profile is not a CMYK profile");
            return nullptr;
        }
    }
    Profile srgb(cmsCreate_sRGBProfile());
    if (!in || !srgb) {
        setError(error, "Cannot make the colour profiles");
        return nullptr;
    }
    const cmsUInt32Number outFormat = lcmsFormat(out);
    cmsHTRANSFORM handle =
        cmsCreateTransform(in.get(), inFormat, srgb.get(), straightFormat(outFormat), INTENT_PERCEPTUAL, kFlags);
    if (!handle) {
        setError(error, "Cannot convert the file's colours to RGB");
        return nullptr;
    }
    return made(handle, inFormat, outFormat);
}

// Converts count pixels; in and out must be the same buffer or not overlap at all. The output
// needs room for count pixels of the output format, whose size can differ from the input's for
// transforms made by fromSamples.
void ColorTransform::apply(const void* in, void* out, std::size_t count) const
{
    if (count == 0)
        return;
    if (!handle_) {
        if (in != out)
            std::memmove(out, in, count * bytesPerPixel_);
        return;
    }
    if (matrixShaper_) {
        // The shaper only works in place, so the pixels are first copied to the output. One pixel
        // size serves both sides because a shaper exists only where the formats are equal.
        if (in != out)
            std::memcpy(out, in, count * bytesPerPixel_);
        matrixShaper_->apply(static_cast<std::uint8_t*>(out), count);
    } else if (in_.bytesPerSample || out_.bytesPerSample)
        applyStraight(in, out, count);
    else
        cmsDoTransform(handle_, in, out, cmsUInt32Number(count));
}

std::shared_ptr<const Bitmap> ColorTransform::convert(const std::shared_ptr<const Bitmap>& bitmap, const ColorSpace& to,
                                                      Intent intent, std::string* error)
{
    if (!bitmap) {
        setError(error, "No image to convert");
        return nullptr;
    }
    const auto transform = between(bitmap->colorSpace(), to, bitmap->format(), intent, error);
    if (!transform)
        return nullptr;
    // No pixel would change, so the bitmap is only given the new space and no buffer is allocated
    // here.
    if (transform->isIdentity())
        return bitmap->withColorSpace(to);
    const std::size_t rowBytes = std::size_t(bitmap->width()) * std::size_t(bitmap->bytesPerPixel());
    PixelBuffer pixels = PixelBuffer::allocate(rowBytes * std::size_t(bitmap->height()), error, "the converted image");
    if (!pixels)
        return nullptr;
    // Goes row by row because the source may have its own row spacing, while the new buffer is
    // packed at rowBytes.
    for (int y = 0; y < bitmap->height(); ++y)
        transform->apply(bitmap->row(y), pixels.data() + std::size_t(y) * rowBytes, std::size_t(bitmap->width()));
    return Bitmap::makeWithBuffer(bitmap->width(), bitmap->height(), bitmap->format(), std::move(pixels), rowBytes,
                                  to, error);
}

// Converts the image in place. Both transforms are obtained before the first pixel is written, so
// a false return leaves the colours unconverted, though the image may already have changed to the
// premultiplied format.
bool ColorTransform::convertImage(QImage& image, const ColorSpace& from, const ColorSpace& to, Intent intent,
                                  std::string* error)
{
    if (image.isNull())
        return true;
    if (sameSpace(from, to))
        return true;
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    // Both accepted formats share one byte layout, so the RGB32 transform also serves the opaque
    // pixels of a premultiplied image.
    const cmsUInt32Number opaqueType = qImageFormat(QImage::Format_RGB32);
    const auto opaque = ColorTransformMaker::find(from, to, opaqueType, opaqueType, intent, error, kInPlaceFlags);
    if (!opaque)
        return false;
    if (opaque->isIdentity())
        return true;
    std::shared_ptr<const ColorTransform> translucent;
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        const cmsUInt32Number type = qImageFormat(image.format());
        if (!(translucent = ColorTransformMaker::find(from, to, type, type, intent, error)))
            return false;
    }
    // Photos are opaque but for their edges: runs of opaque pixels go the fast way, clear ones
    // stay as they are, the others go through the premultiplied transform.
    const auto kind = [](QRgb pixel) { return qAlpha(pixel) == 255 ? 0 : qAlpha(pixel) == 0 ? 1 : 2; };
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The bitwise AND of a row keeps alpha 255 only if every pixel has it: 0xFF and 0x80 give
        // 0x80. Without a translucent transform the value stays all ones, so RGB32 rows take the
        // fast way whatever their fourth byte holds.
        QRgb all = ~QRgb(0);
        if (translucent) {
            for (int x = 0; x < width; ++x)
                all &= row[x];
        }
        if (qAlpha(all) == 255) {
            opaque->apply(row, row, std::size_t(width));
            continue;
        }
        // Splits the row into runs of one kind. Alphas 255, 255, 0, 128 give an opaque run of two,
        // one clear pixel left alone and a translucent run of one.
        for (int x = 0; x < width;) {
            const int k = kind(row[x]);
            int end = x + 1;
            while (end < width && kind(row[end]) == k)
                ++end;
            if (k != 1)
                (k == 0 ? opaque : translucent)->apply(row + x, row + x, std::size_t(end - x));
            x = end;
        }
    }
    return true;
}

// Returns the profile to use outside this class for any space: the embedded bytes if there are
// any, else a built-in profile written out. A built-in grey gives a true grey profile here, not an
// RGB one. Empty means LittleCMS failed.
std::vector<std::uint8_t> ColorTransform::profileBytes(const ColorSpace& space)
{
    if (space.iccProfile && !space.iccProfile->empty())
        return *space.iccProfile;
    installQuietErrors();
    Profile profile = space.isGray() ? builtInGray() : Profile(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only asks for the size; the second one writes the bytes.
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

// Gives the profile for a file whose pixels are stored as RGB. A grey profile would not fit three
// channels, so it is replaced by an RGB one with the same tone curve; other profiles are shared as
// they are. Null means nothing to embed, as for the built-in spaces, or a failed conversion.
std::shared_ptr<const std::vector<std::uint8_t>> ColorTransform::rgbProfileToEmbed(const ColorSpace& space)
{
    if (!space.iccProfile || space.iccProfile->empty() || !space.isGray())
        return space.iccProfile && !space.iccProfile->empty() ? space.iccProfile : nullptr;
    installQuietErrors();
    std::string ignored;
    Profile rgb = openRGBProfile(space, &ignored);
    cmsUInt32Number size = 0;
    if (!rgb || !cmsSaveProfileToMem(rgb.get(), nullptr, &size) || size == 0)
        return nullptr;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(size);
    if (!cmsSaveProfileToMem(rgb.get(), bytes->data(), &size))
        return nullptr;
    bytes->resize(size);
    return bytes;
}

// An empty string means the profile can be used for output; otherwise the text says what is wrong.
std::string ColorTransform::outputProfileProblem(const std::vector<std::uint8_t>& profile)
{
    installQuietErrors();
    if (profile.empty())
        return "The file is empty";
    if (profile.size() > kMaxProfileBytes)
        return "The file is too large for a colour profile";
    Profile opened(cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size())));
    if (!opened)
        return "The file is not a colour profile";
    if (cmsGetColorSpace(opened.get()) != cmsSigRgbData)
        return "The colour profile is not for RGB screens or printers";
    // Converting the profile to itself makes LittleCMS build both directions, from device colours
    // and back to them, so a profile with only one of them is refused.
    cmsHTRANSFORM probe = cmsCreateTransform(opened.get(), TYPE_RGB_8, opened.get(), TYPE_RGB_8,
                                             INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    if (!probe)
        return "The colour profile cannot convert colours";
    cmsDeleteTransform(probe);
    return {};
}
