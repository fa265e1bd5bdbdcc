#pragma once

#include "platform/net/NetResult.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>
#include <vector>

namespace net {

// A "multipart/form-data" body. Text fields are held in memory; a file part is read from its
// file in pieces while the body is sent, never loaded whole. The length is known before
// sending (the request's Content-Length), and a file that changes size meanwhile fails the
// request instead of sending a body of another length.
class MultipartBody
{
public:
    MultipartBody();

    void addField(const QString& name, const QString& value);
    // Adds the file at `path` as a part. Fails (and adds nothing) when it is not a readable
    // regular file.
    std::optional<Error> addFile(const QString& name, const QString& path, const QString& fileName,
                                 const QByteArray& contentType = "application/octet-stream");
    // A part from bytes already in memory.
    void addData(const QString& name, const QByteArray& data, const QString& fileName,
                 const QByteArray& contentType = "application/octet-stream");

    QByteArray boundary() const { return boundary_; }
    QByteArray contentType() const { return "multipart/form-data; boundary=" + boundary_; }
    // The exact number of bytes the body sends.
    qint64 contentLength() const;

    // A fresh, open, seekable reader of the whole body; its files are opened now. Null with
    // `error` set when a file can no longer be opened.
    std::unique_ptr<QIODevice> createDevice(QString* error = nullptr) const;

private:
    struct Segment
    {
        QByteArray bytes;  // text, or the path of a file segment
        qint64 fileSize = -1; // >= 0: a file segment of this many bytes
    };
    void addPartHeader(const QString& name, const QString* fileName, const QByteArray& contentType);
    void appendBytes(const QByteArray& bytes);
    void ensureBoundaryAbsent(const QByteArray& text);

    QByteArray boundary_;
    std::vector<Segment> segments_;
};

} // namespace net
