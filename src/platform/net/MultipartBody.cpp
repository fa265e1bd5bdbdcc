/*
 * Builds a form body as a list of segments, each holding either text bytes or the path of a file
 * with its size. Between calls the list ends in a text segment that finishes with the closing
 * boundary line; the next part strips that line, writes its header and puts a new closing line
 * after its content. createDevice() turns the segments into pieces with start offsets, and a
 * private QIODevice serves reads across them. Text lengths and recorded file sizes feed both
 * contentLength() and the device, so the two agree on the total.
 */
#include "platform/net/MultipartBody.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

namespace net {

namespace {

QByteArray newBoundary()
{
    // Sixteen random bytes become 32 hex digits, so with the 19-character prefix each boundary has
    // 51 characters. Because the length is fixed, swapping one boundary for another leaves
    // contentLength() unchanged.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return "KelvaneFormBoundary" + QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

// Names and file names go inside a quoted header parameter: quotes and line breaks are
// escaped the way browsers do, so a name cannot end the header or start another.
QByteArray quotedHeaderValue(const QString& text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

QByteArray safeContentType(const QByteArray& type)
{
    // One CR or LF discards the whole type, since it would end the header line and start another.
    for (const char c : type)
        if (c == '\r' || c == '\n')
            return "application/octet-stream";
    return type.isEmpty() ? QByteArray("application/octet-stream") : type;
}

// Reads the segments in order; file segments through their own open files.
class MultipartDevice final : public QIODevice
{
public:
    struct Piece
    {
        QByteArray bytes;
        std::unique_ptr<QFile> file;
        qint64 size = 0;
        qint64 start = 0;
    };

    explicit MultipartDevice(std::vector<Piece> pieces) : pieces_(std::move(pieces))
    {
        qint64 offset = 0;
        for (Piece& piece : pieces_) {
            // An empty piece gets the same start as the one after it; the lookup in readData()
            // copes with such ties.
            piece.start = offset;
            offset += piece.size;
        }
        total_ = offset;
        QIODevice::open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return total_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // The read position comes from QIODevice's pos(), so the class tracks none of its own.
        const qint64 position = pos();
        if (position >= total_)
            return -1;
        qint64 done = 0;
        // Finds the first piece that starts after the position, then steps back to the one that
        // contains it. With starts 0, 100 and 350 and position 120, that is the second piece at
        // offset 20. The step back cannot pass the beginning, because the first start is 0.
        auto it = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                                   [](qint64 p, const Piece& piece) { return p < piece.start; });
        for (--it; it != pieces_.end() && done < maxSize; ++it) {
            const qint64 offset = position + done - it->start;
            const qint64 count = std::min(maxSize - done, it->size - offset);
            if (count <= 0)
                continue;
            if (it->file) {
                // A file that has shrunk gives fewer bytes than its recorded size promises. The
                // whole read then fails, even if earlier pieces were already copied into `data`.
                if (!it->file->seek(offset) || it->file->read(data + done, count) != count) {
                    setErrorString(QStringLiteral("The file “%1” could not be read while it was being sent.")
                                       .arg(it->file->fileName()));
                    return -1;
                }
            } else {
                std::copy_n(it->bytes.constData() + offset, count, data + done);
            }
            done += count;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::vector<Piece> pieces_;
    qint64 total_ = 0;
};

} // namespace

MultipartBody::MultipartBody() : boundary_(newBoundary())
{
    appendBytes("--" + boundary_ + "--\r\n"); // the closing line; parts go before it
}

void MultipartBody::appendBytes(const QByteArray& bytes)
{
    // Text joins a preceding text segment. After a file segment it must open a new one, because
    // the `bytes` there hold a path.
    if (!segments_.empty() && segments_.back().fileSize < 0)
        segments_.back().bytes += bytes;
    else
        segments_.push_back({bytes, -1});
}

// Call this before appending the text: the line that ends the part is built from boundary_ as it
// stands then. A new boundary is also written into the text segments already stored, while file
// segments are skipped because their bytes are a path. Since the boundary can change with any text
// or data part, contentType() has to be read after the last part is added.
void MultipartBody::ensureBoundaryAbsent(const QByteArray& text)
{
    // A text part that holds the boundary would end its part early: choose another one.
    while (text.contains(boundary_)) {
        const QByteArray old = boundary_;
        boundary_ = newBoundary();
        for (Segment& segment : segments_)
            if (segment.fileSize < 0)
                segment.bytes.replace(old, boundary_);
    }
}

void MultipartBody::addPartHeader(const QString& name, const QString* fileName, const QByteArray& contentType)
{
    // Drop the closing line, add the part's header, the closing line follows later.
    const QByteArray closing = "--" + boundary_ + "--\r\n";
    // Relies on the last segment being text that ends in exactly this line. After an earlier part,
    // the chop leaves the CRLF that must precede the next delimiter. In a new body nothing is
    // left, so the empty segment is removed.
    segments_.back().bytes.chop(closing.size());
    if (segments_.back().bytes.isEmpty())
        segments_.pop_back();
    QByteArray header = "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + quotedHeaderValue(name) + '"';
    if (fileName)
        header += "; filename=\"" + quotedHeaderValue(*fileName) + '"';
    header += "\r\n";
    if (fileName)
        header += "Content-Type: " + safeContentType(contentType) + "\r\n";
    header += "\r\n";
    appendBytes(header);
}

void MultipartBody::addField(const QString& name, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    ensureBoundaryAbsent(utf8);
    addPartHeader(name, nullptr, {});
    appendBytes(utf8 + "\r\n--" + boundary_ + "--\r\n");
}

void MultipartBody::addData(const QString& name, const QByteArray& data, const QString& fileName,
                            const QByteArray& contentType)
{
    ensureBoundaryAbsent(data);
    addPartHeader(name, &fileName, contentType);
    appendBytes(data + "\r\n--" + boundary_ + "--\r\n");
}

std::optional<Error> MultipartBody::addFile(const QString& name, const QString& path, const QString& fileName,
                                            const QByteArray& contentType)
{
    const QFileInfo info(path);
    QFile probe(path);
    // Checked before addPartHeader() touches the segments, so a failure leaves the body as it was.
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly))
        return Error{ErrorKind::BodyUnreadable, QStringLiteral("The file “%1” cannot be read.").arg(path)};
    addPartHeader(name, &fileName, contentType);
    // The absolute path keeps the segment valid if the working directory changes before
    // createDevice() decodes it. An empty file is stored with size 0, which still marks a file
    // segment.
    segments_.push_back({QFile::encodeName(info.absoluteFilePath()), probe.size()});
    appendBytes("\r\n--" + boundary_ + "--\r\n");
    return std::nullopt;
}

qint64 MultipartBody::contentLength() const
{
    // The closing line is already in the segments, so a body without parts counts 57 bytes: 51 for
    // the boundary, four dashes and a CRLF.
    qint64 total = 0;
    for (const Segment& segment : segments_)
        total += segment.fileSize >= 0 ? segment.fileSize : segment.bytes.size();
    return total;
}

std::unique_ptr<QIODevice> MultipartBody::createDevice(QString* error) const
{
    std::vector<MultipartDevice::Piece> pieces;
    pieces.reserve(segments_.size());
    for (const Segment& segment : segments_) {
        MultipartDevice::Piece piece;
        if (segment.fileSize >= 0) {
            piece.file = std::make_unique<QFile>(QFile::decodeName(segment.bytes));
            // The size must still match the one contentLength() counted. On a mismatch, the files
            // opened so far are closed as `pieces` is destroyed.
            if (!piece.file->open(QIODevice::ReadOnly) || piece.file->size() != segment.fileSize) {
                if (error)
                    *error = QStringLiteral("The file “%1” cannot be read, or changed since it was added.")
                                 .arg(piece.file->fileName());
                return nullptr;
            }
            piece.size = segment.fileSize;
        } else {
            piece.bytes = segment.bytes;
            piece.size = segment.bytes.size();
        }
        pieces.push_back(std::move(piece));
    }
    return std::make_unique<MultipartDevice>(std::move(pieces));
}

} // namespace net
