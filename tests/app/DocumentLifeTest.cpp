// The life of the one document: every way a photo comes in, the start screen, extra source
// photos for the erase, revert, printing and quitting, through the real window in this process.
#include "ShellTestSupport.h"

#include "kit/TKProgress.h"

#include "app/DocumentPrinting.h"
#include "app/PictavoExtraSources.h"
#include "app/PictavoPasteboard.h"
#include "app/SingleInstance.h"
#include "canvas/TKImageView.h"
#include "editor/TKCameraBrowserWindowController.h"
#include "kit/NGDropView.h"
#include "kit/NGTextView.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/graphics/ColorTransform.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/services/TKAbstractButton.h"
#include "support/TestColorProfiles.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLocalServer>
#include <QMimeData>
#include <QUrl>

#include <cstring>
#include <set>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The sum is taken modulo 23, so v runs from 0 to 22 and the channels stay within 90–112, 140–162
// and 70–92: pixel (1, 1) gives v = 20 and the colour (110, 160, 90). It depends on the position
// alone, so two calls make the same picture, and nothing in it comes near white, which the
// printing test relies on to tell photo from paper.
std::array<std::uint8_t, 3> texture(int x, int y)
{
    const int v = (x * 7 + y * 13) % 23;
    return {std::uint8_t(90 + v), std::uint8_t(140 + v), std::uint8_t(70 + v)};
}

// One flat colour, for photos that the cases tell apart by size or file name and not by what they
// show.
std::shared_ptr<const Bitmap> plain(int width, int height, std::uint8_t grey)
{
    return makeBitmap(width, height, [grey](int, int) { return std::array<std::uint8_t, 3>{grey, grey, grey}; });
}

// Builds the file in memory, so a case can put image bytes on a drag or the clipboard without a
// file behind them. When the encoder cannot finish, the result is an empty array instead of an
// error.
QByteArray encoded(const std::shared_ptr<const Bitmap>& bitmap, std::string_view type)
{
    auto destination = ImageDestination::createWithData(type, 1);
    destination->addImage(bitmap);
    return destination->finalize() ? destination->data() : QByteArray();
}

// Validates the menu item of `command` and, when enabled, sends its action; answers whether it
// was enabled.
bool perform(PictavoMenus::Command command)
{
    // The order of the three tests matters: a command without a menu item gives false, and an item
    // that validation turns down does not get its action sent. A caller that expects a refusal can
    // therefore also check that nothing happened.
    MenuItem* item = menuItemFor(command);
    return item && item->validate() && item->sendAction();
}

// A drag of `data` entering `view` and dropped on its middle, as the window system delivers it.
bool dropOn(View* view, const QMimeData& data)
{
    const QPoint middle(view->width() / 2, view->height() / 2);
    // sendEvent delivers before it returns, so the events may live on the stack and point at the
    // caller's data.
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    // A view that refuses the entering drag gets no drop event, just as in a real drag. Refusal of
    // either event gives false.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);
    return drop.isAccepted();
}

// The helpers use ASSERT in void functions. A failed ASSERT leaves the helper only, so the calling
// test goes on and reports its own failures after it.
class DocumentLifeTest : public ShellTest
{
protected:
    // The photo every case starts from: a JPEG with a camera make in its properties.
    void openBase()
    {
        // Tests call this once per round. The same path is written and opened again each time,
        // which puts a fresh unedited photo in front of the next case.
        base = path("base.jpg");
        Dictionary tiff;
        tiff.set(kImagePropertyTIFFMake, QStringLiteral("BaseCam"));
        Dictionary properties;
        properties.set(kImagePropertyTIFFDictionary, tiff);
        ASSERT_TRUE(writeImage(base, "public.jpeg", makeBitmap(320, 240, texture), properties));
        open(base);
        ASSERT_TRUE(controller());
        // The state keeps the absolute path, so the expected value goes through QFileInfo here and
        // in the tests below.
        ASSERT_EQ(controller()->state().currentImageURL, QFileInfo(base).absoluteFilePath());
    }

    QString baseMake() const
    {
        // A photo without properties and one without a camera make both give an empty string.
        // Comparing with "BaseCam" therefore proves that the properties are there and are those of
        // the base photo.
        const auto& properties = controller()->state().imageProperties;
        if (!properties)
            return {};
        return properties->dictionary(kImagePropertyTIFFDictionary).string(kImagePropertyTIFFMake).value_or(QString());
    }

    // The disc region selected and erased with method 0, precision 0.
    void paintAndErase()
    {
        // The stroke makes the selection that the erase works on, so it has to come before
        // applyEraseWithMethod. The erase finishes during settle, not in the call itself.
        stroke({{150, 110}, {160, 116}, {170, 120}});
        controller()->painterView()->setEraseQuality(0);
        controller()->applyEraseWithMethod(0);
        settle();
        // The progress panel fades out before the window takes input again.
        ASSERT_TRUE(pumpUntil([this] { return !controller()->state().isDisabledInteraction; }));
    }

    // After the application ended: a new document controller, as a new launch would make.
    void startAgain()
    {
        // The delegate is a plain pointer to the old controller, so it is cleared before the
        // assignment destroys that controller and set again once the new one exists. Closing the
        // document comes first, while its controller is still the delegate.
        documents->closeDocument();
        Application::shared().setDelegate(nullptr);
        documents = std::make_unique<NGDocumentController>();
        Application::shared().setDelegate(documents.get());
    }

    // Path of the base photo, empty until openBase has run; later checks compare against it to see
    // whether the base photo is still the open one.
    QString base;
};

TEST_F(DocumentLifeTest, DropsAndPastesOpenImageDataAndReadableFilesOnly)
{
    const QString raw = path("SHOT.CR2"); // PNG bytes behind a camera-raw name: read by content
    ASSERT_TRUE(writeImage(raw, "public.png", makeBitmap(30, 20, texture)));
    const QString webp = path("shot.webp"); // a type the readers take beyond the classic list
    // The copy holds PNG bytes too, which is why both file cases expect the type public.png
    // whatever their names say.
    ASSERT_TRUE(QFile::copy(raw, webp));
    const QString text = path("notes.txt");
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(text).open(QIODevice::WriteOnly);

    enum class Path { Refused, File, ImageData };
    struct Case
    {
        // Also read by the checks: a name that starts with 'P' stands for the PNG data, 16 pixels
        // high, and the other accepted data case is the TIFF, 18 high.
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool pluginMode;
        Path expected;
        // Used by the cases that expect Path::File; the others leave it empty.
        QString file = {};
    };
    const std::vector<Case> cases{
        {"TIFF data", [](QMimeData& d) { d.setData("image/tiff", encoded(plain(26, 18, 90), "public.tiff")); }, false,
         Path::ImageData},
        {"PNG data", [](QMimeData& d) { d.setData("image/png", encoded(plain(22, 16, 90), "public.png")); }, false,
         Path::ImageData},
        {"file list with .CR2", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(raw)}); }, false, Path::File, raw},
        {"file list with .webp", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(webp)}); }, false, Path::File,
         webp},
        {"file list with .txt", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(text)}); }, false, Path::Refused},
        {"only an http address", [](QMimeData& d) { d.setUrls({QUrl("http://example.org/photo.jpg")}); }, false,
         Path::Refused},
        {"empty file list", [](QMimeData& d) { d.setData("text/uri-list", QByteArray()); }, false, Path::Refused},
        {"TIFF data in plug-in mode",
         [](QMimeData& d) { d.setData("image/tiff", encoded(plain(26, 18, 90), "public.tiff")); }, true, Path::Refused},
    };
    // Three routes times eight cases give 24 rounds. The same table serves all routes, so pasting
    // and dropping have to agree on what they take.
    for (const char* route : {"paste", "drop on the paint canvas", "drop on the crop canvas"}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(route) + ": " + test.name);
            // Each round starts from the base photo again, so a refusal can be recognised by the
            // base photo still being open with its JPEG type.
            openBase();
            PictavoViewController* c = controller();
            // Set after the base photo has been opened and cleared again below, so the mode covers
            // the paste or drop alone and does not reach the next round.
            c->state().pluginMode = test.pluginMode;
            QMimeData data;
            test.fill(data);
            bool accepted = false;
            if (std::string_view(route) == "paste") {
                // The clipboard takes ownership of what it is given. The local data cannot be
                // handed over, so a heap copy is made and released to it.
                QGuiApplication::clipboard()->setMimeData(Pasteboard(&data).copyMimeData().release());
                accepted = perform(PictavoMenus::Paste);
            } else {
                // The two canvases have different classes; the casts give both branches of the
                // conditional the common type View*.
                View* target = std::string_view(route) == "drop on the paint canvas"
                                   ? static_cast<View*>(c->painterView())
                                   : static_cast<View*>(c->state().responderView);
                ASSERT_TRUE(target);
                accepted = dropOn(target, data);
            }
            // Whether the data was accepted is known at once, but the photo is open only after the
            // pending work has run.
            settle();
            c->state().pluginMode = false;
            // The menu item and the drop events have to give the same answer: a refusal shows as a
            // disabled Paste or as an unaccepted drag, not as an error afterwards.
            EXPECT_EQ(accepted, test.expected != Path::Refused);
            const PictavoState& s = c->state();
            switch (test.expected) {
            case Path::Refused:
                EXPECT_EQ(s.currentImageURL, QFileInfo(base).absoluteFilePath());
                EXPECT_EQ(s.imageUTType, "public.jpeg");
                break;
            case Path::File:
                EXPECT_EQ(s.currentImageURL, QFileInfo(test.file).absoluteFilePath());
                EXPECT_EQ(s.imageUTType, "public.png");
                EXPECT_EQ(s.image->pixelSize(), Size(30, 20));
                break;
            case Path::ImageData:
                // A photo without a file: no file, no type, no properties.
                EXPECT_TRUE(s.currentImageURL.isEmpty());
                EXPECT_TRUE(s.imageUTType.empty());
                EXPECT_FALSE(s.imageProperties.has_value());
                EXPECT_EQ(s.image->pixelSize().height, test.name[0] == 'P' ? 16 : 18);
                break;
            }
            // Holds for all 24 rounds: a photo that came in by paste or drop starts unedited, even
            // when it has no file.
            EXPECT_FALSE(c->isDocumentEdited());
        }
    }
    // Refused data is turned down silently, without an alert.
    EXPECT_TRUE(panels->alerts.empty());
}

TEST_F(DocumentLifeTest, CopyPutsTheResultOnThePasteboardAndPasteOpensIt)
{
    openBase();
    // The clipboard is shared by the whole process; emptied first, it can hold TIFF and PNG below
    // only if this Copy put them there.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(perform(PictavoMenus::Copy));
    // Rendered and encoded off the main thread, under the progress sheet.
    EXPECT_TRUE(TKProgress::isProgressActive(controller()->window()));
    settle();
    EXPECT_FALSE(TKProgress::isProgressActive(controller()->window()));
    // Both types have to be present after one Copy, so that programs reading just one of them can
    // take the photo.
    const Pasteboard& general = Pasteboard::generalPasteboard();
    ASSERT_TRUE(general.dataForType(PasteboardTypeTIFF));
    ASSERT_TRUE(general.dataForType(PasteboardTypePNG));
    // Decoding the bytes again shows that they are a real TIFF at full width, not just an entry
    // under the right type name.
    const auto copied = ImageSource::createWithData(*general.dataForType(PasteboardTypeTIFF));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->createImageAtIndex(0)->width(), 320);
    // Calls the action directly. The photo on the clipboard now comes from this window itself, and
    // it still opens as a new photo without a file.
    controller()->paste();
    settle();
    EXPECT_TRUE(controller()->state().currentImageURL.isEmpty());
    EXPECT_EQ(controller()->state().image->pixelSize(), Size(320, 240));

    // Saving the pasted photo, which has no file: the panel starts where photos were last used.
    panels->savePanels.clear();
    controller()->saveImage();
    settle();
    ASSERT_EQ(panels->savePanels.size(), 1u);
    // The pasted photo has no folder of its own, so the expected folder is that of the base photo
    // opened before it. The name field stays empty because there is no file name to offer.
    EXPECT_EQ(panels->savePanels[0].directory, QFileInfo(base).absolutePath().toStdString());
    EXPECT_TRUE(panels->savePanels[0].nameFieldStringValue.empty());
}

// The open goes ahead only when the edits were given up or really written. Cancel in the question
// and Cancel in the save panel that follows Save have the same effect: the edited photo stays.
TEST_F(DocumentLifeTest, OpeningAnotherPhotoOverAnEditedOneAsksOnce)
{
    const QString other = path("other.png");
    ASSERT_TRUE(writeImage(other, "public.png", plain(40, 30, 200)));
    struct Case
    {
        const char* name;
        AlertAnswer prompt;
        // Set for the cases whose answer is Save, which lead on to a save panel; the others queue
        // no panel answer.
        std::optional<FilePanelAnswer> savePanel;
        bool otherOpen;
        bool written;
    };
    const std::vector<Case> cases{
        {"Cancel", cancelAnswer(), std::nullopt, false, false},
        {"Don't Save", dontSaveAnswer(), std::nullopt, true, false},
        {"Save, then OK", saveAnswer(), FilePanelAnswer{ModalResponseOK, {}}, true, true},
        {"Save, then Cancel", saveAnswer(), FilePanelAnswer{ModalResponseCancel, {}}, false, false},
    };
    int n = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        openBase();
        stroke({{10, 10}, {30, 30}});
        ASSERT_TRUE(controller()->isDocumentEdited());
        // A new name for each round, saved-1 to saved-4, so the check for the file cannot be met
        // by one that an earlier round wrote. Just saved-3 comes into being.
        const QString saved = path(QStringLiteral("saved-%1.jpg").arg(++n)); // the photo's own type
        panels->alertAnswers.push_back(test.prompt);
        if (test.savePanel) {
            // The table is const and does not know the round's file name, so the answer is copied
            // and its path filled in here. A cancelled panel carries no path.
            FilePanelAnswer answer = *test.savePanel;
            if (answer.response == ModalResponseOK)
                answer.paths = {saved.toStdString()};
            panels->saveAnswers.push_back(answer);
        }
        // The list of alerts grows over the rounds, so each round compares with its own starting
        // count.
        const std::size_t alertsBefore = panels->alerts.size();
        documents->openDocumentWithContentsOfURL(other);
        settle();
        EXPECT_EQ(panels->alerts.size(), alertsBefore + 1);
        EXPECT_EQ(panels->alerts.back().messageText, "Do you want to save the changes you made to this image?");
        EXPECT_EQ(controller()->state().currentImageURL,
                  QFileInfo(test.otherOpen ? other : base).absoluteFilePath());
        // The flag is the reverse of otherOpen: a newly opened photo is unedited, while a
        // cancelled open must leave the edit in place and not just the photo.
        EXPECT_EQ(controller()->isDocumentEdited(), !test.otherOpen);
        EXPECT_EQ(QFileInfo::exists(saved), test.written);
        // With a document open, asking for an untitled one has to return that same document
        // instead of making a second.
        EXPECT_EQ(documents->document(), documents->openUntitledDocumentAndDisplay()); // still one document
    }
}

TEST_F(DocumentLifeTest, TheOpenPanelOffersEveryReadableTypeInTheLastFolderUsed)
{
    openBase();
    // The order of the two rounds counts: the second one clears the recent photos, and nothing
    // puts them back.
    for (const bool withRecent : {true, false}) {
        SCOPED_TRACE(withRecent ? "after a photo was opened" : "with no recent photo");
        if (!withRecent)
            documents->clearRecentDocuments();
        panels->openPanels.clear();
        ASSERT_TRUE(perform(PictavoMenus::OpenImage));
        settle();
        ASSERT_EQ(panels->openPanels.size(), 1u);
        const OpenPanelRequest& request = panels->openPanels.back();
        const QString start = QString::fromStdString(request.directory);
        if (withRecent)
            EXPECT_EQ(start, QFileInfo(base).absolutePath());
        else
            EXPECT_TRUE(start == QDir::homePath() || start.startsWith(QDir::homePath() + '/')) << start.toStdString();
        EXPECT_TRUE(QFileInfo(start).isDir());
        const auto& types = request.allowedFileTypes;
        for (const char* type : {"jpg", "tif", "png", "cr2", "dng", "webp", "tga", "psd", "jp2"})
            EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
        // A set drops repeated entries, so equal sizes mean that the list has no duplicates.
        EXPECT_EQ(std::set<std::string>(types.begin(), types.end()).size(), types.size()) << "no type twice";
        EXPECT_FALSE(request.allFilesName.empty());
        EXPECT_FALSE(request.canChooseDirectories);
    }
}

TEST_F(DocumentLifeTest, AnUnreadablePathShowsOneErrorSheetAndNoPanel)
{
    openBase();
    const QString garbage = folder.filePath("garbage.png");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image at all");
    // Closing writes the buffered bytes out before the reader opens the file.
    file.close();
    // The sheet names the file and what the reader found.
    const struct
    {
        QString path;
        const char* reason;
    } cases[] = {
        {folder.path(), "is not a file"},
        {folder.filePath("gone.jpg"), "No file at"},
        {garbage, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::size_t alertsBefore = panels->alerts.size();
        documents->openDocumentWithContentsOfURL(c.path);
        settle();
        ASSERT_EQ(panels->alerts.size(), alertsBefore + 1);
        const AlertRequest& alert = panels->alerts.back();
        EXPECT_EQ(alert.messageText, "The image cannot be opened.");
        // Builds the start of the expected message from the file name alone, such as “gone.jpg”:
        // for the missing file. For the folder case it is the folder's own last name.
        const std::string named = "“" + QFileInfo(c.path).fileName().toStdString() + "”: ";
        const auto at = alert.informativeText.find(named);
        ASSERT_NE(at, std::string::npos) << alert.informativeText;
        // Strictly greater: a text that ends right after the name and its colon would fail, since
        // the user would not learn the reason.
        EXPECT_GT(alert.informativeText.size(), at + named.size()) << "a reason follows the name";
        EXPECT_NE(alert.informativeText.find(c.reason), std::string::npos) << alert.informativeText;
        // A failed open must not fall back to asking for another file, and the check after this
        // one shows that the photo already open stays.
        EXPECT_TRUE(panels->openPanels.empty());
        EXPECT_EQ(controller()->state().currentImageURL, QFileInfo(base).absoluteFilePath());
    }
}

TEST_F(DocumentLifeTest, StartScreenOffersTheRecentPhotoWithItsThumbnail)
{
    const QString recent = path("recent.png");
    ASSERT_TRUE(writeImage(recent, "public.png", makeBitmap(400, 200, texture)));
    // Only a path: no file is written under it, which makes it a recent photo that has since gone.
    const QString vanished = path("vanished.png");
    // The list has to be empty before the start screen is shown, because the first checks are
    // about its look without a recent photo.
    documents->clearRecentDocuments();
    documents->openUntitledDocumentAndDisplay();
    settle();
    PictavoViewController* c = controller();
    ASSERT_TRUE(c && c->isSplashViewShown());
    // A reference, so the checks further down read the state as it is at that moment, not as it
    // was here.
    const PictavoState& s = c->state();
    EXPECT_TRUE(s.splashOpenRecentButton->isHidden());
    EXPECT_TRUE(s.recentsButtonImageView->isHidden());
    // Without a recent photo the Open button sits in a place of its own; once one is offered, the
    // loop below expects it elsewhere.
    EXPECT_EQ(s.splashOpenImageButton->frame().origin, PictavoStartScreen::kOpenOriginWithoutRecents);
    EXPECT_FALSE(s.versionLabel->stringValue().empty());

    struct Case
    {
        QString file;
        bool thumbnail;
    };
    // The existing file is noted first and the vanished one second, so the vanished one is the
    // newest when Open Recent is clicked after the loop.
    for (const Case& test : {Case{recent, true}, Case{vanished, false}}) {
        SCOPED_TRACE(test.file.toStdString());
        documents->noteNewRecentDocumentURL(test.file);
        // Hiding and showing the start screen again makes it take up the changed list; the
        // thumbnail is there after settle.
        c->hideSplashView();
        c->showSplashView();
        settle();
        EXPECT_FALSE(s.splashOpenRecentButton->isHidden()); // offered even when the file has gone
        EXPECT_FALSE(s.recentsButtonImageView->isHidden());
        EXPECT_NE(s.splashOpenImageButton->frame().origin, PictavoStartScreen::kOpenOriginWithoutRecents);
        const PicturePtr thumbnail = s.recentsButtonImageView->image();
        // A file that has gone leaves the image view without a picture, though the view itself and
        // the button stay visible.
        EXPECT_EQ(thumbnail != nullptr, test.thumbnail);
        if (thumbnail) {
            // The 400 by 200 photo comes out at 160 by 80: both sides are scaled by 0.4, so the
            // shape is kept.
            EXPECT_EQ(thumbnail->size(), Size(160, 80));
        }
    }

    // Open Recent on the start screen opens the newest recent photo (the vanished one: an error
    // sheet, and the start screen again).
    c->openRecentFromSplashClick(nullptr);
    settle();
    // The first alert of this test; the rounds with the vanished file above showed none, so a
    // missing thumbnail is not reported.
    EXPECT_EQ(panels->alerts.size(), 1u);
    EXPECT_TRUE(c->isSplashViewShown());

    // A file dropped on the start screen opens.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(recent)});
    EXPECT_TRUE(dropOn(s.splashView, data));
    settle();
    EXPECT_FALSE(c->isSplashViewShown());
    EXPECT_EQ(s.currentImageURL, QFileInfo(recent).absoluteFilePath());
    // The newest photo stands at the front. Opening the file moves it ahead of the vanished one,
    // which was noted after it.
    EXPECT_EQ(c->recentDocumentURLs().front(), QFileInfo(recent).absoluteFilePath());
}

TEST_F(DocumentLifeTest, TheWelcomeWindowComesFirstUntilItIsClosed)
{
    // With no stored value the preference falls back to its default, and the check below expects
    // that to be true.
    UserDefaults::standardUserDefaults().removeObjectForKey(kShowWelcomeScreenOnStartupKey);
    // The null result is part of the contract: while the welcome window is up there is no
    // document, and callers have to cope with that.
    EXPECT_EQ(documents->openUntitledDocumentAndDisplay(), nullptr);
    EXPECT_TRUE(Preferences::showWelcomeScreenOnStartup());
    TKTipsWindowController* welcome = documents->welcomeScreenController();
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(welcome->isWelcomeScreen());
    EXPECT_TRUE(welcome->window()->isVisible());
    EXPECT_EQ(documents->document(), nullptr);
    // Closed through its title bar, it lets the start screen follow instead of ending the
    // application.
    welcome->window()->performClose();
    settle();
    EXPECT_EQ(documents->welcomeScreenController(), nullptr);
    ASSERT_TRUE(controller());
    EXPECT_TRUE(controller()->isSplashViewShown());
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(DocumentLifeTest, ExtraSourcePhotosLeaveTheOpenPhotosFileAlone)
{
    openBase();
    PictavoViewController* c = controller();
    // A copy, not a reference: compared after the extra photo has been added, it would otherwise
    // be compared with itself.
    const auto propertiesBefore = c->state().imageProperties;
    ASSERT_EQ(baseMake(), "BaseCam");

    // Another size, another type, other properties: only its pixels are taken.
    const QString extra = path("extra.png");
    Dictionary tiff;
    tiff.set(kImagePropertyTIFFMake, QStringLiteral("OtherCam"));
    Dictionary properties;
    properties.set(kImagePropertyTIFFDictionary, tiff);
    ASSERT_TRUE(writeImage(extra, "public.png", makeBitmap(100, 80, texture), properties));
    // The answer has to be queued before the click, since the panel is answered as soon as it is
    // asked for.
    panels->openAnswers.push_back({ModalResponseOK, {extra.toStdString()}});
    c->toolPanel()->addImageForErasingButtonClick(nullptr);
    settle();
    ASSERT_EQ(c->state().imagesForErasingArray.size(), 1u);
    // The extra photo keeps its own 100 by 80 pixels and is not scaled to the 320 by 240 of the
    // open photo.
    EXPECT_EQ(c->state().imagesForErasingArray.front()->pixelSize(), Size(100, 80));
    EXPECT_EQ(c->state().imageUTType, "public.jpeg");
    EXPECT_EQ(baseMake(), "BaseCam");
    EXPECT_TRUE(c->state().imageProperties == propertiesBefore);
    EXPECT_EQ(c->toolPanel()->imagesCountTextView()->string(), "1");
    // A second photo can be added once the first has been taken in; the same check follows the
    // failed file below.
    EXPECT_TRUE(c->toolPanel()->addImageButton()->isEnabled());

    // The erase takes it as a source of another size.
    const auto before = c->state().image;
    paintAndErase();
    EXPECT_TRUE(panels->alerts.empty());
    EXPECT_TRUE(c->isDocumentEdited());

    // A file that does not decode: the error sheet, the button back, the list unchanged.
    const QString broken = path("broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image at all");
    file.close();
    // The queue is empty again after the first click, so this second answer belongs to the second
    // click.
    panels->openAnswers.push_back({ModalResponseOK, {broken.toStdString()}});
    c->toolPanel()->addImageForErasingButtonClick(nullptr);
    settle();
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts.back().messageText, "The image cannot be opened.");
    EXPECT_TRUE(c->toolPanel()->addImageButton()->isEnabled());
    // Still the one good photo from before: a failed decode neither adds an entry nor clears the
    // list.
    EXPECT_EQ(c->state().imagesForErasingArray.size(), 1u);

    // The list belongs to its photo: another open empties it, and a decode that was still
    // running for the old photo is dropped.
    c->extraSources().addImageForErasingFromPath(extra);
    // Needed because the erase above left the document edited, so the open asks before it goes
    // ahead.
    panels->alertAnswers.push_back(dontSaveAnswer());
    documents->openDocumentWithContentsOfURL(extra);
    settle();
    EXPECT_EQ(c->state().currentImageURL, QFileInfo(extra).absoluteFilePath());
    EXPECT_TRUE(c->state().imagesForErasingArray.empty());
    EXPECT_FALSE(c->extraSources().isDecoding());
    // With an empty list the counter shows no text at all, not "0".
    EXPECT_TRUE(c->toolPanel()->imagesCountTextView()->string().empty());
}

TEST_F(DocumentLifeTest, RevertGoesBackToThePhotoAsOpened)
{
    openBase();
    PictavoViewController* c = controller();
    // Kept as a pointer, and the checks compare pointers: after a revert the state must hold this
    // very bitmap, not one with equal pixels. Holding it also keeps its address from being reused.
    const auto opened = c->state().image;
    paintAndErase();
    ASSERT_NE(c->state().image, opened);
    ASSERT_TRUE(c->undoManager()->canUndo());

    panels->alertAnswers.push_back({AlertSecondButtonReturn, false}); // Cancel
    ASSERT_TRUE(perform(PictavoMenus::RevertToOriginal));
    settle();
    // A cancelled revert leaves both the erased photo and its undo step as they were.
    EXPECT_NE(c->state().image, opened);
    EXPECT_TRUE(c->undoManager()->canUndo());

    // Undoing the erase leaves a redo step. The second revert then has something to clear there,
    // so the check that redo is empty afterwards means something, and the command proves to be
    // available in that state.
    c->buttonUndoClick(nullptr);
    settle();
    ASSERT_TRUE(c->undoManager()->canRedo());
    panels->alertAnswers.push_back({AlertFirstButtonReturn, false}); // Revert
    ASSERT_TRUE(perform(PictavoMenus::RevertToOriginal));
    settle();
    ASSERT_EQ(panels->alerts.size(), 2u);
    EXPECT_EQ(panels->alerts.back().messageText, "Go back to the photo as it was opened?");
    // The last part compares what a revert must restore together: the bitmap, the empty undo and
    // redo lists, the unedited mark, and the file, type and properties.
    EXPECT_EQ(c->state().image, opened);
    EXPECT_FALSE(c->undoManager()->canUndo());
    EXPECT_FALSE(c->undoManager()->canRedo());
    EXPECT_FALSE(c->isDocumentEdited());
    EXPECT_EQ(c->state().currentImageURL, QFileInfo(base).absoluteFilePath());
    EXPECT_EQ(c->state().imageUTType, "public.jpeg");
    EXPECT_EQ(baseMake(), "BaseCam");
    EXPECT_EQ(c->tool(), PictavoTool::Paint);
}

// Revert and opening another photo discard a pending retouch after their own question: the
// retouch question does not come on top, and the window is usable afterwards.
TEST_F(DocumentLifeTest, RevertAndOpenDiscardAPendingRetouchWithoutAskingAboutIt)
{
    for (const bool revert : {true, false}) {
        SCOPED_TRACE(revert ? "Revert" : "Open");
        openBase();
        PictavoViewController* c = controller();
        const auto opened = c->state().image;
        // The retouch tool has to be chosen before the stroke, so that the stroke marks a region
        // for retouching.
        c->retouchButtonClick(nullptr);
        settle();
        stroke({{40, 30}, {60, 40}});
        c->toolPanel()->setBrightnessBackground(0.03);
        // An enabled Apply button shows that the retouch is pending; without it the rest of the
        // round would test nothing.
        ASSERT_TRUE(c->toolPanel()->applyRetouchButton()->isEnabled());

        // Counted just before the command, so exactly one more alert means that the command's own
        // question was the only one.
        const std::size_t asked = panels->alerts.size();
        if (revert) {
            panels->alertAnswers.push_back({AlertFirstButtonReturn, false}); // Revert
            ASSERT_TRUE(perform(PictavoMenus::RevertToOriginal));
        } else {
            panels->alertAnswers.push_back(dontSaveAnswer());
            // Opens the same file again, which is decoded anew. That is why the bitmap is compared
            // with the opened one in the Revert round alone.
            documents->openDocumentWithContentsOfURL(base);
        }
        settle();
        EXPECT_EQ(panels->alerts.size(), asked + 1);
        EXPECT_EQ(alertsWithText("Apply Retouch Changes?"), 0);
        if (revert)
            EXPECT_EQ(c->state().image, opened);
        EXPECT_FALSE(c->isDocumentEdited());
        // Discarding the retouch must also end its small progress display and give the window its
        // input back; a leftover of either would block the user.
        EXPECT_FALSE(c->isShowedSmallProgress());
        EXPECT_FALSE(c->state().isDisabledInteraction);
        ASSERT_TRUE(c->painterView());
        EXPECT_TRUE(c->painterView()->isEnabled());
        EXPECT_FALSE(c->toolPanel()->applyRetouchButton()->isEnabled());
    }
}

// The margin is the largest of the four edges, and zero where the imageable area cannot give a
// usable one. For the uneven case the left, top, right and bottom edges are 12, 30, 10 and 22, so
// 30 counts.
TEST(DocumentPrintingTest, FourEqualMarginsFromTheWidestUnmarkableEdge)
{
    const QRectF letter(0, 0, 612, 792);
    struct Case
    {
        const char* name;
        // The area the printer can mark, as position and size. In the case with the widest bottom
        // edge it ends at 10 + 700 = 710, which leaves 792 - 710 = 82 below it.
        QRectF imageable;
        double margin;
    };
    // The last case has a left edge of 310, and twice that is 620, more than the paper's width of
    // 612. Such a margin would leave no room for the photo, so none is used. An area larger than
    // the paper gives edges of -5, which count as zero.
    const std::vector<Case> cases{
        {"even edges", QRectF(18, 18, 576, 756), 18},
        {"uneven edges: the widest counts", QRectF(12, 30, 590, 740), 30},
        {"the bottom edge widest", QRectF(10, 10, 592, 700), 82},
        {"everything markable", letter, 0},
        {"larger than the paper", QRectF(-5, -5, 622, 802), 0},
        {"nothing markable", QRectF(), 0},
        {"edges that leave no page", QRectF(310, 10, 2, 770), 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_DOUBLE_EQ(DocumentPrinting::equalMargin(letter, test.imageable), test.margin);
    }
    // A photo that fits keeps its size and is centred; a larger one is scaled down into the
    // margins.
    const PrintPage page{letter, QRectF(12, 30, 590, 740)};
    // Centred on the paper: (612 - 100) / 2 = 256 across and (792 - 50) / 2 = 371 down.
    EXPECT_EQ(DocumentPrinting::imageRectOnPage(QSizeF(100, 50), page), QRectF(256, 371, 100, 50));
    // The margin of 30 leaves a width of 612 - 60 = 552, half of 1104, so the height is halved to
    // 276 as well. The top is then (792 - 276) / 2 = 258.
    EXPECT_EQ(DocumentPrinting::imageRectOnPage(QSizeF(1104, 552), page), QRectF(30, 258, 552, 276));
}

TEST_F(DocumentLifeTest, PrintingPutsThePhotoOnOnePage)
{
    // Without a photo there is nothing to print.
    documents->openUntitledDocumentAndDisplay();
    settle();
    EXPECT_FALSE(perform(PictavoMenus::Print)); // not offered on the start screen
    // Calls the document directly, past the disabled menu item, to reach its own check for a
    // missing photo.
    documents->document()->printDocument();
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts.back().messageText, "The photo cannot be printed.");
    EXPECT_TRUE(panels->printJobs.empty());
    // The start screen is put away before the photo is opened.
    controller()->hideSplashView();

    openBase();
    // Rendered page: the photo in the middle of the sheet, white around it. The page is made on
    // a worker under the progress sheet, the window answering meanwhile.
    panels->printAnswers.push_back(ModalResponseOK);
    ASSERT_TRUE(perform(PictavoMenus::Print));
    EXPECT_TRUE(TKProgress::isProgressActive(controller()->window()));
    // The result is not looked at: it is the single print job counted below that shows the second
    // press had no effect.
    perform(PictavoMenus::Print); // pressed again meanwhile: one panel
    settle();
    EXPECT_FALSE(TKProgress::isProgressActive(controller()->window()));
    ASSERT_EQ(panels->printJobs.size(), 1u);
    EXPECT_EQ(panels->printJobs.back().jobTitle, "base.jpg");
    // Kept for later: the PDF part cuts the unconverted photo out of this page after other jobs
    // have been run.
    const QImage sheet = panels->lastPrintedPage;
    // The page has one pixel per point, so the middle of the sheet is (306, 396).
    const QColor middle = sheet.pixelColor(612 / 2, 792 / 2);
    EXPECT_NE(middle, QColor(Qt::white));
    // The photo spans 146 to 466 across, and this pixel at 136 lies ten to the left of it. That it
    // is white shows the photo was not enlarged to fill the page.
    EXPECT_EQ(sheet.pixelColor(612 / 2 - 170, 792 / 2), QColor(Qt::white)); // 320 wide: 160 either side
    EXPECT_EQ(sheet.pixelColor(10, 10), QColor(Qt::white));

    // Through Qt's printing into a PDF file, on the paper chosen in Page Setup, converted into
    // the printer's colours.
    panels->pageLayoutAnswers.push_back(
        QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(), QPageLayout::Point));
    // Page Setup has to come before Print: the layout chosen here is used by the job that follows.
    ASSERT_TRUE(perform(PictavoMenus::PageSetup));
    const QString pdf = path("print.pdf");
    panels->printToFile = pdf.toStdString();
    panels->printColorSpace = ColorSpace::fromICCProfile(testprofiles::proPhoto());
    panels->printAnswers.push_back(ModalResponseOK);
    ASSERT_TRUE(perform(PictavoMenus::Print));
    EXPECT_TRUE(TKProgress::isProgressActive(controller()->window()));
    settle();
    EXPECT_FALSE(TKProgress::isProgressActive(controller()->window()));
    EXPECT_TRUE(panels->alerts.size() == 1u) << "printed without an error";
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The four endings keep "/Type /Pages", the entry of the page tree, from being counted as a
    // page. Together they must give exactly one.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page/") +
                  bytes.count("/Type /Page "),
              1);
    // The PDF may scale the photo on the page but has to carry all its 320 by 240 pixels.
    EXPECT_TRUE(bytes.contains("/Width 320")) << "the photo is embedded at its pixel size";
    EXPECT_TRUE(bytes.contains("/Height 240"));
    // A5 landscape in points.
    EXPECT_TRUE(bytes.contains("/MediaBox [0 0 595")) << bytes.left(2000).toStdString();
    // The photo in it holds the printer's numbers (compressed: compared on average).
    const qsizetype image = bytes.indexOf("/Subtype /Image");
    // The offset of 7 is the length of "stream" and its line end, so data points at the first byte
    // of the picture. The bytes up to "endstream" are themselves an image that QImage can read.
    const qsizetype data = bytes.indexOf("stream\n", image) + 7;
    const QImage embedded = QImage::fromData(bytes.mid(data, bytes.indexOf("endstream", data) - data));
    ASSERT_EQ(embedded.size(), QSize(320, 240));
    // The photo's place on the first page: (612 - 320) / 2 = 146 from the left and (792 - 240) / 2
    // = 276 from the top, at its full size.
    QImage photo = sheet.copy(QRect(146, 276, 320, 240)).convertToFormat(QImage::Format_RGB32);
    // The conversion works in place, so it gets a picture of its own and the unconverted one stays
    // for the comparison.
    QImage converted = photo;
    ASSERT_TRUE(ColorTransform::convertImage(converted, ColorSpace::sRGB(), panels->printColorSpace));
    // Compression shifts single pixels, but hardly the average over the whole picture, which is
    // why the averages are compared.
    const auto meanGreen = [](const QImage& picture) {
        double sum = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                sum += qGreen(picture.pixel(x, y));
        return sum / (picture.width() * picture.height());
    };
    // Guards the check after it: if both spaces gave nearly the same numbers, an unconverted photo
    // would also come within 2 of the expected average.
    EXPECT_GT(std::abs(meanGreen(converted) - meanGreen(photo)), 8) << "the printer's space differs enough";
    EXPECT_NEAR(meanGreen(embedded), meanGreen(converted), 2);
    // Put back so that the jobs below print in sRGB again; the last one compares its brightness
    // with the first page.
    panels->printColorSpace = ColorSpace::sRGB();

    // A page the printer does not take says so.
    panels->printToFile = path("no folder/print.pdf").toStdString();
    panels->printAnswers.push_back(ModalResponseOK);
    ASSERT_TRUE(perform(PictavoMenus::Print));
    settle();
    // The first alert is the one for printing without a photo; the PDF job added none.
    ASSERT_EQ(panels->alerts.size(), 2u);
    EXPECT_EQ(panels->alerts.back().messageText, "The photo cannot be printed.");

    // An adjustment not yet made a state: the photo is rendered under the progress sheet, and
    // the page shows the edited photo.
    panels->printToFile.clear();
    controller()->adjustButtonClick(nullptr);
    settle();
    controller()->toolPanel()->setExposure(1.0);
    settle();
    ASSERT_TRUE(controller()->isDocumentEdited());
    panels->printAnswers.push_back(ModalResponseOK);
    ASSERT_TRUE(perform(PictavoMenus::Print));
    EXPECT_TRUE(TKProgress::isProgressActive(controller()->window()));
    // The three jobs so far are the plain page, the PDF and the failed one. The fourth is not
    // there yet, because the edited photo has to be rendered before its job begins.
    EXPECT_EQ(panels->printJobs.size(), 3u);
    perform(PictavoMenus::Print); // pressed again meanwhile: one panel
    settle();
    EXPECT_FALSE(TKProgress::isProgressActive(controller()->window()));
    ASSERT_EQ(panels->printJobs.size(), 4u);
    const QColor brighter = panels->lastPrintedPage.pixelColor(612 / 2, 792 / 2);
    // The same pixel is compared as on the first page. The margin of 20 is far above rounding or
    // JPEG noise, so only the edited photo can pass.
    EXPECT_GT(brighter.green(), middle.green() + 20) << "one stop brighter";
}

TEST_F(DocumentLifeTest, AQuitRequestAsksOnceAndEndsCleanly)
{
    struct Case
    {
        const char* name;
        bool edited;
        std::optional<AlertAnswer> prompt;
        bool ends;
    };
    // An unedited photo ends without a question and an edited one asks first. Cancel is the one
    // answer here after which the application has to go on running.
    const std::vector<Case> cases{
        {"unedited", false, std::nullopt, true},
        {"edited, Cancel", true, cancelAnswer(), false},
        {"edited, Don't Save", true, dontSaveAnswer(), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        openBase();
        if (test.edited)
            stroke({{10, 10}, {30, 30}});
        // This process's camera downloads go with it.
        const QString downloads = TKCameraBrowserWindowController::downloadsFolder();
        ASSERT_FALSE(downloads.isEmpty());
        if (test.prompt)
            panels->alertAnswers.push_back(*test.prompt);
        const std::size_t alertsBefore = panels->alerts.size();
        // The end of the application is recorded here instead of ending the test process, so a
        // code left by the round before has to be cleared.
        exitCodes.clear();
        documents->handleQuitEvent();
        settle();
        EXPECT_EQ(panels->alerts.size(), alertsBefore + (test.edited ? 1 : 0));
        EXPECT_EQ(exitCodes.size(), test.ends ? 1u : 0u);
        EXPECT_EQ(QFileInfo::exists(downloads), !test.ends);
        // After a cancelled quit the old controller is still in use and the next round goes on
        // with it.
        if (test.ends)
            startAgain();
    }
}

TEST_F(DocumentLifeTest, AQuitWhileAnotherPromptIsUpIsKeptUntilItIsAnswered)
{
    // Prompts that stay up until the test answers them.
    struct HeldPrompt : ImmediatePanelService
    {
        // The answer the application is waiting for. Empty means that no prompt is up, which the
        // checks below use.
        std::function<void(AlertAnswer)> pending;
        void beginAlertSheet(const AlertRequest& request, Window*, std::function<void(AlertAnswer)> completion) override
        {
            alerts.push_back(request);
            pending = std::move(completion);
        }
    };
    auto held = std::make_unique<HeldPrompt>();
    // The plain pointer is taken before the service is moved away. The fixture's own pointer is
    // changed as well, so that helpers using it reach the new service and not the replaced one.
    HeldPrompt* service = held.get();
    PanelService::setShared(std::move(held));
    panels = service;

    const QString other = path("other.png");
    ASSERT_TRUE(writeImage(other, "public.png", plain(40, 30, 200)));
    struct Case
    {
        const char* name;
        AlertAnswer openPrompt;               // the answer to "save before opening another?"
        std::optional<AlertAnswer> quitPrompt; // the quit's own question, when it is asked
        bool written;
        bool ends;
    };
    // Whether the quit asks its own question depends on what the first answer leaves behind. After
    // Don't Save or a finished save there are no edits left to ask about; after Cancel the photo
    // is still edited, so a second question follows.
    const std::vector<Case> cases{
        {"Don't Save", dontSaveAnswer(), std::nullopt, false, true},
        {"Save", saveAnswer(), std::nullopt, true, true},
        {"Cancel, then Don't Save", cancelAnswer(), dontSaveAnswer(), false, true},
        {"Cancel, then Cancel", cancelAnswer(), cancelAnswer(), false, false},
    };
    int n = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        openBase();
        stroke({{10, 10}, {30, 30}});
        const QString saved = path(QStringLiteral("kept-quit-%1.jpg").arg(++n));
        // Queued in each round although only the Save case uses it; the leftover is cleared at the
        // end of the round, or the next one would save under the wrong name.
        service->saveAnswers.push_back(FilePanelAnswer{ModalResponseOK, {saved.toStdString()}});
        const std::size_t alertsBefore = service->alerts.size();
        exitCodes.clear();
        documents->openDocumentWithContentsOfURL(other);
        settle();
        ASSERT_EQ(service->alerts.size(), alertsBefore + 1);
        // A signal or the session ending while the user thinks: no second prompt yet.
        documents->handleQuitEvent();
        settle();
        EXPECT_EQ(service->alerts.size(), alertsBefore + 1);
        EXPECT_TRUE(exitCodes.empty());
        // pending is emptied before the answer is given, not after. Answering can bring up the
        // quit's own question at once, which stores a new completion there, and clearing it
        // afterwards would lose that one.
        std::exchange(service->pending, {})(test.openPrompt);
        settle();
        // One more alert when the kept quit goes straight through, two more when it has to ask for
        // itself.
        EXPECT_EQ(service->alerts.size(), alertsBefore + (test.quitPrompt ? 2 : 1));
        if (test.quitPrompt) {
            ASSERT_TRUE(service->pending);
            std::exchange(service->pending, {})(*test.quitPrompt);
            settle();
        }
        // No question may be left waiting, whichever way the round ended.
        EXPECT_FALSE(service->pending);
        EXPECT_EQ(QFileInfo::exists(saved), test.written);
        EXPECT_EQ(exitCodes.size(), test.ends ? 1u : 0u);
        service->saveAnswers.clear();
        if (test.ends) {
            startAgain();
        } else {
            // After two cancels nothing has changed: the base photo is still open with its edit.
            EXPECT_EQ(controller()->state().currentImageURL, QFileInfo(base).absoluteFilePath());
            EXPECT_TRUE(controller()->isDocumentEdited());
        }
    }
}

TEST_F(DocumentLifeTest, AQuitWhileTheSavePanelIsUpAsksNoMoreAndEndsAfterTheSave)
{
    // A save panel that stays up until the test answers it.
    struct HeldSavePanel : ImmediatePanelService
    {
        std::function<void(FilePanelAnswer)> pending;
        void beginSavePanelSheet(const SavePanelRequest& request, Window*,
                                 std::function<void(FilePanelAnswer)> completion) override
        {
            savePanels.push_back(request);
            pending = std::move(completion);
        }
    };
    auto held = std::make_unique<HeldSavePanel>();
    HeldSavePanel* service = held.get();
    PanelService::setShared(std::move(held));
    panels = service;

    openBase();
    stroke({{10, 10}, {30, 30}});
    // The quit's question is answered with Save straight away, which leads to the save panel that
    // then stays open.
    service->alertAnswers.push_back(saveAnswer());
    documents->handleQuitEvent();
    settle();
    ASSERT_EQ(service->alerts.size(), 1u);
    // Shows that the save panel is really up, so the second quit below arrives in the middle of
    // the save.
    ASSERT_TRUE(service->pending);
    // Another quit (a signal, the session ending) while the user picks the file: no second prompt.
    documents->handleQuitEvent();
    settle();
    EXPECT_EQ(service->alerts.size(), 1u);
    EXPECT_TRUE(exitCodes.empty());
    // The save the user chose is written, then the application ends.
    const QString saved = path("saved-on-quit.jpg");
    // Only this answer lets the save go ahead; the quit has been waiting for it since the first
    // request.
    std::exchange(service->pending, {})(FilePanelAnswer{ModalResponseOK, {saved.toStdString()}});
    settle();
    EXPECT_TRUE(QFileInfo::exists(saved));
    // Two requests to quit, but the application ends once.
    EXPECT_EQ(exitCodes.size(), 1u);
}

TEST(SingleInstanceTest, SpeaksOnlyToThisUsersOwnSocket)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString own = runtime.filePath("own.socket");
    QLocalServer server;
    // Limits the socket to its user. The socket in itself is then acceptable, and the refusals
    // below come from what is changed around it.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(server.listen(own));
    EXPECT_TRUE(SingleInstance::isOwnSocket(own));

    const QString plainFile = runtime.filePath("plain.socket");
    // An ordinary file with a fitting name: the check has to look at the kind of file, not at its
    // name.
    QFile(plainFile).open(QIODevice::WriteOnly);
    const QString link = runtime.filePath("link.socket");
    // The link leads to the socket accepted just above, so the refusal shows that the link itself
    // is judged and not what it points to.
    ASSERT_TRUE(QFile::link(own, link));
    EXPECT_FALSE(SingleInstance::isOwnSocket(plainFile));
    EXPECT_FALSE(SingleInstance::isOwnSocket(link));
    EXPECT_FALSE(SingleInstance::isOwnSocket(runtime.filePath("missing.socket")));

    // A folder others may write to is no place to trust a socket in.
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0777);
    EXPECT_FALSE(SingleInstance::isOwnSocket(own));
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);

    // Another user's socket (only root can make one to try).
    if (::getuid() == 0) {
        const QString foreign = runtime.filePath("foreign.socket");
        QLocalServer other;
        ASSERT_TRUE(other.listen(foreign));
        ASSERT_EQ(::lchown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        EXPECT_FALSE(SingleInstance::isOwnSocket(foreign));
    }
}

TEST(SingleInstanceTest, MeetsOnlyInAPrivateRuntimeFolder)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Restores the variable when the test ends, also after a failed ASSERT, so later tests in this
    // process see the original value. It tells an unset variable (null) from an empty one and puts
    // back whichever it was.
    struct RuntimeFolder
    {
        QByteArray old = qgetenv("XDG_RUNTIME_DIR");
        ~RuntimeFolder() { old.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", old); }
    } restore;
    const QByteArray folder = QFile::encodeName(runtime.path());
    struct Case
    {
        QByteArray variable; // null: unset
        mode_t mode;
        bool meets;
    };
    // The first row is the only one that meets: an absolute folder open to its owner alone. The
    // 0750 row is refused although the group can only read and enter, not write.
    const Case cases[] = {
        {folder, 0700, true},  {folder, 0750, false}, // others of the group may look in
        {folder, 0755, false}, {folder, 0777, false},       {"relative/run", 0700, false},
        {"", 0700, false},     {QByteArray(), 0700, false}, // no session folder: no fallback elsewhere
    };
    for (const Case& test : cases) {
        // The mode appears in the trace as a decimal number: 0700 reads 448 and 0750 reads 488.
        SCOPED_TRACE(test.variable.toStdString() + " " + std::to_string(test.mode));
        ::chmod(folder.constData(), test.mode);
        // A null array unsets the variable and an empty one sets it to nothing. Both have to give
        // no socket path, but they are different states for the code that reads it.
        test.variable.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", test.variable);
        EXPECT_EQ(SingleInstance::socketPath().isEmpty(), !test.meets);
        // Without a meeting place the program still has to start, just on its own: start answers
        // Alone instead of failing.
        if (!test.meets) {
            SingleInstance instance;
            EXPECT_EQ(instance.start({}), SingleInstance::Role::Alone);
        }
    }
    ::chmod(folder.constData(), 0700);
}

// A message has a first line with version and kind, then one field per line as name and value, an
// empty line, and the photo's path or the callback address.
TEST(SingleInstanceTest, ReadsARequestWithTheTokensOfTheUsersStart)
{
    struct Case
    {
        QByteArray message;
        bool valid;
        QString photo = {};
        QString callback = {};
        QString startupId = {};
        QString activationToken = {};
    };
    // The path after the empty line is taken as it is, so the blank in the first row needs no
    // quoting. An open request with no path is valid too and leaves the photo empty.
    const Case cases[] = {
        {"KELVANE2 OPEN\n\n/photos/a b.png", true, "/photos/a b.png"},
        {"KELVANE2 OPEN\nstartup-id kde-1234_TIME56789\nactivation-token abc-123\n\n/p.png",
         true,
         "/p.png",
         {},
         "kde-1234_TIME56789",
         "abc-123"},
        {"KELVANE2 CALLBACK\nactivation-token t\n\nkelvane://callback?x=1",
         true,
         {},
         "kelvane://callback?x=1",
         {},
         "t"},
        {"KELVANE2 OPEN\n\n", true},
        // A token with a blank, a quote or a control character is dropped, the request kept.
        {"KELVANE2 OPEN\nstartup-id a\"b\nactivation-token a\tb\n\n/p.png", true, "/p.png"},
        {"KELVANE2 OPEN\nanother-field x\n\n/p.png", false},
        {"KELVANE2 OPEN\n/p.png", false}, // no end of the fields
        {"KELVANE1 OPEN\n/p.png", false},
        {"", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message.toStdString());
        const std::optional<SingleInstance::Request> request = SingleInstance::parseRequest(test.message);
        // An ASSERT, because the checks below read the request; when the outcome is the wrong one,
        // the test has to stop here.
        ASSERT_EQ(request.has_value(), test.valid);
        if (!request)
            continue;
        EXPECT_EQ(request->photo, test.photo);
        EXPECT_EQ(request->callbackURL, test.callback);
        EXPECT_EQ(request->tokens.startupId, test.startupId);
        EXPECT_EQ(request->tokens.activationToken, test.activationToken);
    }
}

TEST(SingleInstanceTest, OnlyASocketNobodyListensOnIsTakenOver)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    // The runtime folder is this test's own until it ends, however it ends.
    struct RuntimeFolder
    {
        // Read when the object is made, which has to be before the variable is set to the test's
        // folder below.
        QByteArray old = qgetenv("XDG_RUNTIME_DIR");
        ~RuntimeFolder() { old.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", old); }
    } restore;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString path = SingleInstance::socketPath();
    // Ties the raw sockets below to the place the program itself will look at; with another path
    // the test would prove nothing.
    ASSERT_EQ(path, runtime.filePath("kelvane.socket"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and at most its size less one is copied, so the path stays
    // terminated.
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    // Binding creates the socket's file. A negative backlog stops there and leaves a socket that
    // nobody listens on; the caller has to close the returned descriptor.
    const auto bound = [&](int backlog) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (backlog >= 0) {
            EXPECT_EQ(::listen(fd, backlog), 0);
        }
        return fd;
    };
    struct stat before{};
    struct stat after{};

    // A listener whose queue is full answers nothing in time: its socket stays.
    const int busy = bound(0);
    std::vector<int> queued;
    // Connects until the queue is full, which shows as the first connect that fails. The sockets
    // do not block, so that connect returns at once instead of waiting. Each descriptor is stored
    // before its connect, so the failed one is closed later as well.
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        queued.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            break;
    }
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);
    {
        // The inner block destroys the instance before the file is looked at again, so a removal
        // on its way out would be noticed too.
        SingleInstance instance;
        EXPECT_EQ(instance.start({}), SingleInstance::Role::Alone);
    }
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &after), 0);
    // The same inode number means the file was left in place and not removed and made anew.
    EXPECT_EQ(after.st_ino, before.st_ino);
    for (int fd : queued)
        ::close(fd);
    ::close(busy);

    // A socket left behind (nobody listens) is taken over.
    ::unlink(QFile::encodeName(path).constData());
    ::close(bound(-1));
    {
        // Closing a bound socket leaves its file on disk, so the path still exists here. A connect
        // to it is refused outright, unlike with the full queue above, and that difference decides
        // between taking over and staying alone.
        SingleInstance instance;
        EXPECT_EQ(instance.start({}), SingleInstance::Role::Primary);
    }
}

} // namespace
