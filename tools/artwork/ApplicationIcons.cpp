/*
 * Draws the manifest's app_icon at a set of pixel sizes and stores the results in a hicolor icon
 * tree. The spec is looked up once, then its recipe is run afresh for each size instead of
 * shrinking one large picture, and last of all for a scalable SVG. The first failure ends the run,
 * and icons written before it stay on disk.
 */
#include "Artwork.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QSvgGenerator>

namespace artwork {

namespace {

QImage renderSquare(const ImageSpec& spec, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the recipe's points onto the pixel square: 16 pixels from a 512 point spec scales by
    // 0.03125. Width and height have separate factors, so a spec that is not square is stretched.
    painter.scale(pixels / spec.size.width(), pixels / spec.size.height());
    spec.draw(painter, spec.size);
    return image;
}

QByteArray drawSvg(const ImageSpec& spec)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(spec.size.toSize());
    generator.setViewBox(QRectF(QPointF(0, 0), spec.size));
    generator.setTitle(QStringLiteral("Kelvane"));
    QPainter painter(&generator);
    painter.setRenderHint(QPainter::Antialiasing);
    spec.draw(painter, spec.size);
    // The generator writes out the document when painting ends, so bytes is complete only after
    // this call.
    painter.end();
    return bytes;
}

} // namespace

bool writeApplicationIcons(const QString& folder, const QString& iconName, QString* error)
{
    const ImageSpec* spec = findImage(QStringLiteral("app_icon"));
    if (!spec) {
        *error = QStringLiteral("The manifest has no app_icon");
        return false;
    }
    auto writeInto = [&](const QString& subfolder, const QString& file, const QByteArray& bytes) {
        const QString path = folder + QStringLiteral("/hicolor/") + subfolder + QStringLiteral("/apps");
        if (!QDir().mkpath(path)) {
            *error = QStringLiteral("Cannot create %1").arg(path);
            return false;
        }
        return writeFileIfChanged(path + QLatin1Char('/') + file, bytes, error);
    };
    for (int pixels : kApplicationIconSizes) {
        // One arg call fills both markers, so 16 gives "16x16".
        if (!writeInto(QStringLiteral("%1x%1").arg(pixels), iconName + QStringLiteral(".png"),
                       encodePng(renderSquare(*spec, pixels))))
            return false;
    }
    return writeInto(QStringLiteral("scalable"), iconName + QStringLiteral(".svg"), drawSvg(*spec));
}

} // namespace artwork
