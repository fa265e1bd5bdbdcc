#include "platform/graphics/BitmapContext.h"

#include "platform/graphics/PixelConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void setError(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
}

bool isSupportedContextLayout(AlphaLayout alpha)
{
    return alpha != AlphaLayout::First && alpha != AlphaLayout::Last;
}

// Length of [a, a + 1] ∩ [lo, hi].
inline float overlap(double a, double lo, double hi)
{
    const double l = std::max(a, lo);
    const double h = std::min(a + 1.0, hi);
    return h > l ? float(h - l) : 0.0f;
}

// Reads single source pixels as premultiplied floats, clamped to the bitmap's edges.
class Sampler
{
public:
    explicit Sampler(const Bitmap& bitmap)
        : bitmap_(bitmap), format_(bitmap.format()), step_(bitmap.bytesPerPixel())
    {
    }

    void fetch(int x, int y, float* out) const
    {
        x = std::clamp(x, 0, bitmap_.width() - 1);
        y = std::clamp(y, 0, bitmap_.height() - 1);
        PixelConverter::loadRow(format_, bitmap_.row(y) + std::size_t(x) * step_, 1, out, true);
    }

    void nearest(double sx, double sy, float* out) const
    {
        fetch(int(std::floor(sx)), int(std::floor(sy)), out);
    }

    // (sx, sy) in source pixel units, rows counted from the top; pixel centres at +0.5.
    void bilinear(double sx, double sy, float* out) const
    {
        const double fx = sx - 0.5;
        const double fy = sy - 0.5;
        const double x0 = std::floor(fx);
        const double y0 = std::floor(fy);
        const float wx = float(fx - x0);
        const float wy = float(fy - y0);
        const int ix = int(x0);
        const int iy = int(y0);
        if (wx == 0.0f && wy == 0.0f) {
            fetch(ix, iy, out);
            return;
        }
        float p00[4], p10[4], p01[4], p11[4];
        fetch(ix, iy, p00);
        fetch(ix + 1, iy, p10);
        fetch(ix, iy + 1, p01);
        fetch(ix + 1, iy + 1, p11);
        for (int c = 0; c < 4; ++c) {
            const float top = p00[c] + (p10[c] - p00[c]) * wx;
            const float bottom = p01[c] + (p11[c] - p01[c]) * wx;
            out[c] = top + (bottom - top) * wy;
        }
    }

    // Mean over the source area [x0, x1] × [y0, y1], each pixel weighted by its overlap.
    void areaAverage(double x0, double x1, double y0, double y1, float* out) const
    {
        x0 = std::max(x0, 0.0);
        y0 = std::max(y0, 0.0);
        x1 = std::min(x1, double(bitmap_.width()));
        y1 = std::min(y1, double(bitmap_.height()));
        double sum[4] = {0, 0, 0, 0};
        double total = 0.0;
        float pixel[4];
        for (int y = int(std::floor(y0)); y < int(std::ceil(y1)); ++y) {
            const double wy = std::min(y1, y + 1.0) - std::max(y0, double(y));
            if (wy <= 0)
                continue;
            for (int x = int(std::floor(x0)); x < int(std::ceil(x1)); ++x) {
                const double w = wy * (std::min(x1, x + 1.0) - std::max(x0, double(x)));
                if (w <= 0)
                    continue;
                fetch(x, y, pixel);
                for (int c = 0; c < 4; ++c)
                    sum[c] += pixel[c] * w;
                total += w;
            }
        }
        if (total <= 0.0) {
            bilinear((x0 + x1) * 0.5, (y0 + y1) * 0.5, out);
            return;
        }
        for (int c = 0; c < 4; ++c)
            out[c] = float(sum[c] / total);
    }

private:
    const Bitmap& bitmap_;
    const PixelFormat& format_;
    int step_;
};

} // namespace

std::unique_ptr<BitmapContext> BitmapContext::make(int width, int height, const PixelFormat& format,
                                                   ColorSpace colorSpace, std::string* error)
{
    const std::size_t rowBytes = Bitmap::checkedBytesPerRow(width, height, format, error);
    if (rowBytes == 0)
        return nullptr;
    if (!isSupportedContextLayout(format.alpha)) {
        setError(error, "Drawing contexts need premultiplied or no alpha, not " + format.description());
        return nullptr;
    }
    std::unique_ptr<BitmapContext> context(new BitmapContext);
    try {
        context->owned_.assign(rowBytes * std::size_t(height), 0);
    } catch (const std::bad_alloc&) {
        setError(error, "Out of memory for a " + std::to_string(width) + " x " + std::to_string(height)
                            + " drawing context");
        return nullptr;
    }
    auto result = makeWithData(context->owned_.data(), width, height, rowBytes, format,
                               std::move(colorSpace), error);
    if (result)
        result->owned_ = std::move(context->owned_);
    return result;
}

std::unique_ptr<BitmapContext> BitmapContext::makeWithData(void* data, int width, int height,
                                                           std::size_t bytesPerRow, const PixelFormat& format,
                                                           ColorSpace colorSpace, std::string* error,
                                                           std::function<void(void*)> releaseData)
{
    const std::size_t packed = Bitmap::checkedBytesPerRow(width, height, format, error);
    if (packed == 0)
        return nullptr;
    if (!isSupportedContextLayout(format.alpha)) {
        setError(error, "Drawing contexts need premultiplied or no alpha, not " + format.description());
        return nullptr;
    }
    if (!data) {
        setError(error, "No pixel buffer for the drawing context");
        return nullptr;
    }
    if (bytesPerRow == 0)
        bytesPerRow = packed;
    if (bytesPerRow < packed) {
        setError(error, "Row length " + std::to_string(bytesPerRow) + " is too short for "
                            + std::to_string(width) + " pixels of " + format.description());
        return nullptr;
    }
    std::unique_ptr<BitmapContext> context(new BitmapContext);
    context->width_ = width;
    context->height_ = height;
    context->bytesPerRow_ = bytesPerRow;
    context->format_ = format;
    context->colorSpace_ = std::move(colorSpace);
    context->data_ = static_cast<std::uint8_t*>(data);
    context->releaseData_ = std::move(releaseData);
    context->state_.clip = Rect(0, 0, width, height);
    return context;
}

BitmapContext::~BitmapContext()
{
    if (releaseData_)
        releaseData_(data_);
}

void BitmapContext::saveGState()
{
    saved_.push_back(state_);
}

void BitmapContext::restoreGState()
{
    if (saved_.empty())
        return;
    state_ = saved_.back();
    saved_.pop_back();
}

void BitmapContext::concatCTM(const AffineTransform& transform)
{
    state_.ctm = transform.concat(state_.ctm);
}

void BitmapContext::translateCTM(double tx, double ty)
{
    state_.ctm = state_.ctm.translated(tx, ty);
}

void BitmapContext::scaleCTM(double sx, double sy)
{
    state_.ctm = state_.ctm.scaled(sx, sy);
}

void BitmapContext::rotateCTM(double radians)
{
    state_.ctm = state_.ctm.rotated(radians);
}

void BitmapContext::clipToRect(const Rect& rect)
{
    state_.clip = state_.clip.intersection(rect.standardized().applying(state_.ctm));
}

void BitmapContext::setAlpha(double alpha)
{
    state_.alpha = float(std::clamp(alpha, 0.0, 1.0));
}

void BitmapContext::setFillColor(double red, double green, double blue, double alpha)
{
    const float a = float(std::clamp(alpha, 0.0, 1.0));
    state_.fill[0] = float(red) * a;
    state_.fill[1] = float(green) * a;
    state_.fill[2] = float(blue) * a;
    state_.fill[3] = a;
}

void BitmapContext::setStrokeColor(double red, double green, double blue, double alpha)
{
    const float a = float(std::clamp(alpha, 0.0, 1.0));
    state_.stroke[0] = float(red) * a;
    state_.stroke[1] = float(green) * a;
    state_.stroke[2] = float(blue) * a;
    state_.stroke[3] = a;
}

void BitmapContext::fillRect(const Rect& rect)
{
    paint(rect, state_.fill, nullptr, state_.blend);
}

void BitmapContext::clearRect(const Rect& rect)
{
    const float clear[4] = {0, 0, 0, 0};
    paint(rect, clear, nullptr, BlendMode::Copy);
}

void BitmapContext::strokeRect(const Rect& rect)
{
    const Rect r = rect.standardized();
    const double half = state_.lineWidth * 0.5;
    const double w = state_.lineWidth;
    // Four bars: bottom and top span the whole width, the sides fill in between.
    const Rect bars[4] = {Rect(r.minX() - half, r.minY() - half, r.width() + w, w),
                          Rect(r.minX() - half, r.maxY() - half, r.width() + w, w),
                          Rect(r.minX() - half, r.minY() + half, w, r.height() - w),
                          Rect(r.maxX() - half, r.minY() + half, w, r.height() - w)};
    for (const Rect& bar : bars) {
        if (bar.size.width > 0 && bar.size.height > 0)
            paint(bar, state_.stroke, nullptr, state_.blend);
    }
}

void BitmapContext::drawBitmap(const Rect& rect, const Bitmap& bitmap)
{
    paint(rect, nullptr, &bitmap, state_.blend);
}

void BitmapContext::paint(const Rect& shapeRect, const float* color, const Bitmap* bitmap, BlendMode blend)
{
    const Rect shape = shapeRect.standardized();
    if (shape.isNull() || shape.width() <= 0 || shape.height() <= 0)
        return;
    const AffineTransform& t = state_.ctm;
    if (!t.isInvertible())
        return;
    const AffineTransform inv = t.inverted();
    const Rect deviceShape = shape.applying(t);
    const Rect area = deviceShape.intersection(state_.clip).intersection(Rect(0, 0, width_, height_));
    if (area.isNull() || area.width() <= 0 || area.height() <= 0)
        return;

    const int col0 = std::max(0, int(std::floor(area.minX())));
    const int col1 = std::min(width_, int(std::ceil(area.maxX())));
    const int yUp0 = std::max(0, int(std::floor(area.minY())));
    const int yUp1 = std::min(height_, int(std::ceil(area.maxY())));
    if (col0 >= col1 || yUp0 >= yUp1)
        return;

    const bool axisAligned = t.b == 0.0 && t.c == 0.0;
    const bool antialias = state_.antialias;
    const Rect clip = state_.clip;
    const float globalAlpha = state_.alpha;
    const InterpolationQuality quality = state_.interpolation;

    // Source pixels per device pixel along each device axis.
    double footprintX = 0, footprintY = 0;
    std::unique_ptr<Sampler> sampler;
    double toSourceX = 0, toSourceY = 0;
    if (bitmap) {
        sampler = std::make_unique<Sampler>(*bitmap);
        toSourceX = bitmap->width() / shape.width();
        toSourceY = bitmap->height() / shape.height();
        footprintX = std::hypot(inv.a * toSourceX, inv.b * toSourceY);
        footprintY = std::hypot(inv.c * toSourceX, inv.d * toSourceY);
    }
    const bool shrinking = footprintX > 1.0 + 1e-9 || footprintY > 1.0 + 1e-9;
    const bool smooth = quality == InterpolationQuality::Default || quality == InterpolationQuality::Medium
        || quality == InterpolationQuality::High;
    const int superSamples = (!axisAligned && shrinking && smooth)
        ? int(std::min(8.0, std::ceil(std::max(footprintX, footprintY)))) : 1;

    // User point to source coordinates (x right, rows from the top).
    auto toSource = [&](Point user, double& sx, double& sy) {
        sx = (user.x - shape.minX()) * toSourceX;
        sy = (shape.maxY() - user.y) * toSourceY;
    };
    auto sampleAt = [&](double dx, double dy, float* out) {
        if (!bitmap) {
            std::copy(color, color + 4, out);
            return;
        }
        if (axisAligned && shrinking && smooth) {
            double sxA, syA, sxB, syB;
            toSource(inv.apply(Point{dx - 0.5, dy - 0.5}), sxA, syA);
            toSource(inv.apply(Point{dx + 0.5, dy + 0.5}), sxB, syB);
            sampler->areaAverage(std::min(sxA, sxB), std::max(sxA, sxB), std::min(syA, syB),
                                 std::max(syA, syB), out);
            return;
        }
        if (superSamples > 1) {
            float sum[4] = {0, 0, 0, 0}, one[4];
            for (int j = 0; j < superSamples; ++j) {
                for (int i = 0; i < superSamples; ++i) {
                    double sx, sy;
                    toSource(inv.apply(Point{dx - 0.5 + (i + 0.5) / superSamples,
                                             dy - 0.5 + (j + 0.5) / superSamples}), sx, sy);
                    sampler->bilinear(sx, sy, one);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += one[c];
                }
            }
            const float n = float(superSamples * superSamples);
            for (int c = 0; c < 4; ++c)
                out[c] = sum[c] / n;
            return;
        }
        double sx, sy;
        toSource(inv.apply(Point{dx, dy}), sx, sy);
        if (quality == InterpolationQuality::None)
            sampler->nearest(sx, sy, out);
        else
            sampler->bilinear(sx, sy, out);
    };
    auto coverageAt = [&](int x, int yUp) -> float {
        float clipCoverage;
        if (antialias)
            clipCoverage = overlap(x, clip.minX(), clip.maxX()) * overlap(yUp, clip.minY(), clip.maxY());
        else
            clipCoverage = clip.contains(Point{x + 0.5, yUp + 0.5}) ? 1.0f : 0.0f;
        if (clipCoverage == 0.0f)
            return 0.0f;
        if (axisAligned) {
            if (antialias)
                return clipCoverage * overlap(x, deviceShape.minX(), deviceShape.maxX())
                    * overlap(yUp, deviceShape.minY(), deviceShape.maxY());
            return deviceShape.contains(Point{x + 0.5, yUp + 0.5}) ? clipCoverage : 0.0f;
        }
        auto inside = [&](double px, double py) {
            const Point u = inv.apply(Point{px, py});
            return u.x >= shape.minX() && u.x < shape.maxX() && u.y >= shape.minY() && u.y < shape.maxY();
        };
        if (!antialias)
            return inside(x + 0.5, yUp + 0.5) ? clipCoverage : 0.0f;
        int hits = 0;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                hits += inside(x + (i + 0.5) / 4.0, yUp + (j + 0.5) / 4.0) ? 1 : 0;
        return clipCoverage * float(hits) / 16.0f;
    };

    const int span = col1 - col0;
    std::vector<float> destRow(std::size_t(span) * 4);
    const int step = format_.bytesPerPixel();
    float src[4];
    for (int yUp = yUp0; yUp < yUp1; ++yUp) {
        std::uint8_t* rowBytes = row(height_ - 1 - yUp) + std::size_t(col0) * step;
        PixelConverter::loadRow(format_, rowBytes, span, destRow.data(), true);
        bool changed = false;
        for (int x = col0; x < col1; ++x) {
            const float coverage = coverageAt(x, yUp);
            if (coverage <= 0.0f)
                continue;
            sampleAt(x + 0.5, yUp + 0.5, src);
            float* d = destRow.data() + std::size_t(x - col0) * 4;
            const float k = coverage * globalAlpha;
            if (blend == BlendMode::Copy) {
                for (int c = 0; c < 4; ++c)
                    d[c] = src[c] * k + d[c] * (1.0f - coverage);
            } else if (k == 1.0f && src[3] >= 1.0f) {
                std::copy(src, src + 4, d);
            } else {
                const float keep = 1.0f - src[3] * k;
                for (int c = 0; c < 4; ++c)
                    d[c] = src[c] * k + d[c] * keep;
            }
            changed = true;
        }
        if (changed)
            PixelConverter::storeRow(format_, destRow.data(), span, rowBytes, true);
    }
}

std::shared_ptr<const Bitmap> BitmapContext::makeBitmap(std::string* error) const
{
    return Bitmap::makeCopy(width_, height_, format_, data_, bytesPerRow_, colorSpace_, error);
}
