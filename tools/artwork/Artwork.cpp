/*
 * Turns the manifest's recipes into PNG files and keeps a folder in step with them. writeImages
 * takes each spec through renderImage and encodePng to writeFileIfChanged, once per scale, and
 * deletes leftover PNGs only after every write has succeeded. The functions share no state but the
 * manifest, whose order by name the lookup depends on.
 */
#include "Artwork.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QCoreApplication>
#include <filesystem>
#include <set>

namespace artwork {

const ImageSpec* findImage(const QString& name)
{
    const auto& specs = manifest();
    auto it = std::lower_bound(specs.begin(), specs.end(), name,
                               [](const ImageSpec& spec, const QString& key) { return spec.name < key; });
    // The search stops at the first name not less than the key, so a missing name gives either the
    // end or a neighbour, and both become nullptr. The pointer refers into the manifest itself.
    return it != specs.end() && it->name == name ? &*it : nullptr;
}

QImage renderImage(const ImageSpec& spec, int scale)
{
    const QSize pixels(qRound(spec.size.width() * scale), qRound(spec.size.height() * scale));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // 72 and 144 dots per inch, so viewers and the image loader agree on the point size.
    const int dotsPerMeter = qRound(72 * scale / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    spec.draw(painter, spec.size);
    return image;
}

QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG stores straight alpha, while the rendered images are premultiplied.
    QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    // Only pixels and resolution: no text chunks from the image's metadata.
    for (const QString& key : plain.textKeys())
        plain.setText(key, QString());
    plain.save(&buffer, "PNG");
    return bytes;
}

QString fileName(const QString& name, int scale)
{
    // arg runs on the literal before the join, so a percent sign in the image name is left alone.
    return scale == 1 ? name + QStringLiteral(".png") : name + QStringLiteral("@%1x.png").arg(scale);
}

bool writeFileIfChanged(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    // Written whole and renamed into place: a reader never sees half a file. (No sync to disk:
    // the build can always draw them again.)
    const QString temporary = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    // The temporary sits beside the target, which keeps the rename within one folder, and the
    // process id keeps two runs from sharing it.
    QFile file(temporary);
    // The flush is part of the test so that a failure to hand over buffered bytes counts as a
    // failed write.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    file.close();
    std::error_code renameError;
    // This rename replaces an existing target, which QFile::rename refuses to do.
    if (written)
        std::filesystem::rename(temporary.toStdString(), path.toStdString(), renameError);
    if (!written || renameError) {
        *error = QStringLiteral("Cannot write %1: %2")
                     .arg(path, written ? QString::fromStdString(renameError.message()) : file.errorString());
        QFile::remove(temporary);
        return false;
    }
    return true;
}

bool writeImages(const QString& folder, QString* error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create %1").arg(folder);
        return false;
    }
    std::set<QString> written;
    for (const ImageSpec& spec : manifest()) {
        for (int scale : {1, 2}) {
            const QString name = fileName(spec.name, scale);
            written.insert(name);
            if (!writeFileIfChanged(folder + QLatin1Char('/') + name, encodePng(renderImage(spec, scale)), error))
                return false;
        }
    }
    // Takes in all PNGs of the folder, not just those from earlier runs, so nothing else should
    // keep PNGs here. Names ending in .tmp do not match.
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files)) {
        if (!written.count(name))
            QFile::remove(folder + QLatin1Char('/') + name);
    }
    return true;
}

} // namespace artwork
