#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

namespace artwork {

// Paints one image into a canvas `size` points large; the painter is already scaled to pixels.
using Recipe = std::function<void(QPainter&, const QSizeF& size)>;

// One bundle image: "<name>.png" at 1x and "<name>@2x.png" at twice the pixels.
struct ImageSpec
{
    QString name;
    QSizeF size; // points, whole numbers
    Recipe draw;
};

// Every image the application asks for by name, sorted by name, each name once.
const std::vector<ImageSpec>& manifest();

// The manifest entry named `name`, or nullptr.
const ImageSpec* findImage(const QString& name);

// The image drawn at `scale` (1 or 2): premultiplied ARGB, size.width * scale by size.height * scale.
QImage renderImage(const ImageSpec& spec, int scale);

// PNG bytes with no time or text chunks, so equal images give equal files.
QByteArray encodePng(const QImage& image);

// "name.png" or "name@2x.png".
QString fileName(const QString& name, int scale);

// Writes `bytes` to `path` unless the file already holds them, through a temporary file renamed
// into place. False with `error` set when it cannot.
bool writeFileIfChanged(const QString& path, const QByteArray& bytes, QString* error);

// Writes every manifest image at 1x and 2x into `folder` (created when missing), leaves files whose
// bytes already match untouched, and removes PNGs no longer in the manifest. False with `error` set
// when a file cannot be written.
bool writeImages(const QString& folder, QString* error);

// The application's icon for the desktop under `folder`, in the icon theme's layout:
// "hicolor/<n>x<n>/apps/<iconName>.png" for each of kApplicationIconSizes and
// "hicolor/scalable/apps/<iconName>.svg", all drawn from the bundle's "app_icon".
inline constexpr int kApplicationIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
bool writeApplicationIcons(const QString& folder, const QString& iconName, QString* error);

} // namespace artwork
