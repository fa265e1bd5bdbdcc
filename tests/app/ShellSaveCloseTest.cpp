/*
 * Drives the window's save, close and quit paths against image files in the test's folder, with
 * scripted panels in place of real ones. A test opens a photo, queues the answers for the alert
 * and the save panel, triggers a command, calls settle() so that pending work finishes, and then
 * checks the alerts, the exit codes, the files and the edited flag. Answers must be queued before
 * the command that asks for them. Two tests follow the edited flag alone as steps are undone and
 * redone.
 */
#include "ShellTestSupport.h"

#include "app/PictavoCompare.h"
#include "app/PictavoSaving.h"
#include "platform/appkit/Button.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "sharing/TKExportOptionsView.h"

#include <sys/stat.h>

namespace {

// Both texts are matched against the alerts word for word, so rewording them in the application
// makes these tests fail.
const std::string kCanNotBeSaved = "The image cannot be saved.";
const std::string kSavePrompt = "Do you want to save the changes you made to this image?";

class ShellSaveCloseTest : public ShellTest
{
protected:
    // An open, edited photo (a brush stroke).
    void openEdited()
    {
        photo = path("photo.png");
        // The gradient stays within a byte: the last column gives 119 * 2 = 238 and the last row
        // 89 * 2 = 178, so no value wraps.
        ASSERT_TRUE(writeImage(photo, "public.png", makeBitmap(120, 90, [](int x, int y) {
                                   return std::array<std::uint8_t, 3>{std::uint8_t(x * 2), std::uint8_t(y * 2), 80};
                               })));
        open(photo);
        ASSERT_TRUE(controller());
        stroke({{30, 40}, {60, 45}, {90, 50}});
        ASSERT_TRUE(controller()->isDocumentEdited());
    }

    // A file that cannot be opened gives an empty array, just as an empty file does. A target
    // deleted or truncated by a failed save therefore differs from the non-empty bytes read before
    // it.
    QByteArray bytesOf(const QString& file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString photo;
};

// Every case saves over a file that already exists, so a save that damages its target before
// failing shows up in the byte comparison. The document's own state must also stay as it was
// before the attempt.
TEST_F(ShellSaveCloseTest, FailedSavesChangeNothingAndSayWhy)
{
    openEdited();
    PictavoViewController* c = controller();
    const QString target = path("existing.png");
    ASSERT_TRUE(writeImage(target, "public.png", makeBitmap(8, 8, [](int, int) {
                               return std::array<std::uint8_t, 3>{1, 2, 3};
                           })));
    const QByteArray original = bytesOf(target);
    // The file has to be written before the folder's mode drops to 0500, which forbids adding or
    // replacing entries in it. The mode goes back to 0700 after the loop, without which the
    // content could not be deleted.
    QDir().mkpath(path("locked"));
    const QString locked = path("locked/out.png");
    ASSERT_TRUE(writeImage(locked, "public.png", makeBitmap(4, 4, [](int, int) {
                               return std::array<std::uint8_t, 3>{9, 9, 9};
                           })));
    const QByteArray lockedOriginal = bytesOf(locked);
    ::chmod(QFile::encodeName(path("locked")).constData(), 0500);
    // Root passes the write check whatever the mode bits say. The save would then succeed in the
    // locked folder, so the read-only case is added only when this check fails.
    const bool rootIgnoresModes = ::access(QFile::encodeName(path("locked")).constData(), W_OK) == 0;

    struct Case
    {
        const char* name;
        QString target;
        QByteArray expected;
        std::string type;
        // False hands over a 10 by 10 image built from a size alone, so the failure comes from the
        // image and not from the type or the target.
        bool bitmap;
    };
    std::vector<Case> cases{
        {"type that cannot be written", target, original, "com.adobe.pdf", true},
        {"no bitmap", target, original, "public.png", false},
    };
    if (!rootIgnoresModes)
        cases.push_back({"read-only folder", locked, lockedOriginal, "public.png", true});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Alerts pile up over the loop, so each case is measured against its own starting count
        // and must add exactly one.
        const std::size_t alertsBefore = panels->alerts.size();
        // Set again for each case, because a failed save has to reset it to None. If it survived,
        // the document would close although nothing was saved, and exitCodes would not be empty.
        c->state().additionalSelectorAfterSaving = SaveContinuation::Close;
        auto result = test.bitmap ? c->resultImage() : std::make_shared<AppImage>(Size{10, 10});
        EXPECT_FALSE(c->saving().writeResult(result, test.target, test.type, *c->state().imageProperties));
        settle();
        ASSERT_EQ(panels->alerts.size(), alertsBefore + 1);
        EXPECT_EQ(panels->alerts.back().messageText, kCanNotBeSaved);
        EXPECT_TRUE(c->isDocumentEdited());
        // The type and the URL must still describe the opened photo, not the failed target: even
        // the PDF case leaves public.png here.
        EXPECT_EQ(c->state().imageUTType, "public.png");
        EXPECT_EQ(c->state().additionalSelectorAfterSaving, SaveContinuation::None);
        EXPECT_EQ(c->state().currentImageURL, QFileInfo(photo).absoluteFilePath());
        EXPECT_TRUE(exitCodes.empty()); // the dropped continuation did not close
        EXPECT_EQ(bytesOf(test.target), test.expected);
    }
    ::chmod(QFile::encodeName(path("locked")).constData(), 0700);
}

// The rule under test: a typed extension is kept when it belongs to the chosen type, in upper case
// too, and otherwise the type's first extension is appended. The ".2" of "straight-9.2" is
// therefore part of the name and not an extension.
TEST_F(ShellSaveCloseTest, EachTypeIsWrittenUnderANameWithItsExtension)
{
    openEdited();
    PictavoViewController* c = controller();
    const auto result = c->resultImage();
    for (const std::string& type : TKExportOptionsView::saveTypes()) {
        // The list must not be empty, since front() and back() are read unchecked. With a single
        // extension both are the same one, and the "kept" case then tests just the upper-case
        // spelling.
        const std::vector<std::string> extensions = TKExportOptionsView::fileExtensionsForType(type);
        const QString written = QString::fromStdString(extensions.front());
        const QString other = QString::fromStdString(extensions.back()).toUpper();
        // Has to be an extension of another type: png serves for all types but PNG itself, which
        // takes jpg. If a type's first extension is "tiff", "wrong.png" must become
        // "wrong.png.tiff".
        const QString foreign = type == kImageTypePNG ? QStringLiteral("jpg") : QStringLiteral("png");
        // The name typed in the panel, and the file that must be written for it.
        const std::pair<QString, QString> cases[] = {
            {"plain", "plain." + written},
            {"straight-9.2", "straight-9.2." + written},
            {"kept." + other, "kept." + other},
            {"wrong." + foreign, "wrong." + foreign + "." + written},
        };
        for (const auto& [typed, expected] : cases) {
            SCOPED_TRACE(type + ": " + typed.toStdString());
            const QString folder = path(QString::fromStdString(type));
            QDir().mkpath(folder);
            ASSERT_TRUE(c->saving().writeResult(result, folder + "/" + typed, type, *c->state().imageProperties));
            // The folder must hold exactly this one file, which also rules out a second copy under
            // the typed name. That is why the file is removed at the end of each round.
            EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{expected});
            const auto source = ImageSource::createWithFile(folder + "/" + expected);
            ASSERT_TRUE(source);
            // The type is read back from the file's content, so a correct name on wrongly encoded
            // data still fails.
            EXPECT_EQ(source->type(), type);
            EXPECT_EQ(c->state().currentImageURL, QFileInfo(folder + "/" + expected).absoluteFilePath());
            QFile::remove(folder + "/" + expected);
        }
    }
}

TEST_F(ShellSaveCloseTest, ClosingAndQuittingAskOnceWhenEdited)
{
    enum class Way { Unedited, SaveOk, SaveCancelled, DontSave, Cancel };
    struct Case
    {
        const char* name;
        Way way;
        bool closes;
        bool written;
    };
    const Case cases[] = {
        {"unedited closes", Way::Unedited, true, false},
        {"Save, then OK writes and closes", Way::SaveOk, true, true},
        {"Save, then Cancel in the panel stays", Way::SaveCancelled, false, false},
        {"Don't Save closes unwritten", Way::DontSave, true, false},
        {"Cancel does nothing", Way::Cancel, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts a fresh application.
        TearDown();
        // The calls stay paired: the first TearDown() matches the framework's SetUp(), and the
        // framework's final TearDown() matches the last SetUp() made here.
        SetUp();
        // The size is compared with exactly 1 or 0 below, so codes from an earlier case must not
        // be counted.
        exitCodes.clear();
        const QString saved = path("saved.png");
        // Whether this file exists is itself a result, so one left by an earlier case would make
        // an unwritten save look written.
        QFile::remove(saved);
        if (test.way == Way::Unedited) {
            ASSERT_TRUE(writeImage(path("plain.png"), "public.png", makeBitmap(20, 20, [](int, int) {
                                       return std::array<std::uint8_t, 3>{5, 5, 5};
                                   })));
            open(path("plain.png"));
        } else {
            openEdited();
        }
        switch (test.way) {
        // Saving asks twice: the alert's answer leads to the save panel, whose answer carries the
        // target path. Cancelling in either place must leave the window open.
        case Way::SaveOk:
            panels->alertAnswers.push_back(saveAnswer());
            panels->saveAnswers.push_back({ModalResponseOK, {saved.toStdString()}});
            break;
        case Way::SaveCancelled:
            panels->alertAnswers.push_back(saveAnswer());
            panels->saveAnswers.push_back({ModalResponseCancel, {}});
            break;
        case Way::DontSave: panels->alertAnswers.push_back(dontSaveAnswer()); break;
        case Way::Cancel: panels->alertAnswers.push_back(cancelAnswer()); break;
        case Way::Unedited: break;
        }
        documents->closeApplication();
        settle();
        EXPECT_EQ(alertsWithText(kSavePrompt), test.way == Way::Unedited ? 0 : 1);
        EXPECT_EQ(exitCodes.size(), test.closes ? 1u : 0u);
        EXPECT_EQ(QFile::exists(saved), test.written);
        // Reached by the two cancelling cases. The close they gave up must not be remembered, so
        // the successful save that follows clears the edited flag and yet produces no exit code.
        if (!test.closes) {
            EXPECT_TRUE(controller()->window()->isVisible());
            EXPECT_TRUE(controller()->isDocumentEdited());
            // A later successful save does not close: the continuation belonged to one save.
            panels->saveAnswers.push_back({ModalResponseOK, {saved.toStdString()}});
            controller()->saveImage();
            settle();
            EXPECT_TRUE(exitCodes.empty());
            EXPECT_FALSE(controller()->isDocumentEdited());
        }
    }
}

// One answer is queued for one prompt. The second terminate() is called by hand, and the prompt
// count must stay at 1 after it.
TEST_F(ShellSaveCloseTest, TheCloseButtonAsksAndDontSaveNeverAsksAgain)
{
    openEdited();
    panels->alertAnswers.push_back(dontSaveAnswer());
    controller()->window()->performClose();
    settle();
    EXPECT_EQ(alertsWithText(kSavePrompt), 1);
    ASSERT_EQ(exitCodes.size(), 1u);
    // The termination that closing asks for went through without finding the document again.
    EXPECT_TRUE(documents->isTerminating());
    EXPECT_TRUE(documents->terminationRequested());
    Application::shared().terminate();
    EXPECT_EQ(alertsWithText(kSavePrompt), 1);
}

TEST_F(ShellSaveCloseTest, SavingKeepsThePhotosDepth)
{
    // A 16-bit photo and an 8-bit one, saved with the options the panel starts with.
    for (int depth : {16, 8}) {
        SCOPED_TRACE(depth);
        // Three channels without alpha: 40 * 30 * 3 * 2 = 7200 bytes at 16 bits and 3600 at 8
        // bits.
        std::vector<std::uint8_t> pixels(std::size_t(40) * 30 * 3 * (depth / 8));
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t(i * 7);
        const ComponentType component = depth == 16 ? ComponentType::UInt16 : ComponentType::UInt8;
        const auto photo = Bitmap::make(40, 30, PixelFormat{component, AlphaLayout::None}, std::move(pixels));
        const QString file = path(QStringLiteral("photo%1.tiff").arg(depth));
        ASSERT_TRUE(writeImage(file, "public.tiff", photo));
        open(file);
        ASSERT_TRUE(controller() && controller()->state().image);
        const QString saved = path(QStringLiteral("saved%1.tiff").arg(depth));
        // The answer holds just a path and touches no option, so the depth in the written file
        // follows from the photo.
        panels->saveAnswers.push_back({ModalResponseOK, {saved.toStdString()}});
        controller()->saveImage();
        settle();
        auto written = ImageSource::createWithFile(saved);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->propertiesAtIndex(0).integer(kImagePropertyDepth), depth);
    }
}

TEST_F(ShellSaveCloseTest, EditedFollowsTheUndoStack)
{
    openEdited();
    PictavoViewController* c = controller();
    c->buttonUndoClick(nullptr);
    settle();
    EXPECT_FALSE(c->isDocumentEdited()); // back at the state as opened
    c->buttonRedoClick(nullptr);
    settle();
    EXPECT_TRUE(c->isDocumentEdited());
    // Saved, then undone: edited; redone to the saved state: not edited.
    panels->saveAnswers.push_back({ModalResponseOK, {path("s.png").toStdString()}});
    c->saveImage();
    settle();
    EXPECT_FALSE(c->isDocumentEdited());
    c->buttonUndoClick(nullptr);
    settle();
    EXPECT_TRUE(c->isDocumentEdited());
    c->buttonRedoClick(nullptr);
    settle();
    EXPECT_FALSE(c->isDocumentEdited());
    // A new step taken after undoing past the saved state keeps the document edited for good.
    c->buttonUndoClick(nullptr);
    settle();
    stroke({{10, 10}, {20, 20}});
    EXPECT_TRUE(c->isDocumentEdited());
    // The undo returns to the opened photo, but the file holds the first stroke. That state left
    // the redo branch when the new stroke was made, so no undo or redo can reach what was saved
    // and the flag has to stay set.
    c->buttonUndoClick(nullptr);
    settle();
    EXPECT_TRUE(c->isDocumentEdited());
}

// Switching modes and tools must add undo steps without marking the document as edited. The undo
// stack and the edited flag therefore cannot be treated as one: canUndo() is true here while
// isDocumentEdited() is false.
TEST_F(ShellSaveCloseTest, ModesToolsAndTheCropModeAreUndoneButEditNothing)
{
    photo = path("photo.png");
    ASSERT_TRUE(writeImage(photo, "public.png", makeBitmap(120, 90, [](int x, int y) {
                               return std::array<std::uint8_t, 3>{std::uint8_t(x * 2), std::uint8_t(y * 2), 80};
                           })));
    open(photo);
    PictavoViewController* c = controller();
    ASSERT_TRUE(c && c->toolPanel());
    UndoManager* undo = c->undoManager();
    // Checks the flag and its visible effect together, since the title carries an asterisk for an
    // edited document.
    const auto unchanged = [&](const char* when) {
        EXPECT_FALSE(c->isDocumentEdited()) << when;
        EXPECT_EQ(c->window()->title().find('*'), std::string::npos) << when << ": " << c->window()->title();
    };
    // The order matters, as each entry starts in the mode the one before it left. The crop button
    // appears twice in a row to enter the crop mode and leave it, and the last entry needs the
    // crop mode opened just before it.
    const std::vector<std::pair<const char*, std::function<void()>>> switches{
        {"retouch mode", [&] { c->retouchButtonClick(nullptr); }},
        {"adjust mode", [&] { c->adjustButtonClick(nullptr); }},
        {"erase mode", [&] { c->eraseButtonClick(nullptr); }},
        {"lasso tool", [&] { c->toolPanel()->lassoButton()->performClick(); }},
        {"crop mode", [&] { c->cropButtonClick(c->state().cropModeButton.data()); }},
        {"paint again", [&] { c->cropButtonClick(c->state().cropModeButton.data()); }},
        {"compare on",
         [&] {
             // Settles inside the entry because the comparison must be on screen before it is
             // checked, which is earlier than the loop's own settle().
             c->buttonCompareClick(c->state().compareButton.data());
             settle();
             EXPECT_TRUE(c->compare().isCompareShown());
         }},
        {"compare off", [&] { c->buttonCompareClick(c->state().compareButton.data()); }},
        {"crop after compare", [&] { c->cropButtonClick(c->state().cropModeButton.data()); }},
        {"crop cancelled", [&] { c->cancelCropButtonClick(); }},
    };
    for (const auto& [name, act] : switches) {
        act();
        settle();
        EXPECT_TRUE(undo->canUndo()) << name << " is an undo step";
        EXPECT_TRUE(c->state().undoButton->isEnabled()) << name << ": the button and Edit > Undo offer it";
        unchanged(name);
    }

    // Undoing the switches edits nothing either.
    for (std::size_t i = 0; i < 4; ++i) {
        undo->undo();
        settle();
        unchanged("a switch undone");
    }
    for (std::size_t i = 0; i < 4; ++i) {
        undo->redo();
        settle();
        unchanged("a switch redone");
    }

    // A stroke edits; undone, the photo is as opened again, and undoing a switch keeps it so.
    c->toolPanel()->drawMaskButton()->performClick();
    settle();
    stroke({{30, 40}, {60, 45}, {90, 50}});
    EXPECT_TRUE(c->isDocumentEdited());
    undo->undo();
    settle();
    unchanged("stroke undone");
    undo->undo();
    settle();
    unchanged("a switch undone");
    // Two steps were undone, the stroke and then the tool switch, so two redos are needed: the
    // first brings back the switch and the second the stroke.
    undo->redo();
    settle();
    undo->redo();
    settle();
    EXPECT_TRUE(c->isDocumentEdited()) << "the stroke is back";
    // Takes the stroke away again, because the close below must find an unedited document to end
    // without a prompt.
    undo->undo();
    settle();

    // Quitting the unchanged photo asks nothing and ends.
    c->closeDocumentWithSaving();
    settle();
    EXPECT_EQ(alertsWithText(kSavePrompt), 0);
    EXPECT_FALSE(exitCodes.empty());
}

} // namespace
