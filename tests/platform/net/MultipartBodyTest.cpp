/*
 * Builds multipart/form-data bodies from fields and files on disk and compares the bytes their
 * devices deliver with bodies put together by hand. A body notes a file's size when the file is
 * added and reads its contents only through a device, so the announced length holds only while the
 * file keeps that size. The tests therefore change files between adding, opening and reading, and
 * expect an error at the next step.
 */
#include "platform/net/MultipartBody.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace net;

namespace {

// Opening with WriteOnly empties an existing file, so a second call with the same name replaces
// the contents and can shrink the file. The bytes are flushed when the QFile goes out of scope,
// before the caller uses the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray readAll(const MultipartBody& body, qint64 chunk)
{
    auto device = body.createDevice();
    EXPECT_TRUE(device);
    QByteArray out;
    while (device && !device->atEnd()) {
        const QByteArray piece = device->read(chunk);
        // A failed read gives an empty piece without reaching the end, and would otherwise keep
        // this loop running forever.
        if (piece.isEmpty())
            break;
        out += piece;
    }
    return out;
}

} // namespace

TEST(MultipartBody, WritesFieldsAndFilePartsWithTheExactLength)
{
    QTemporaryDir dir;
    QByteArray jpeg(100'000, '\0');
    // As 7 is odd, the bytes run through all 256 values before repeating. NUL, CR, LF and dashes
    // thus occur in the file part, which must pass through unchanged.
    for (int i = 0; i < jpeg.size(); ++i)
        jpeg[i] = char(i * 7);
    const QString path = writeFile(dir, QStringLiteral("upload.jpg"), jpeg);

    auto body = std::make_shared<MultipartBody>();
    body->addField(QStringLiteral("type"), QStringLiteral("photo"));
    body->addField(QStringLiteral("caption"), QString::fromUtf8("Sunset ☀\r\nsecond line"));
    // addFile() returns an error or nothing, so false means success. Its last argument is the file
    // name sent, here "file" and not upload.jpg.
    ASSERT_FALSE(body->addFile(QStringLiteral("data"), path, QStringLiteral("file")));

    const QByteArray b = body->boundary();
    const QByteArray expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\nphoto\r\n"
        + "--" + b + "\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\n" + QString::fromUtf8("Sunset ☀\r\nsecond line").toUtf8() + "\r\n"
        + "--" + b + "\r\nContent-Disposition: form-data; name=\"data\"; filename=\"file\"\r\n"
        + "Content-Type: application/octet-stream\r\n\r\n" + jpeg + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(body->contentLength(), expected.size());
    EXPECT_EQ(body->contentType(), "multipart/form-data; boundary=" + b);
    // Any read size gives the same bytes, across part boundaries.
    for (const qint64 chunk : {1, 7, 4096, 1 << 20})
        EXPECT_EQ(readAll(*body, chunk), expected) << chunk;

    // The device can be read again from the start (a resend after a redirect).
    auto device = body->createDevice();
    device->read(500);
    ASSERT_TRUE(device->seek(0));
    EXPECT_EQ(device->readAll(), expected);
}

TEST(MultipartBody, NamesCannotBreakTheirHeaderAndFieldsNeverHoldTheBoundary)
{
    MultipartBody body;
    body.addField(QStringLiteral("a\"b\r\nX-Evil: 1"), QStringLiteral("v"));
    const QByteArray bytes = readAll(body, 4096);
    EXPECT_TRUE(bytes.contains("name=\"a%22b%0D%0AX-Evil: 1\"")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("\r\nX-Evil"));

    MultipartBody collide;
    const QByteArray first = collide.boundary();
    // The value holds the boundary in use, so adding it makes the body choose another. A boundary
    // read before the last field was added may therefore be out of date, and the content type with
    // it.
    collide.addField(QStringLiteral("text"), QString::fromLatin1("--" + first + "--"));
    EXPECT_NE(collide.boundary(), first);
    const QByteArray all = readAll(collide, 4096);
    // One delimiter opens the single field and one closes the body. A third would mean that the
    // field's text still contains the boundary.
    EXPECT_EQ(all.count("--" + collide.boundary()), 2);
    EXPECT_EQ(all.size(), collide.contentLength());
}

TEST(MultipartBody, RefusesUnreadableFilesAndFilesThatChangedSize)
{
    QTemporaryDir dir;
    MultipartBody body;
    const auto missing = body.addFile(QStringLiteral("media"), dir.filePath(QStringLiteral("none.jpg")), QStringLiteral("file"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind, ErrorKind::BodyUnreadable);
    EXPECT_TRUE(body.addFile(QStringLiteral("media"), dir.path(), QStringLiteral("file"))); // a folder

    const QString path = writeFile(dir, QStringLiteral("a.jpg"), QByteArray(1000, 'x'));
    ASSERT_FALSE(body.addFile(QStringLiteral("media"), path, QStringLiteral("file")));
    // The body still counts on 1000 bytes, so a file of 10 makes createDevice() return null and
    // name the file in the error.
    writeFile(dir, QStringLiteral("a.jpg"), QByteArray(10, 'x'));
    QString error;
    EXPECT_FALSE(body.createDevice(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("a.jpg")));

    // Shrunk after the device opened it: reading fails instead of sending a short body.
    writeFile(dir, QStringLiteral("a.jpg"), QByteArray(1000, 'x'));
    auto device = body.createDevice();
    ASSERT_TRUE(device);
    QFile::resize(path, 10);
    // Larger than the file part and its headers together, so a single read has to reach the bytes
    // that are gone.
    QByteArray buffer(4096, '\0');
    EXPECT_EQ(device->read(buffer.data(), buffer.size()), -1);
}
