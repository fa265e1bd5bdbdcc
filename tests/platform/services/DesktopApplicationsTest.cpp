#include "platform/services/DesktopApplications.h"
#include "support/DesktopFixture.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace {

DesktopApplications::Locations fixtureLocations(QStringList languages = {})
{
    return fixtureDesktopLocations(std::move(languages));
}

QStringList ids(const std::vector<DesktopApplication>& applications)
{
    QStringList list;
    for (const DesktopApplication& application : applications)
        list << application.id;
    return list;
}

TEST(DesktopApplications, ApplicationsForATypeComeInTheDesktopsOrder)
{
    // The default first (the first one listed is not installed), then the added association,
    // then every other entry listing the type (or its family), by name. Left out: an entry the
    // user hid, one removed from the type, a link, a terminal program, one not to be shown, one
    // for another desktop, one whose TryExec or program is missing, one that would put the file
    // in a quoted shell line, and one of another type.
    EXPECT_EQ(ids(DesktopApplications::applicationsForType("image/tiff", fixtureLocations())),
              (QStringList{"default.desktop", "added.desktop", "org.example.Flat.desktop", "painter.desktop",
                           "viewer.desktop"}));
    EXPECT_EQ(ids(DesktopApplications::applicationsForType("image/png", fixtureLocations())),
              (QStringList{"painter.desktop", "viewer.desktop"}));
    EXPECT_TRUE(DesktopApplications::applicationsForType("application/pdf", fixtureLocations()).empty());
}

TEST(DesktopApplications, NamesIconsAndEntriesAreTheApplicationsOwn)
{
    const auto viewer = DesktopApplications::applicationWithId("viewer.desktop", fixtureLocations({"de_DE", "de"}));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->name, "Fotobetrachter");
    EXPECT_EQ(viewer->icon, "viewer-icon");
    EXPECT_EQ(viewer->categories, (QStringList{"Graphics", "Viewer"}));
    EXPECT_EQ(DesktopApplications::applicationWithId("viewer.desktop", fixtureLocations())->name, "Photo Viewer");
    const QImage icon = DesktopApplications::iconImage(*viewer, 32, fixtureLocations());
    EXPECT_FALSE(icon.isNull());
    EXPECT_LE(icon.width(), 48);
    // The user's hidden entry masks the system's one of the same ID; a sub-folder names its ID.
    EXPECT_FALSE(DesktopApplications::applicationWithId("editor.desktop", fixtureLocations()));
    EXPECT_TRUE(DesktopApplications::applicationWithId("kde-quoted.desktop", fixtureLocations()));
}

TEST(DesktopApplications, CommandsExpandTheFieldCodesIntoSeparateArguments)
{
    const QString a = QStringLiteral("/tmp/a photo; $(id).tiff");
    const QString b = QStringLiteral("/tmp/-b.tiff");
    const QString urlA = QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded);
    const QString urlB = QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded);
    const struct
    {
        const char* exec;
        std::optional<QStringList> arguments; // after the program /bin/true; nullopt: refused
    } cases[] = {
        {"/bin/true --view %F", QStringList{"--view", a, b}},
        {"/bin/true %f", QStringList{a}},
        {"/bin/true %U", QStringList{urlA, urlB}},
        {"/bin/true --file=%f --name=%c", QStringList{"--file=" + a, "--name=Test App"}},
        {"/bin/true run org.example.Flat @@u %U @@", QStringList{"run", "org.example.Flat", "@@u", urlA, urlB, "@@"}},
        {"/bin/true %i %k", QStringList{"--icon", "test-icon", "/fixture/test.desktop", a, b}},
        {"/bin/true -a %d %D %n %N %v %m 100%%", QStringList{"-a", "100%", a, b}},
        {"/bin/true", QStringList{a, b}},
        {"\"/bin/true\" \"two words\" \"a \\\"b\\\" \\$c \\\\ d\"", QStringList{"two words", "a \"b\" $c \\ d", a, b}},
        {"sh -c \"/bin/true %f\"", std::nullopt},
        {"/bin/true \"%F\"", std::nullopt},
        {"/bin/true \"open", std::nullopt},
        {"/bin/true \"a \\q\"", std::nullopt},
        {"%f /bin/true", std::nullopt},
        {"/nonexistent/program %f", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        DesktopApplication application;
        application.name = "Test App";
        application.icon = "test-icon";
        application.file = "/fixture/test.desktop";
        application.exec = QString::fromUtf8(c.exec);
        const auto command = DesktopApplications::commandForFiles(application, {a, b});
        ASSERT_EQ(command.has_value(), c.arguments.has_value());
        if (!command)
            continue;
        EXPECT_TRUE(command->program.endsWith("true"));
        EXPECT_EQ(command->arguments, *c.arguments);
    }
}

} // namespace
