/*
 * Checks the drawn artwork from three sides: the manifest's own consistency, the PNG files the
 * build left in the bundle, and the image names the application asks for. Specs from the manifest
 * are rendered at scale 1 and 2, encoded, and compared with sizes, bytes or files on disk. The
 * last test runs the other way, scanning sources and resources with regular expressions and
 * looking each name up in the manifest. The tests share only the constant images folder, so they
 * can run in any order, but the byte comparison needs the bundle to be built first.
 */
#include "Artwork.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

namespace {

using artwork::ImageSpec;

// The literals are joined by the preprocessor, so the build must define KELVANE_BUNDLE_DIR as a
// quoted string.
const QString imagesFolder = QStringLiteral(KELVANE_BUNDLE_DIR "/images");

// One pixel with alpha above zero is enough, and an image without rows counts as empty. Rows are
// read as QRgb, so the image must have 32 bits per pixel with alpha in the top byte; another
// format would be misread.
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
    // The first chunk follows the 8-byte PNG signature, which is skipped here without a check, so
    // callers test it first.
    qsizetype at = 8;
    // A chunk header is 8 bytes, four of length and four of type. With fewer left the loop ends,
    // so a cut-off tail is never read past the end.
    while (at + 8 <= bytes.size()) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
        // PNG stores the length with the highest byte first: 0, 0, 0, 13 gives 13.
        const quint32 length = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
        chunks.push_back(bytes.mid(at + 4, 4));
        // A chunk takes its data plus 12 bytes for length, type and checksum. An IHDR of 13 data
        // bytes at offset 8 puts the next chunk at 8 + 12 + 13 = 33.
        at += 12 + qsizetype(length);
    }
    return chunks;
}

TEST(Artwork, EveryImageIsDrawnAtOneAndTwiceItsPointSize)
{
    // Without this an empty manifest would pass, as the loop would check nothing.
    ASSERT_FALSE(artwork::manifest().empty());
    for (const ImageSpec& spec : artwork::manifest()) {
        SCOPED_TRACE(spec.name.toStdString());
        ASSERT_GT(spec.size.width(), 0);
        ASSERT_GT(spec.size.height(), 0);
        // toSize() rounds, so a width of 10.5 becomes 11 and no longer equals the original.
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
        // insert() reports false in second when the name was already there, which is how a
        // duplicate shows.
        EXPECT_TRUE(seen.insert(spec.name).second) << spec.name.toStdString();
        // Compares addresses, not contents: findImage must return the manifest's own element, so
        // manifest() has to hand out the same storage on each call.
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
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole PNG files into
            // the log.
            EXPECT_TRUE(file.readAll() == fresh);
            // A second drawing in the same process shows whether the first one left state behind
            // that changes the result.
            EXPECT_TRUE(artwork::encodePng(artwork::renderImage(spec, scale)) == fresh);
        }
    }
}

// Writing into a folder refreshes it: every file at both scales, and PNGs of names that left the
// manifest are removed.
TEST(Artwork, WritingReplacesTheFolderContents)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // This name must stay out of the manifest. If the file survived, it would also raise the count
    // of PNG files below by one.
    QFile stale(folder.filePath(QStringLiteral("retired_image@2x.png")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    QFile other(folder.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QString error;
    ASSERT_TRUE(artwork::writeImages(folder.path(), &error)) << error.toStdString();
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    // Two files per spec, one for each scale, and nothing else ending in .png.
    EXPECT_EQ(files.size(), qsizetype(artwork::manifest().size() * 2));
    EXPECT_FALSE(stale.exists());
    // Only PNG files are cleared away; a file of another kind in the folder has to survive.
    EXPECT_TRUE(other.exists());
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("button_left@2x.png"))));
}

TEST(Artwork, FilesCarryNoTimeOrTextChunks)
{
    const QByteArray bytes = artwork::encodePng(artwork::renderImage(artwork::manifest().front(), 2));
    // Must hold before pngChunks runs, because that function starts reading right behind the
    // signature.
    ASSERT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
    for (const QByteArray& chunk : pngChunks(bytes)) {
        for (const char* forbidden : {"tIME", "tEXt", "zTXt", "iTXt"})
            EXPECT_NE(chunk, QByteArray(forbidden));
    }
    // Decoding the bytes again shows that the file is still a readable PNG of the right size, not
    // merely one without the listed chunks.
    const QImage loaded = QImage::fromData(bytes, "PNG");
    EXPECT_EQ(loaded.size(), artwork::manifest().front().size.toSize() * 2);
}

// The three-part families controls draw by base name, and the nine-part frames: every piece is
// there, caps and corners line up with their neighbours, and the stretched pieces are one point.
TEST(Artwork, PartFamiliesAreCompleteAndFitTogether)
{
    struct Family
    {
        const char* base;
        const char* suffix;
        bool vertical;
    };
    // The side goes between base and suffix, so {"button", "_on"} asks for button_left_on, while
    // the base "adjuster_bar_on" with no suffix asks for adjuster_bar_on_left.
    const Family threeParts[] = {
        {"button", "", false}, {"button", "_on", false}, {"btn", "", false}, {"btn", "_big", false},
        {"slider", "", false}, {"adjuster_bar", "", false}, {"adjuster_bar_on", "", false},
        {"switch", "", false}, {"text", "", false}, {"text", "_hl", false}, {"progress", "", false},
        {"progress", "_fill", false}, {"scroll_bar", "", false}, {"scroll_btn", "", false},
        {"scroll_bar", "_vert", true}, {"scroll_btn", "_vert", true},
    };
    for (const Family& family : threeParts) {
        SCOPED_TRACE(std::string(family.base) + family.suffix);
        const auto piece = [&](const char* side) {
            return artwork::findImage(QStringLiteral("%1_%2%3").arg(QLatin1String(family.base), QLatin1String(side),
                                                                    QLatin1String(family.suffix)));
        };
        const ImageSpec* start = piece("left");
        const ImageSpec* middle = piece("center");
        const ImageSpec* end = piece("right");
        // findImage gives null for an unknown name, so this has to stop the test before the sizes
        // are read through the pointers.
        ASSERT_TRUE(start && middle && end);
        // Vertical families keep the words left and right for their two ends. The pieces are
        // stacked, so their widths must agree and the middle one is one point high.
        if (family.vertical) {
            EXPECT_EQ(start->size.width(), middle->size.width());
            EXPECT_EQ(end->size.width(), middle->size.width());
            EXPECT_EQ(middle->size.height(), 1);
        } else {
            EXPECT_EQ(start->size.height(), middle->size.height());
            EXPECT_EQ(end->size.height(), middle->size.height());
            EXPECT_EQ(middle->size.width(), 1);
        }
    }

    // Nine-part frames by their naming schemes: "<prefix>_<column>_<row>" or "<prefix>_<row>_<column>".
    const char* const columns[] = {"left", "center", "right"};
    const char* const rows[] = {"top", "center", "bottom"};
    // With rowFirst the row comes before the column: help_top_left, but dialog_left_top.
    for (const auto& [prefix, rowFirst] : {std::pair{"dialog", false}, {"notification", false}, {"help", true}}) {
        SCOPED_TRACE(prefix);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QString name = rowFirst
                    ? QStringLiteral("%1_%2_%3").arg(QLatin1String(prefix), QLatin1String(rows[row]), QLatin1String(columns[column]))
                    : QStringLiteral("%1_%2_%3").arg(QLatin1String(prefix), QLatin1String(columns[column]), QLatin1String(rows[row]));
                const ImageSpec* cell = artwork::findImage(name);
                ASSERT_NE(cell, nullptr) << name.toStdString();
                // Compares two conditions, so it works both ways: the center column must be one
                // point wide, and the outer columns must not be.
                EXPECT_EQ(cell->size.width() == 1, column == 1) << name.toStdString();
                EXPECT_EQ(cell->size.height() == 1, row == 1) << name.toStdString();
            }
        }
    }
}

// Names in code and in the bundle's files that must be drawn.
QStringList namesAskedFor(const QString& folder, const QStringList& patterns, QStringList* threePartBases)
{
    // A literal handed to imageNamed or to a setter of an image name ("setIconImageName",
    // "setPatternImageName", "setThreePartImageName"...), and a base name handed to the
    // three-part drawing.
    static const QRegularExpression call(QStringLiteral(
        R"re((imageNamed|ImageNamed|[A-Za-z]*ImageName)\(\s*(?:QStringLiteral\(|QLatin1String\(|u)?"([^"]+)")re"));
    // The text skipped before the name may hold neither a semicolon nor a quote, so the match
    // stays in one statement and takes the first string literal, provided it follows a comma.
    static const QRegularExpression threePart(QStringLiteral(R"re(drawNamedThreePartImage\([^;"]*?,\s*"([^"]+)")re"));
    // Keys by which files of the bundle name images: "key": "name", key = "name" or
    // <key>key</key><string>name</string>.
    static const QRegularExpression keyed(QStringLiteral(
        R"re((?:"|<key>)(threePartImageName|iconImageName|highlightedImageName|disabledImageName|imageName|image|alternateImage|patternImageName)(?:"\s*[:=]\s*|</key>\s*<string>)"?([^"<]+)["<])re"));
    QStringList names;
    QDirIterator files(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = call.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            // The called function's name decides the list: a literal given to
            // setThreePartImageName is a base whose three pieces are needed, any other is a
            // complete image name.
            if (match.captured(1).startsWith(QLatin1String("setThreePart")) || match.captured(1).startsWith(QLatin1String("threePart")))
                *threePartBases << match.captured(2);
            else
                names << match.captured(2);
        }
        for (auto it = threePart.globalMatch(text); it.hasNext();)
            *threePartBases << it.next().captured(1);
        for (auto it = keyed.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            if (match.captured(1) == QLatin1String("threePartImageName"))
                *threePartBases << match.captured(2);
            else
                names << match.captured(2);
        }
    }
    return names;
}

// Every image name the application asks for by a literal, in its code or in the bundle's nibs
// and property lists, is in the manifest; a three-part base name needs its three pieces.
TEST(Artwork, EveryNameTheApplicationAsksForIsDrawn)
{
    // Both scans append to this one list, so it is expanded only after the second.
    QStringList bases;
    QStringList names = namesAskedFor(QStringLiteral(KELVANE_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, &bases);
    names << namesAskedFor(QStringLiteral(KELVANE_RESOURCES_DIR),
                           {QStringLiteral("*.nib"), QStringLiteral("*.json"), QStringLiteral("*.plist"), QStringLiteral("*.xml")},
                           &bases);
    // A base "button" adds button_left, button_center and button_right to the names to look up.
    for (const QString& base : bases) {
        for (const char* side : {"_left", "_center", "_right"})
            names << base + QLatin1String(side);
    }
    QStringList missing;
    // Taken by value because a .png ending is cut off before the lookup; manifest names have none.
    for (QString name : names) {
        if (name.endsWith(QLatin1String(".png")))
            name.chop(4);
        if (!artwork::findImage(name))
            missing << name;
    }
    // A name used in several places is reported once, and all missing names appear in a single
    // failure.
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << "not in the manifest:\n" << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
