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

void premultiply(double red, double green, double blue, double alpha, float* out)
{
    const float a = float(std::clamp(alpha, 0.0, 1.0));
    out[0] = float(red) * a;
    out[1] = float(green) * a;
    out[2] = float(blue) * a;
    out[3] = a;
}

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
    if (Bitmap::checkedLayout(width, height, format, bytesPerRow, error) == 0)
        return nullptr;
    if (!isSupportedContextLayout(format.alpha)) {
        setError(error, "Drawing contexts need premultiplied or no alpha, not " + format.description());
        return nullptr;
    }
    if (!data) {
        setError(error, "No pixel buffer for the drawing context");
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
    premultiply(red, green, blue, alpha, state_.fill);
}

void BitmapContext::setStrokeColor(double red, double green, double blue, double alpha)
{
    premultiply(red, green, blue, alpha, state_.stroke);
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
    const int span = col1 - col0;

    // Transforms built from quarter turns carry rounding dust such as 6e-17.
    auto isZero = [](double v) { return std::fabs(v) < 1e-12; };
    const bool swapped = isZero(t.a) && isZero(t.d);
    const bool axisAligned = (isZero(t.b) && isZero(t.c)) || swapped;
    const bool antialias = state_.antialias;
    const Rect clip = state_.clip;
    const float globalAlpha = state_.alpha;
    const InterpolationQuality quality = state_.interpolation;
    const bool smooth = quality == InterpolationQuality::Default || quality == InterpolationQuality::Medium
        || quality == InterpolationQuality::High;

    // A device point maps to source coordinates (x right, rows from the top, pixel centres
    // at +0.5): sx = P x + Q y + R, sy = S x + T y + U.
    double P = 0, Q = 0, R = 0, S = 0, T = 0, U = 0;
    double footprintX = 0, footprintY = 0;
    std::unique_ptr<Sampler> sampler;
    if (bitmap) {
        sampler = std::make_unique<Sampler>(*bitmap);
        const double kx = bitmap->width() / shape.width();
        const double ky = bitmap->height() / shape.height();
        P = kx * inv.a;
        Q = kx * inv.c;
        R = kx * (inv.tx - shape.minX());
        S = -ky * inv.b;
        T = -ky * inv.d;
        U = ky * (shape.maxY() - inv.ty);
        footprintX = std::hypot(P, S);
        footprintY = std::hypot(Q, T);
    }
    const bool shrinking = footprintX > 1.0 + 1e-9 || footprintY > 1.0 + 1e-9;

    // Whole-pixel mappings (identity, offsets, flips, quarter turns) copy source pixels.
    bool exact = false;
    long exactX0 = 0, exactY0 = 0, stepXx = 0, stepXy = 0, stepYx = 0, stepYy = 0;
    if (bitmap && axisAligned) {
        auto unit = [](double v, long& out) {
            const double r = std::round(v);
            out = long(r);
            return std::fabs(v - r) < 1e-9 && std::fabs(r) <= 1.0;
        };
        const double cx = P * (col0 + 0.5) + Q * (yUp0 + 0.5) + R - 0.5;
        const double cy = S * (col0 + 0.5) + T * (yUp0 + 0.5) + U - 0.5;
        exact = unit(P, stepXx) && unit(Q, stepXy) && unit(S, stepYx) && unit(T, stepYy)
            && std::abs(stepXx) + std::abs(stepXy) == 1 && std::abs(stepYx) + std::abs(stepYy) == 1
            && std::fabs(cx - std::round(cx)) < 1e-6 && std::fabs(cy - std::round(cy)) < 1e-6;
        exactX0 = long(std::round(cx));
        exactY0 = long(std::round(cy));
    }
    const bool separableShrink = bitmap && !exact && axisAligned && !swapped && shrinking && smooth;
    const int superSamples = (bitmap && !axisAligned && shrinking && smooth)
        ? int(std::min(8.0, std::ceil(std::max(footprintX, footprintY)))) : 1;

    // Coverage of the shape and the clip; separable when the shape stays axis-aligned.
    auto edgeCoverage = [antialias](int pixel, double lo, double hi) -> float {
        if (antialias)
            return overlap(pixel, lo, hi);
        const double centre = pixel + 0.5;
        return centre >= lo && centre < hi ? 1.0f : 0.0f;
    };
    std::vector<float> columnCoverage(std::size_t(span), 1.0f);
    for (int x = col0; x < col1; ++x) {
        float c = edgeCoverage(x, clip.minX(), clip.maxX());
        if (axisAligned)
            c *= edgeCoverage(x, deviceShape.minX(), deviceShape.maxX());
        columnCoverage[std::size_t(x - col0)] = c;
    }
    auto rotatedCoverage = [&](int x, int yUp) -> float {
        auto inside = [&](double px, double py) {
            const Point u = inv.apply(Point{px, py});
            return u.x >= shape.minX() && u.x < shape.maxX() && u.y >= shape.minY() && u.y < shape.maxY();
        };
        if (!antialias)
            return inside(x + 0.5, yUp + 0.5) ? 1.0f : 0.0f;
        int hits = 0;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                hits += inside(x + (i + 0.5) / 4.0, yUp + (j + 0.5) / 4.0) ? 1 : 0;
        return float(hits) / 16.0f;
    };

    auto samplePixel = [&](double dx, double dy, float* out) {
        if (swapped && shrinking && smooth) {
            const double ax = P * (dx - 0.5) + Q * (dy - 0.5) + R, ay = S * (dx - 0.5) + T * (dy - 0.5) + U;
            const double bx = P * (dx + 0.5) + Q * (dy + 0.5) + R, by = S * (dx + 0.5) + T * (dy + 0.5) + U;
            sampler->areaAverage(std::min(ax, bx), std::max(ax, bx), std::min(ay, by), std::max(ay, by), out);
            return;
        }
        if (superSamples > 1) {
            float sum[4] = {0, 0, 0, 0}, one[4];
            for (int j = 0; j < superSamples; ++j) {
                for (int i = 0; i < superSamples; ++i) {
                    const double px = dx - 0.5 + (i + 0.5) / superSamples;
                    const double py = dy - 0.5 + (j + 0.5) / superSamples;
                    sampler->bilinear(P * px + Q * py + R, S * px + T * py + U, one);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += one[c];
                }
            }
            const float n = float(superSamples * superSamples);
            for (int c = 0; c < 4; ++c)
                out[c] = sum[c] / n;
            return;
        }
        const double sx = P * dx + Q * dy + R;
        const double sy = S * dx + T * dy + U;
        if (quality == InterpolationQuality::None)
            sampler->nearest(sx, sy, out);
        else
            sampler->bilinear(sx, sy, out);
    };

    const int step = format_.bytesPerPixel();
    std::vector<float> destRow(std::size_t(span) * 4);
    std::vector<float> sourceRow(bitmap ? std::size_t(span) * 4 : 0);
    std::vector<std::uint8_t> gathered(exact ? std::size_t(span) * bitmap->bytesPerPixel() : 0);

    // Area averaging for axis-aligned shrinking: source rows are converted once per
    // destination row they touch and summed into `columns`, then reduced per pixel.
    int firstColumn = 0, lastColumn = 0;
    std::vector<double> columns;
    std::vector<float> converted;
    if (separableShrink) {
        const double xa = P * col0 + R, xb = P * col1 + R;
        firstColumn = std::clamp(int(std::floor(std::min(xa, xb))), 0, bitmap->width() - 1);
        lastColumn = std::clamp(int(std::ceil(std::max(xa, xb))), firstColumn + 1, bitmap->width());
        columns.resize(std::size_t(lastColumn - firstColumn) * 4);
        converted.resize(columns.size());
    }

    for (int yUp = yUp0; yUp < yUp1; ++yUp) {
        const float rowCoverage = axisAligned ? edgeCoverage(yUp, clip.minY(), clip.maxY())
                * edgeCoverage(yUp, deviceShape.minY(), deviceShape.maxY())
                                              : edgeCoverage(yUp, clip.minY(), clip.maxY());
        if (rowCoverage <= 0.0f)
            continue;
        std::uint8_t* rowBytes = row(height_ - 1 - yUp) + std::size_t(col0) * step;
        const long rowIndex = yUp - yUp0;
        // An opaque source replacing every pixel of the row needs nothing from the row.
        const bool replacesRow = exact && globalAlpha == 1.0f && rowCoverage == 1.0f
            && (blend == BlendMode::Copy || !bitmap->hasAlpha())
            && std::all_of(columnCoverage.begin(), columnCoverage.end(), [](float c) { return c == 1.0f; });
        if (!replacesRow)
            PixelConverter::loadRow(format_, rowBytes, span, destRow.data(), true);

        if (exact) {
            const int sourceStep = bitmap->bytesPerPixel();
            for (int i = 0; i < span; ++i) {
                const long sx = std::clamp(exactX0 + stepXx * i + stepXy * rowIndex, 0L, long(bitmap->width() - 1));
                const long sy = std::clamp(exactY0 + stepYx * i + stepYy * rowIndex, 0L, long(bitmap->height() - 1));
                std::memcpy(gathered.data() + std::size_t(i) * sourceStep,
                            bitmap->row(int(sy)) + std::size_t(sx) * sourceStep, std::size_t(sourceStep));
            }
            if (replacesRow && bitmap->format() == format_) {
                std::memcpy(rowBytes, gathered.data(), gathered.size());
                continue;
            }
            PixelConverter::loadRow(bitmap->format(), gathered.data(), span, sourceRow.data(), true);
            if (replacesRow) {
                PixelConverter::storeRow(format_, sourceRow.data(), span, rowBytes, true);
                continue;
            }
        } else if (separableShrink) {
            const double ya = T * yUp + U, yb = T * (yUp + 1) + U;
            const double top = std::max(0.0, std::min(ya, yb));
            const double bottom = std::min(double(bitmap->height()), std::max(ya, yb));
            std::fill(columns.begin(), columns.end(), 0.0);
            double rowWeight = 0;
            const int count = lastColumn - firstColumn;
            for (int r = int(std::floor(top)); r < int(std::ceil(bottom)); ++r) {
                const double w = std::min(bottom, r + 1.0) - std::max(top, double(r));
                if (w <= 0)
                    continue;
                PixelConverter::loadRow(bitmap->format(), bitmap->row(r) + std::size_t(firstColumn) * bitmap->bytesPerPixel(),
                                        count, converted.data(), true);
                for (std::size_t k = 0; k < columns.size(); ++k)
                    columns[k] += converted[k] * w;
                rowWeight += w;
            }
            for (int i = 0; i < span; ++i) {
                const double xa = P * (col0 + i) + R, xb = P * (col0 + i + 1) + R;
                const double left = std::max(double(firstColumn), std::min(xa, xb));
                const double right = std::min(double(lastColumn), std::max(xa, xb));
                double sum[4] = {0, 0, 0, 0};
                double total = 0;
                for (int c = int(std::floor(left)); c < int(std::ceil(right)); ++c) {
                    const double w = std::min(right, c + 1.0) - std::max(left, double(c));
                    if (w <= 0)
                        continue;
                    const double* v = columns.data() + std::size_t(c - firstColumn) * 4;
                    for (int k = 0; k < 4; ++k)
                        sum[k] += v[k] * w;
                    total += w;
                }
                float* out = sourceRow.data() + std::size_t(i) * 4;
                if (total > 0 && rowWeight > 0) {
                    for (int k = 0; k < 4; ++k)
                        out[k] = float(sum[k] / (total * rowWeight));
                } else {
                    samplePixel(col0 + i + 0.5, yUp + 0.5, out);
                }
            }
        }

        bool changed = false;
        for (int i = 0; i < span; ++i) {
            const int x = col0 + i;
            const float coverage = rowCoverage * columnCoverage[std::size_t(i)]
                * (axisAligned ? 1.0f : rotatedCoverage(x, yUp));
            if (coverage <= 0.0f)
                continue;
            const float* src;
            float sampled[4];
            if (!bitmap) {
                src = color;
            } else if (exact || separableShrink) {
                src = sourceRow.data() + std::size_t(i) * 4;
            } else {
                samplePixel(x + 0.5, yUp + 0.5, sampled);
                src = sampled;
            }
            float* d = destRow.data() + std::size_t(i) * 4;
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
