#include "Artwork.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

namespace {

using artwork::ImageSpec;

const QString imagesFolder = QStringLiteral(KELVANE_BUNDLE_DIR "/images");

bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) > 0)
                return true;
        }
    }
    return false;
}

// Chunk types of a PNG file, in order.
std::vector<QByteArray> pngChunks(const QByteArray& bytes)
{
    std::vector<QByteArray> chunks;
    qsizetype at = 8;
    while (at + 8 <= bytes.size()) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
        const quint32 length = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
        chunks.push_back(bytes.mid(at + 4, 4));
        at += 12 + qsizetype(length);
    }
    return chunks;
}

TEST(Artwork, EveryImageIsDrawnAtOneAndTwiceItsPointSize)
{
    ASSERT_FALSE(artwork::manifest().empty());
    for (const ImageSpec& spec : artwork::manifest()) {
        SCOPED_TRACE(spec.name.toStdString());
        ASSERT_GT(spec.size.width(), 0);
        ASSERT_GT(spec.size.height(), 0);
        ASSERT_EQ(spec.size.toSize(), spec.size) << "point sizes are whole numbers";
        const QImage single = artwork::renderImage(spec, 1);
        const QImage twice = artwork::renderImage(spec, 2);
        EXPECT_EQ(single.size(), spec.size.toSize());
        EXPECT_EQ(twice.size(), spec.size.toSize() * 2);
        EXPECT_TRUE(hasInk(single)) << "the 1x image is empty";
        EXPECT_TRUE(hasInk(twice)) << "the 2x image is empty";
    }
}

TEST(Artwork, NamesAreUniqueAndFoundByName)
{
    std::set<QString> seen;
    for (const ImageSpec& spec : artwork::manifest()) {
        EXPECT_TRUE(seen.insert(spec.name).second) << spec.name.toStdString();
        EXPECT_EQ(artwork::findImage(spec.name), &spec);
        EXPECT_FALSE(spec.name.contains(QLatin1Char('@')) || spec.name.endsWith(QLatin1String(".png")))
            << spec.name.toStdString();
    }
    EXPECT_EQ(artwork::findImage(QStringLiteral("no_such_image")), nullptr);
}

// The build wrote every file, and a fresh drawing in this process gives the same bytes: the
// output does not depend on the run.
TEST(Artwork, BuiltFilesMatchAFreshDrawingByteForByte)
{
    for (const ImageSpec& spec : artwork::manifest()) {
        for (int scale : {1, 2}) {
            const QString name = artwork::fileName(spec.name, scale);
            SCOPED_TRACE(name.toStdString());
            QFile file(imagesFolder + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "not built";
            const QByteArray fresh = artwork::encodePng(artwork::renderImage(spec, scale));
            EXPECT_TRUE(file.readAll() == fresh);
            EXPECT_TRUE(artwork::encodePng(artwork::renderImage(spec, scale)) == fresh);
        }
    }
}

TEST(Artwork, FilesCarryNoTimeOrTextChunks)
{
    const QByteArray bytes = artwork::encodePng(artwork::renderImage(artwork::manifest().front(), 2));
    ASSERT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
    for (const QByteArray& chunk : pngChunks(bytes)) {
        for (const char* forbidden : {"tIME", "tEXt", "zTXt", "iTXt"})
            EXPECT_NE(chunk, QByteArray(forbidden));
    }
    const QImage loaded = QImage::fromData(bytes, "PNG");
    EXPECT_EQ(loaded.size(), artwork::manifest().front().size.toSize() * 2);
}

// A three-part family is complete: every left, centre or right piece has its two siblings of the
// same height.
TEST(Artwork, ThreePartFamiliesAreComplete)
{
    static const QRegularExpression piece(QStringLiteral("^(.*)_(left|center|right)(_on|_hl|_vert|_big)?$"));
    for (const ImageSpec& spec : artwork::manifest()) {
        const auto match = piece.match(spec.name);
        if (!match.hasMatch() || spec.name.contains(QLatin1String("_top_")) || spec.name.contains(QLatin1String("_bottom_")))
            continue;
        for (const char* side : {"left", "center", "right"}) {
            const QString sibling = match.captured(1) + QLatin1Char('_') + QLatin1String(side) + match.captured(3);
            const ImageSpec* found = artwork::findImage(sibling);
            ASSERT_NE(found, nullptr) << spec.name.toStdString() << " lacks " << sibling.toStdString();
            EXPECT_EQ(found->size.height(), spec.size.height()) << sibling.toStdString();
        }
    }
}

// Every image name the application's code asks for by a literal is in the manifest.
TEST(Artwork, EveryNameTheCodeAsksForIsDrawn)
{
    static const QRegularExpression call(
        QStringLiteral(R"(imageNamed\(\s*(?:QStringLiteral\(|QLatin1String\(|u)?\"([^\"]+)\")"));
    QStringList missing;
    int asked = 0;
    QDirIterator files(QStringLiteral(KELVANE_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = call.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured(1);
            ++asked;
            if (!artwork::findImage(name))
                missing << name + QStringLiteral(" (") + file.fileName() + QLatin1Char(')');
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
