/*
 * Stores and retrieves typed clipboard content on top of Qt's MIME data, for the system clipboard,
 * for a private pasteboard and for drag data handed in from outside. Readers go through read(),
 * which picks the source: the live clipboard for the general pasteboard, else the owned data, else
 * the borrowed data. Setters change an owned copy obtained from write(), then call publish(),
 * which passes it to the clipboard for the general pasteboard and does nothing for the others.
 * Type names become MIME formats in mimeFor(), and types() maps them back.
 */
#include "platform/appkit/Pasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

// Added by mimeFor() and stripped by types(), so a custom type "abc" travels as this prefix plus
// "abc" and is listed as "abc" again.
constexpr const char* kCustomPrefix = "application/x-kelvane-";

QString mimeFor(std::string_view type)
{
    if (type == PasteboardTypeString)
        return "text/plain";
    // Both types share one MIME format, so writing either replaces the other.
    if (type == PasteboardTypeFileNames || type == PasteboardTypeURL)
        return "text/uri-list";
    if (type == PasteboardTypeTIFF)
        return "image/tiff";
    if (type == PasteboardTypePNG)
        return "image/png";
    return QString(kCustomPrefix) + QString::fromUtf8(type.data(), qsizetype(type.size()));
}

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Never answers null: null input gives an empty object, so write() has something to return even
// without a clipboard.
std::unique_ptr<QMimeData> copyOf(const QMimeData* data)
{
    auto copy = std::make_unique<QMimeData>();
    if (!data)
        return copy;
    for (const QString& format : data->formats())
        copy->setData(format, data->data(format));
    if (data->hasUrls())
        copy->setUrls(data->urls());
    if (data->hasImage())
        copy->setImageData(data->imageData());
    return copy;
}

} // namespace

Pasteboard& Pasteboard::generalPasteboard()
{
    static Pasteboard pasteboard;
    pasteboard.general_ = true;
    return pasteboard;
}

Pasteboard::Pasteboard() : own_(std::make_unique<QMimeData>())
{
}

// The data is borrowed: it must stay alive until the first write or clearContents() drops the
// pointer.
Pasteboard::Pasteboard(const QMimeData* data) : external_(data)
{
}

Pasteboard::~Pasteboard() = default;

// The general pasteboard ignores `own_` here, so content another application puts on the clipboard
// is seen at the next read.
const QMimeData* Pasteboard::read() const
{
    if (general_)
        return QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    return own_ ? own_.get() : external_;
}

QMimeData* Pasteboard::write()
{
    if (!own_) {
        // A drag's data is read-only to us: writes start a copy of it.
        own_ = general_ ? copyOf(read()) : copyOf(external_);
        external_ = nullptr;
    }
    return own_.get();
}

void Pasteboard::publish()
{
    if (!general_ || !own_ || !QGuiApplication::clipboard())
        return;
    // The clipboard takes ownership of what it is given; keep no pointer to it.
    QGuiApplication::clipboard()->setMimeData(copyOf(own_.get()).release());
    own_.reset();
}

// The setters leave `changeCount_` alone; it moves here, once per clear.
void Pasteboard::clearContents()
{
    ++changeCount_;
    own_ = std::make_unique<QMimeData>();
    external_ = nullptr;
    if (general_ && QGuiApplication::clipboard())
        QGuiApplication::clipboard()->clear();
    if (general_)
        own_.reset();
}

std::vector<std::string> Pasteboard::types() const
{
    std::vector<std::string> result;
    const QMimeData* data = read();
    if (!data)
        return result;
    // A type can be found twice, by its own check and again among the raw formats; it is listed
    // once.
    auto add = [&](std::string_view type) {
        if (std::find(result.begin(), result.end(), type) == result.end())
            result.emplace_back(type);
    };
    if (data->hasText())
        add(PasteboardTypeString);
    // A local file is listed as both file names and URL, a web link as URL alone.
    if (!fileNames().empty())
        add(PasteboardTypeFileNames);
    if (data->hasUrls())
        add(PasteboardTypeURL);
    if (data->hasFormat("image/tiff"))
        add(PasteboardTypeTIFF);
    if (data->hasFormat("image/png"))
        add(PasteboardTypePNG);
    for (const QString& format : data->formats())
        if (format.startsWith(kCustomPrefix))
            add(format.mid(int(std::strlen(kCustomPrefix))).toStdString());
    return result;
}

// The caller's order decides, not the pasteboard's: wanting PNG then TIFF answers PNG when both
// are present, though types() lists TIFF first.
std::optional<std::string> Pasteboard::availableTypeFromArray(const std::vector<std::string>& wanted) const
{
    const std::vector<std::string> present = types();
    for (const std::string& type : wanted)
        if (std::find(present.begin(), present.end(), type) != present.end())
            return type;
    return std::nullopt;
}

bool Pasteboard::setData(const QByteArray& data, std::string_view type)
{
    // Starts from what the clipboard holds now, so its other formats survive the write. Without
    // this, write() would return the `own_` left by the constructor, which is empty, and
    // publishing it would drop them.
    if (general_)
        own_ = copyOf(read());
    write()->setData(mimeFor(type), data);
    publish();
    return true;
}

bool Pasteboard::setString(const std::string& text, std::string_view type)
{
    if (type != PasteboardTypeString)
        return setData(QByteArray::fromStdString(text), type);
    if (general_)
        own_ = copyOf(read());
    write()->setText(QString::fromStdString(text));
    publish();
    return true;
}

bool Pasteboard::setFileNames(const std::vector<std::string>& paths)
{
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    if (general_)
        own_ = copyOf(read());
    write()->setUrls(urls);
    publish();
    return true;
}

bool Pasteboard::writeImage(const QImage& image)
{
    // Leaves before anything is touched, so a null image keeps the present content.
    if (image.isNull())
        return false;
    if (general_)
        own_ = copyOf(read());
    QMimeData* data = write();
    data->setData("image/tiff", encode(image, "TIFF"));
    data->setData("image/png", encode(image, "PNG"));
    publish();
    return true;
}

std::optional<QByteArray> Pasteboard::dataForType(std::string_view type) const
{
    const QMimeData* data = read();
    const QString mime = mimeFor(type);
    // An absent type gives no value, while a present type with no bytes gives an empty array.
    if (!data || !data->hasFormat(mime))
        return std::nullopt;
    return data->data(mime);
}

std::optional<std::string> Pasteboard::stringForType(std::string_view type) const
{
    const QMimeData* data = read();
    if (!data)
        return std::nullopt;
    if (type == PasteboardTypeString)
        return data->hasText() ? std::optional<std::string>(data->text().toStdString()) : std::nullopt;
    // Only the first URL is answered, even when several are present.
    if (type == PasteboardTypeURL && data->hasUrls() && !data->urls().isEmpty())
        return data->urls().front().toString().toStdString();
    if (auto bytes = dataForType(type))
        return bytes->toStdString();
    return std::nullopt;
}

std::vector<std::string> Pasteboard::fileNames() const
{
    std::vector<std::string> result;
    const QMimeData* data = read();
    if (!data || !data->hasUrls())
        return result;
    // Links that are not local files are skipped, so the result can be shorter than the URL list,
    // or empty.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            result.push_back(url.toLocalFile().toStdString());
    return result;
}

// Looks at the offered formats without decoding them, so readImage() can still answer a null image
// after a true here.
bool Pasteboard::canReadImage() const
{
    const QMimeData* data = read();
    if (!data)
        return false;
    if (data->hasImage())
        return true;
    for (const QByteArray& format : QImageReader::supportedMimeTypes())
        if (data->hasFormat(QString::fromLatin1(format)))
            return true;
    return false;
}

QImage Pasteboard::readImage() const
{
    const QMimeData* data = read();
    if (!data)
        return {};
    // The formats writeImage() stores are tried first. Bytes that fail to decode don't end the
    // search: the next format is tried, then Qt's own image data, then every other format Qt can
    // read.
    for (const char* mime : {"image/tiff", "image/png"}) {
        if (data->hasFormat(mime)) {
            QImage image;
            if (image.loadFromData(data->data(mime)))
                return image;
        }
    }
    if (data->hasImage())
        return qvariant_cast<QImage>(data->imageData());
    for (const QByteArray& format : QImageReader::supportedMimeTypes()) {
        if (data->hasFormat(QString::fromLatin1(format))) {
            QImage image;
            if (image.loadFromData(data->data(QString::fromLatin1(format))))
                return image;
        }
    }
    return {};
}

// The caller owns the copy, and later writes to the pasteboard don't reach it.
std::unique_ptr<QMimeData> Pasteboard::copyMimeData() const
{
    return copyOf(read());
}
