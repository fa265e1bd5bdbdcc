/*
 * Checks that adding a photo to the desktop's shared XBEL list of recent files touches only that
 * photo's entry. Each test works on a list in a temporary folder, calls add with a fixed time and
 * reads the file back from disk, as a DOM tree or as raw bytes. The DOM helpers give a null
 * element when nothing matches, and a null element answers further lookups with null, so chained
 * lookups need no checks on the way. Where add refuses, the file must keep its bytes.
 */
#include "platform/foundation/RecentlyUsedFiles.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Fixed times in UTC with milliseconds, so that the attributes written to the list can be compared
// as exact text.
const QDateTime kFirst = QDateTime::fromString("2024-03-01T10:00:00.000Z", Qt::ISODateWithMs);
const QDateTime kLater = QDateTime::fromString("2024-03-02T11:30:00.000Z", Qt::ISODateWithMs);

// Another application's list as GTK writes it: one photo, with its own application record.
const char kOthersList[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/u/notes.txt" added="2024-01-01T00:00:00.000Z" modified="2024-01-01T00:00:00.000Z" visited="2024-01-01T00:00:00.000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:groups><bookmark:group>Editors</bookmark:group></bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="Text Editor" exec="&apos;gedit %u&apos;" modified="2024-01-01T00:00:00.000Z" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

// Gives an empty array when the file cannot be opened. A missing list then fails at setContent, as
// empty text is not a document.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE leaves the function with a plain return, so this has to be void. The file is closed,
// and its buffer written out, when it goes out of scope, before the caller reads the path.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Looks at direct children of the root and compares href as text, so the caller must pass the
// address already percent-encoded.
QDomElement bookmarkFor(const QDomDocument& list, const QString& href)
{
    for (QDomElement b = list.documentElement().firstChildElement("bookmark"); !b.isNull();
         b = b.nextSiblingElement("bookmark"))
        if (b.attribute("href") == href)
            return b;
    return {};
}

// Element names are matched with their prefix as one string, which suits a document parsed without
// namespace processing.
QDomElement applicationIn(const QDomElement& bookmark, const QString& name)
{
    const QDomElement applications =
        bookmark.firstChildElement("info").firstChildElement("metadata").firstChildElement("bookmark:applications");
    for (QDomElement a = applications.firstChildElement("bookmark:application"); !a.isNull();
         a = a.nextSiblingElement("bookmark:application"))
        if (a.attribute("name") == name)
            return a;
    return {};
}

TEST(RecentlyUsedFilesTest, AddsAndUpdatesThePhotoKeepingEveryOtherEntry)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString list = folder.filePath("recently-used.xbel");
    writeAll(list, kOthersList);
    const QString photo = folder.filePath("my holiday ä.png");
    // Slashes stay as they are, while each space becomes %20 and the ä becomes the percent-encoded
    // form of its UTF-8 bytes.
    const QString href = "file://" + QUrl::toPercentEncoding(photo, "/");

    // No file is ever made at the photo's path, so the image/png expected below has to come from
    // the name. The two calls differ only in their time.
    ASSERT_TRUE(RecentlyUsedFiles::add(list, photo, "Kelvane", "'kelvane %u'", kFirst));
    ASSERT_TRUE(RecentlyUsedFiles::add(list, photo, "Kelvane", "'kelvane %u'", kLater));

    QDomDocument document;
    ASSERT_TRUE(document.setContent(readAll(list)));
    // Two and not three: the second add must find the photo's bookmark and update it. That keeps
    // "added" at the first time, moves "modified" to the later one and raises the application's
    // count to 2.
    EXPECT_EQ(document.documentElement().elementsByTagName("bookmark").size(), 2);
    const QDomElement ours = bookmarkFor(document, href);
    ASSERT_FALSE(ours.isNull()) << readAll(list).toStdString();
    EXPECT_EQ(ours.attribute("added"), "2024-03-01T10:00:00.000Z");
    EXPECT_EQ(ours.attribute("modified"), "2024-03-02T11:30:00.000Z");
    EXPECT_EQ(ours.firstChildElement("info")
                  .firstChildElement("metadata")
                  .firstChildElement("mime:mime-type")
                  .attribute("type"),
              "image/png");
    const QDomElement kelvane = applicationIn(ours, "Kelvane");
    EXPECT_EQ(kelvane.attribute("exec"), "'kelvane %u'");
    EXPECT_EQ(kelvane.attribute("count"), "2");

    // The foreign entry must come through both rewrites with its count of 3 and its group intact.
    const QDomElement others = bookmarkFor(document, "file:///home/u/notes.txt");
    ASSERT_FALSE(others.isNull());
    EXPECT_EQ(applicationIn(others, "Text Editor").attribute("count"), "3");
    EXPECT_EQ(
        others.firstChildElement("info").firstChildElement("metadata").firstChildElement("bookmark:groups").text(),
        "Editors");
}

TEST(RecentlyUsedFilesTest, ANewListIsPrivateAndReadableByTheDesktop)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString list = folder.filePath("recently-used.xbel");
    // There is no list yet, so add has to create one, including the root element and its namespace
    // declarations.
    ASSERT_TRUE(RecentlyUsedFiles::add(list, "/photos/a.jpg", "Kelvane", "'kelvane %u'", kFirst));
    // The mask picks out the group and other bits; a result of 0 means that none of them is set.
    EXPECT_EQ(QFileInfo(list).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), 0);
    QDomDocument document;
    ASSERT_TRUE(document.setContent(readAll(list), true)); // with namespaces: the prefixes are declared
    EXPECT_FALSE(bookmarkFor(document, "file:///photos/a.jpg").isNull());
}

TEST(RecentlyUsedFilesTest, AListItCannotReadIsLeftAlone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // One byte over the limit, the smallest size that must be refused for its length.
    const QByteArray tooLarge(RecentlyUsedFiles::kMaximumBytes + 1, ' ');
    const QByteArray cases[] = {
        "<xbel version=\"1.0\"><bookmark href=", // cut short
        "<?xml version=\"1.0\"?><html/>", // another kind of file
        "<xbel xmlns:bookmark=\"urn:other\"/>", // its prefix means something else
        tooLarge,
    };
    for (const QByteArray& contents : cases) {
        SCOPED_TRACE(contents.left(40).toStdString());
        // The same path serves every case; opening it with WriteOnly truncates it, so nothing of
        // the previous case remains.
        const QString list = folder.filePath("recently-used.xbel");
        writeAll(list, contents);
        QString error;
        EXPECT_FALSE(RecentlyUsedFiles::add(list, "/photos/a.jpg", "Kelvane", "'kelvane %u'", kFirst, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readAll(list), contents);
    }
    // A file address needs an absolute path, so a relative one is refused, and before any list is
    // created.
    EXPECT_FALSE(RecentlyUsedFiles::add(folder.filePath("list.xbel"), "relative.jpg", "Kelvane", "x", kFirst));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("list.xbel")));
}

} // namespace
