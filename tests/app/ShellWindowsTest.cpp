/*
 * Drives the application window and checks what the user would see: the information bar, windows
 * opened from menus, menu validation, double clicks, the window's place on the screen, full screen
 * and the help links. Most cases open a photo made by writeCameraPhoto, act through the controller
 * or a menu item, and let the application settle before they read a view. Modal runs, cameras and
 * the launcher of links are replaced where a case needs them, so that nothing waits for a user.
 * Two cases need no window: the frame calculation and the renaming of the application menu.
 */
#include "ShellTestSupport.h"

#include <QLineEdit> // TextField.h needs the editor class complete

#include "app/PictavoCrop.h"
#include "app/PictavoHelpMenus.h"
#include "app/PictavoSaving.h"
#include "app/PictavoWindowSetup.h"
#include "canvas/TKImageView.h"
#include "editor/AboutWindowController.h"
#include "editor/AcknowledgementsWindowController.h"
#include "editor/DefaultsComboBox.h"
#include "editor/DrawingToolbarCropPanel.h"
#include "editor/KelvaneLinks.h"
#include "editor/PictavoWindowCommands.h"
#include "editor/PreferencesWindowController.h"
#include "editor/TKCameraBrowserWindowController.h"
#include "editor/TKExifViewController.h"
#include "editor/TKImageInfoView.h"
#include "kit/NGTextView.h"
#include "kit/Preferences.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/TextField.h"
#include "platform/camera/CameraBackend.h"
#include "platform/foundation/DesktopHandOff.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScreen>

namespace {

// A camera layer with no cameras.
struct NoCameras : CameraBackend
{
    std::vector<CameraDevice> devices() override { return {}; }
    std::vector<CameraItem> items(const QString&, QString*) override { return {}; }
    QString download(const CameraItem&, int) override { return QStringLiteral("no camera"); }
};

// The main menu's item of `command` (with `tag` for the tutorial and product lists).
MenuItem* menuItem(PictavoMenus::Command command, int tag = -1)
{
    // Searches depth first, and the first match wins. An item with a submenu is searched but not
    // returned itself, and with the default tag of -1 the tag is not compared. A null menu ends
    // the loop at once and gives null.
    std::function<MenuItem*(Menu*)> find = [&](Menu* menu) -> MenuItem* {
        for (int i = 0; menu && i < menu->numberOfItems(); ++i) {
            MenuItem* item = menu->itemAtIndex(i);
            if (item->hasSubmenu()) {
                if (MenuItem* found = find(item->submenu()))
                    return found;
            } else if (PictavoMenus::commandOfItem(item) == command && (tag < 0 || item->tag() == tag)) {
                return item;
            }
        }
        return nullptr;
    };
    return find(Menu::mainMenu());
}

class ShellWindowsTest : public ShellTest
{
protected:
    // A JPEG with the camera settings the bar shows.
    QString writeCameraPhoto(const QString& name, int width, int height)
    {
        // The values are chosen for the text the bar makes of them: ISO 200, 35mm, and 0.004
        // seconds, which is 1/250. The ISO value is an array, because Exif allows several.
        Dictionary exif;
        exif.set(kImagePropertyExifISOSpeedRatings, Value(Value::Array{Value(200)}));
        exif.set(kImagePropertyExifFocalLength, Value(35.0));
        exif.set(kImagePropertyExifExposureTime, Value(0.004));
        Dictionary properties;
        properties.set(kImagePropertyExifDictionary, exif);
        const QString file = path(name);
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns a QString.
        EXPECT_TRUE(writeImage(file, "public.jpeg", makeBitmap(width, height, [](int x, int y) {
                                   return std::array<std::uint8_t, 3>{std::uint8_t(x), std::uint8_t(y), 90};
                               }), properties));
        return file;
    }
};

TEST_F(ShellWindowsTest, TheInformationBarShowsTheOpenedAndTheSavedFile)
{
    const QString file = writeCameraPhoto("camera.jpg", 240, 160);
    open(file);
    PictavoViewController* c = controller();
    TKImageInfoView* bar = c->state().infoView;
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->imageName(), QStringLiteral("camera.jpg"));
    EXPECT_EQ(c->window()->title(), "camera.jpg \u2014 Kelvane");
    // imageSize counts the bytes of the file, whereas sizeOfImage below is the width and height in
    // pixels. The two names are easily confused.
    EXPECT_EQ(bar->imageSize(), QFileInfo(file).size());
    EXPECT_EQ(bar->sizeOfImage(), Size(240, 160));
    EXPECT_NE(QString::fromStdString(bar->dimensionsTextField()->stringValue()).indexOf("240x160"), -1)
        << bar->dimensionsTextField()->stringValue();
    EXPECT_EQ(bar->photoInfoTextField()->stringValue(), "ISO 200, 35mm, 1/250 sec");
    // Over the canvas area, left of the tool panel.
    const Rect content = c->state().contentView->bounds();
    EXPECT_EQ(bar->frame().maxY(), content.maxY());
    EXPECT_EQ(bar->frame().width(), content.width() - DrawingViewToolbarWidth);

    // The zoom of the paint canvas, against the full-size image.
    ASSERT_TRUE(bar->scalePercent());
    const long fitted = *bar->scalePercent();
    c->zoomInClick();
    settle();
    ASSERT_TRUE(bar->scalePercent());
    EXPECT_GT(*bar->scalePercent(), fitted);
    c->zoomToActualSizeClick();
    settle();
    EXPECT_EQ(bar->scalePercent(), std::optional<long>(100));

    // After a save the bar names the saved file and keeps the current pixel size.
    stroke({{40, 40}, {80, 80}});
    // The window title marks the unsaved change, and names the file saved to.
    EXPECT_EQ(c->window()->title(), "*camera.jpg \u2014 Kelvane");
    const QString saved = path("saved.jpg");
    // The answer for the save panel is queued before saveImage is called, since the panel asks for
    // it during that call.
    panels->saveAnswers.push_back({ModalResponseOK, {saved.toStdString()}});
    c->saveImage();
    settle();
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(bar->imageName(), QStringLiteral("saved.jpg"));
    EXPECT_EQ(c->window()->title(), "saved.jpg \u2014 Kelvane");
    EXPECT_EQ(bar->imageSize(), QFileInfo(saved).size());
    EXPECT_EQ(bar->sizeOfImage(), Size(240, 160));
    EXPECT_EQ(bar->photoInfoTextField()->stringValue(), "ISO 200, 35mm, 1/250 sec");
    // The depth is the saved file's: 16 bits asked of a TIFF, 8 of a JPEG whatever was asked.
    Dictionary deep = *c->state().imageProperties;
    // Both files below are written with a depth of 16 asked for. The TIFF keeps it and the bar
    // says 16-Bit. The JPEG holds 8 bits per channel, so the bar has to take its text from what
    // was written and not from the request.
    deep.set(kImagePropertyDepth, std::int64_t(16));
    for (const auto& [name, type, depth] :
         {std::tuple{"deep.tiff", "public.tiff", "16-Bit"}, std::tuple{"flat.jpg", "public.jpeg", "8-Bit"}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(c->saving().writeResult(c->resultImage(), path(name), type, deep));
        EXPECT_TRUE(QString::fromStdString(bar->dimensionsTextField()->stringValue()).endsWith(depth))
            << bar->dimensionsTextField()->stringValue();
        EXPECT_EQ(bar->photoInfoTextField()->stringValue(), "ISO 200, 35mm, 1/250 sec");
    }

    // The crop canvas reports its own zoom while it holds the image.
    c->setTool(PictavoTool::None);
    settle();
    ASSERT_TRUE(c->state().responderView->image());
    c->state().responderView->setScale(0.25);
    EXPECT_EQ(bar->scalePercent(), std::optional<long>(25));
}

TEST_F(ShellWindowsTest, TheInformationBarFollowsZoomStepsCropAndSave)
{
    open(writeCameraPhoto("camera.jpg", 1600, 1200));
    PictavoViewController* c = controller();
    TKImageInfoView* bar = c->state().infoView;
    ASSERT_TRUE(bar);
    // One step in from 100 % reads 115 %, one step out 100 % again.
    c->zoomToActualSizeClick();
    settle();
    ASSERT_EQ(bar->scalePercent(), std::optional<long>(100));
    // The order of the values matters, as each step starts from the zoom the last one left: 100 to
    // 115, then 115 back to 100.
    for (const long expected : {115L, 100L}) {
        expected > 100 ? c->zoomInClick() : c->zoomOutClick();
        settle();
        EXPECT_EQ(bar->scalePercent(), std::optional<long>(expected));
    }

    // The crop tool shows its own zoom; back in the paint tool the bar shows the paint canvas's.
    c->zoomToFitClick();
    settle();
    const std::optional<long> fitted = bar->scalePercent();
    // A photo of 1600 by 1200 has to be shrunk to fit, and the checks below need that: a fitted
    // zoom of 100 could not be told from actual size.
    ASSERT_TRUE(fitted && *fitted < 100);
    c->cropButtonClick(c->state().cropModeButton);
    settle();
    ASSERT_EQ(c->tool(), PictavoTool::Crop);
    c->state().responderView->setScale(0.25);
    EXPECT_EQ(bar->scalePercent(), std::optional<long>(25));
    c->cancelCropButtonClick();
    settle();
    ASSERT_EQ(c->tool(), PictavoTool::Paint);
    // The crop canvas was left at 25 percent. A bar that merely kept the last report would still
    // say so here.
    EXPECT_EQ(bar->scalePercent(), fitted);

    // Cropped, then saved at another depth: the bar keeps the cropped size.
    c->cropButtonClick(c->state().cropModeButton);
    settle();
    // Setting the field and calling its handler replaces typing. Just the width changes, so 1600
    // by 1200 becomes 150 by 1200 and the proportions are not kept.
    c->crop().panel().cropResolutionX()->setStartIntValue(150);
    c->crop().panel().cropResolutionWidthFieldDidChange();
    c->applyCropClick(nullptr);
    settle();
    ASSERT_EQ(bar->sizeOfImage(), Size(150, 1200));
    Dictionary deep = *c->state().imageProperties;
    deep.set(kImagePropertyDepth, std::int64_t(16));
    ASSERT_TRUE(c->saving().writeResult(c->resultImage(), path("deep.tiff"), "public.tiff", deep));
    EXPECT_EQ(bar->sizeOfImage(), Size(150, 1200));
    EXPECT_NE(QString::fromStdString(bar->dimensionsTextField()->stringValue()).indexOf("150x1200, 16-Bit"), -1)
        << bar->dimensionsTextField()->stringValue();

    // Undone into the crop tool and left: the zoom is the paint canvas's again.
    c->undoManager()->undo();
    settle();
    ASSERT_EQ(c->tool(), PictavoTool::Crop);
    c->state().responderView->setScale(0.25);
    c->cancelCropButtonClick();
    settle();
    ASSERT_EQ(c->tool(), PictavoTool::Paint);
    EXPECT_EQ(bar->scalePercent(), fitted);
    // The crop canvas, zooming while the paint tool is on show, does not replace it.
    TKImageView* crop = c->state().responderView;
    // Gives the crop canvas an image and a zoom while the paint tool stays in use, so its report
    // has to be ignored. The image is taken away afterwards, as the crop canvas is otherwise empty
    // during painting.
    crop->setImageAnimated(c->state().image, false);
    crop->setScale(0.2);
    EXPECT_EQ(bar->scalePercent(), fitted);
    crop->setImageAnimated(nullptr, false);
}

TEST_F(ShellWindowsTest, MenuCommandsOpenTheirWindows)
{
    documents->openUntitledDocumentAndDisplay();
    settle();
    PictavoViewController* c = controller();
    int modalRuns = 0;
    // The first function replaces the modal loop, which would wait for a user: it counts the call
    // and returns. The count then shows that About and the camera import were each run modally
    // once.
    c->windowCommands().setModalRun({[&](Window*) { return ++modalRuns; }, [] {}});
    c->windowCommands().setCameraBackend(std::make_shared<NoCameras>());
    PictavoWindowCommands& commands = c->windowCommands();

    // On the start screen: the windows that change no photo, the settings and the camera import.
    struct Offered
    {
        PictavoMenus::Command command;
        bool onStartScreen;
    };
    // ShowInfo is the one command in this list that needs a photo; it is checked again further
    // down, once one is open.
    const Offered offered[] = {
        {PictavoMenus::About, true},        {PictavoMenus::Acknowledgements, true},
        {PictavoMenus::KelvaneHelp, true},  {PictavoMenus::TutorialVideo, true},
        {PictavoMenus::ProductLink, true},  {PictavoMenus::ImportFromCamera, true},
        {PictavoMenus::Preferences, true},  {PictavoMenus::ShowInfo, false},
    };
    for (const Offered& entry : offered) {
        MenuItem* item = menuItem(entry.command);
        ASSERT_TRUE(item) << int(entry.command);
        EXPECT_EQ(item->validate(), entry.onStartScreen) << item->title();
    }

    menuItem(PictavoMenus::About)->sendAction();
    EXPECT_TRUE(commands.aboutWindowController());
    EXPECT_EQ(modalRuns, 1);
    menuItem(PictavoMenus::ImportFromCamera)->sendAction();
    EXPECT_TRUE(commands.importWindowController());
    EXPECT_EQ(modalRuns, 2);

    open(writeCameraPhoto("info.jpg", 64, 48));
    for (PictavoMenus::Command command : {PictavoMenus::Preferences, PictavoMenus::ShowInfo})
        EXPECT_TRUE(menuItem(command)->validate());
    menuItem(PictavoMenus::Acknowledgements)->sendAction();
    ASSERT_TRUE(commands.acknowledgementsWindowController());
    EXPECT_TRUE(commands.acknowledgementsWindowController()->window()->isVisible());
    menuItem(PictavoMenus::ShowInfo)->sendAction();
    ASSERT_TRUE(c->state().exifViewController->exifPanel());
    EXPECT_TRUE(c->state().exifViewController->exifPanel()->isVisible());
    // Above the main window, also when the user goes back to that window.
    EXPECT_EQ(c->state().exifViewController->exifPanel()->transientParentWindow(), c->window());
    EXPECT_EQ(c->state().exifViewController->exifPanel()->widget()->windowType(), Qt::Dialog);
    // The same command hides it again; Escape closes it too.
    menuItem(PictavoMenus::ShowInfo)->sendAction();
    EXPECT_FALSE(c->state().exifViewController->isPanelShown());
    menuItem(PictavoMenus::ShowInfo)->sendAction();
    Window* panel = c->state().exifViewController->exifPanel();
    ASSERT_TRUE(panel && panel->isVisible());
    // The key goes to the panel itself and not to the main window, where Escape has other uses,
    // such as leaving full screen.
    panel->sendEvent(Event::keyEvent(EventType::KeyDown, "\x1b", "\x1b", 53));
    EXPECT_FALSE(c->state().exifViewController->isPanelShown());

    // Closing the window ends the modal windows and removes the camera downloads.
    c->windowCommands().closeModalWindows();
    EXPECT_FALSE(commands.importWindowController());
    EXPECT_FALSE(commands.aboutWindowController());
}

// Every undo step changes the undo state; the menus follow it when they open (or a key
// equivalent is tried), not after each step: validating asks the display server for the
// clipboard, which a slider drag would otherwise do for every item on every tick.
TEST_F(ShellWindowsTest, TheMenusAreValidatedWhenOpenedNotOnEveryUndoStep)
{
    open(writeCameraPhoto("menus.jpg", 120, 80));
    PictavoViewController* c = controller();
    QGuiApplication::clipboard()->clear();
    settle();
    int validations = 0;
    // validations counts these notifications. It has to stay at zero through the changes of undo
    // state that follow and rise once the menu opens.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        "PictavoValidationMenuItem", Value(), [&validations](const Notification&) { ++validations; });

    c->validateUndoRedoButtonsState();
    c->disableUNDO();
    c->enableUNDO();
    NotificationCenter::defaultCenter().post(UndoManagerStackChanged);
    settle();
    EXPECT_EQ(validations, 0);

    Menu* edit = Menu::mainMenu()->itemWithTag(PictavoMenus::kEditMenuTag)->submenu();
    // A QMenu emits aboutToShow just before it appears, so emitting it runs the validation without
    // putting a menu on the screen.
    const auto openEdit = [edit] { Q_EMIT edit->qMenu()->aboutToShow(); };
    openEdit();
    EXPECT_GT(validations, 0);
    EXPECT_FALSE(menuItem(PictavoMenus::Paste)->isEnabled());

    // The clipboard's contents are asked again once they change.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    Pasteboard::generalPasteboard().clearContents();
    Pasteboard::generalPasteboard().setData(png, PasteboardTypePNG);
    openEdit();
    EXPECT_TRUE(menuItem(PictavoMenus::Paste)->isEnabled());
    // The state has to turn back as well, which shows that the answer is not simply remembered
    // from the last opening.
    QGuiApplication::clipboard()->clear();
    openEdit();
    EXPECT_FALSE(menuItem(PictavoMenus::Paste)->isEnabled());
}

TEST_F(ShellWindowsTest, ADoubleClickFollowsThePreferenceAtOnce)
{
    // With animation off a zoom has its final scale as soon as the click is handled, so the checks
    // can compare it directly. The setting is shared by the process and is turned back at the end.
    Animator::setInstant(true);
    open(writeCameraPhoto("double.jpg", 400, 300));
    PictavoViewController* c = controller();
    c->setTool(PictavoTool::None);
    settle();
    TKImageView* crop = c->state().responderView;
    ASSERT_TRUE(crop && crop->image());
    crop->zoomToFitAnimated(false);
    const double fitted = crop->scale();
    const auto doubleClick = [&] {
        Event::resetClickCount();
        // The point is the middle of the canvas in window coordinates, which is what a null view
        // asks of the conversion, as in AppKit. The event built from it carries the click count of
        // 2 itself.
        const Point centre = crop->convertPointToView(Point(crop->bounds().midX(), crop->bounds().midY()), nullptr);
        crop->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, centre, 0, 2, c->window()));
        settle();
    };
    // Half the fitted scale is a zoom that fitting would visibly change, so the first double click
    // can show that nothing is fitted under the preference in force.
    crop->setScale(fitted / 2);
    doubleClick();
    EXPECT_EQ(crop->scale(), fitted / 2);

    menuItem(PictavoMenus::Preferences)->sendAction();
    PreferencesWindowController* preferences = c->windowCommands().preferencesWindowController();
    ASSERT_TRUE(preferences);
    // QComboBox sends activated when the user picks an entry and not when code sets the index, so
    // the signal is emitted here in place of a pick. The next double click must already follow it,
    // without the photo being opened again.
    emit preferences->doubleClickActionComboBox()->comboBox()->activated(1); // Fit Image to Screen
    doubleClick();
    EXPECT_DOUBLE_EQ(crop->scale(), fitted);
    emit preferences->doubleClickActionComboBox()->comboBox()->activated(0);
    Animator::setInstant(false);
}

} // namespace

// fittedClientRect works on the client area but has to keep the frame around it on the screen.
// Here that leaves x from 1, y from 20 and at most 1364 by 715. The first row asks for y -26 and
// height 820: the height is cut to 736 - 20 - 1 = 715 and y raised to 20, while x 43 stays, as 43
// + 1280 is within 1365. The fourth row is moved and not shrunk: 1366 - 1 - 900 = 465 and 736 - 1
// - 400 = 335.
TEST(PictavoWindowSetupTest, TheWindowAndItsFrameStayInTheScreensFreeArea)
{
    // A 1366 x 768 screen with a 32-pixel panel at the bottom, a title bar of 20 and borders of 1.
    const QRect available(0, 0, 1366, 736);
    const QMargins frame(1, 20, 1, 1);
    const QSize minimum(400, 300);
    const struct
    {
        const char* name;
        QRect wanted;
        QRect fitted;
    } cases[] = {
        {"first size, centred", QRect(43, -26, 1280, 820), QRect(43, 20, 1280, 715)},
        {"fits as it is", QRect(100, 60, 900, 600), QRect(100, 60, 900, 600)},
        {"off the top and left", QRect(-300, -50, 900, 600), QRect(1, 20, 900, 600)},
        {"off the right and bottom", QRect(1000, 500, 900, 400), QRect(465, 335, 900, 400)},
        {"taller and wider than the screen", QRect(0, 0, 2560, 1600), QRect(1, 20, 1364, 715)},
        {"smaller than the least size", QRect(10, 30, 200, 100), QRect(10, 30, 400, 300)},
    };
    for (const auto& test : cases)
        EXPECT_EQ(PictavoWindowSetup::fittedClientRect(test.wanted, available, frame, minimum), test.fitted)
            << test.name;
    // The free area of another screen: the window keeps to it.
    EXPECT_EQ(PictavoWindowSetup::fittedClientRect(QRect(1300, 100, 1280, 820), QRect(1366, 0, 1920, 1080), frame,
                                                   minimum),
              QRect(1367, 100, 1280, 820));
}

TEST_F(ShellWindowsTest, TheWindowOpensWithinTheScreenFirstAndWhenRestored)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Leaves room for the frame: 60 above for the title bar and 20 below, as the height is 80 less
    // than what is available. With 768 available the window would run from 60 to 748.
    const QRect fitting(available.x() + 50, available.y() + 60, 500, available.height() - 80);
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const struct
    {
        const char* name;
        // No stored text means a first start. No kept rectangle means that the exact place is left
        // open and the bounds alone are checked.
        std::optional<QString> stored;
        std::optional<QRect> kept;
    } cases[] = {
        {"first start", std::nullopt, std::nullopt},
        {"larger than the screen, beyond its corner", QStringLiteral("-500 -300 5000 4000"), std::nullopt},
        {"on a screen there is no more", QStringLiteral("90000 90000 640 480"), std::nullopt},
        {"a frame that fits is kept", text(fitting), fitting},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each row needs a new window, so the fixture is taken down and set up again by hand. The
        // stored frame is written after that and before open, because it has to be in place when
        // the window appears.
        TearDown();
        SetUp();
        UserDefaults::standardUserDefaults().removeObjectForKey(kFrameDefaultsKey);
        if (test.stored)
            Preferences::setWindowFrame(*test.stored);
        open(writeCameraPhoto("camera.jpg", 240, 160));
        ASSERT_TRUE(controller());
        QWidget* window = controller()->window()->widget();
        // Before a window is shown Qt does not know the frame the window manager adds, so
        // frameGeometry would not yet include it.
        window->show();
        settle();
        const QRect placed = window->geometry();
        if (test.kept)
            EXPECT_EQ(placed, *test.kept);
        // The whole frame, title bar and borders, lies in the free area.
        EXPECT_TRUE(available.contains(window->frameGeometry())) << text(window->frameGeometry()).toStdString();
        EXPECT_LE(window->minimumHeight(), placed.height());
        EXPECT_EQ(controller()->window()->frame().size, Size(placed.width(), placed.height()));
    }
    UserDefaults::standardUserDefaults().removeObjectForKey(kFrameDefaultsKey);
}

TEST_F(ShellWindowsTest, F11FillsTheScreenWithTheLayoutWholeAndEscapeLeaves)
{
    open(writeCameraPhoto("camera.jpg", 240, 160));
    PictavoViewController* c = controller();
    TKWindow* window = c->window();
    window->makeKeyAndOrderFront();
    settle();
    const Rect before = window->frame();
    const auto key = [&](const std::string& characters, std::uint16_t code) {
        window->sendEvent(Event::keyEvent(EventType::KeyDown, characters, characters, code, 0, false, window));
        window->sendEvent(Event::keyEvent(EventType::KeyUp, characters, characters, code, 0, false, window));
        settle();
    };
    key(functionKeyCharacters(11), 103);
    ASSERT_TRUE(window->isFullScreen());
    // The full screen state is set at once, but the new size may come from the window manager
    // later, so it is waited for.
    ASSERT_TRUE(pumpUntil([&] { return window->frame().size == Screen::mainScreenFrame().size; }));
    settle();
    // The bar keeps the menus and the tool buttons; the tool panel stands at the right edge.
    const Size screen = Screen::mainScreenFrame().size;
    EXPECT_DOUBLE_EQ(window->titleBarHeight(), 69);
    // The title bar takes 69 of the height, so a screen of 1920 by 1080 leaves 1920 by 1011 for
    // the contents.
    EXPECT_EQ(c->state().contentView->frame().size, Size(screen.width, screen.height - 69));
    const Rect panel = c->toolPanel()->view()->frame();
    EXPECT_DOUBLE_EQ(panel.maxX(), screen.width);
    EXPECT_DOUBLE_EQ(panel.width(), DrawingViewToolbarWidth);
    // The crop canvas ends where the information bar begins.
    EXPECT_DOUBLE_EQ(c->state().responderView->frame().maxY(), c->state().infoView->frame().minY());
    EXPECT_EQ(c->state().fullScreenButton->state(), OnState);

    key("\x1b", 53);
    EXPECT_FALSE(window->isFullScreen());
    // Back to its size; where it stands is the window manager's to say.
    ASSERT_TRUE(pumpUntil([&] { return window->frame().size == before.size; }));
    // Escape leaves full screen, whereas F11 has to work both ways. Going in again also shows that
    // the way out by Escape left the window able to return.
    key(functionKeyCharacters(11), 103);
    EXPECT_TRUE(window->isFullScreen());
    key(functionKeyCharacters(11), 103);
    EXPECT_FALSE(window->isFullScreen());
}

TEST_F(ShellWindowsTest, FullScreenItemSaysWhetherItEntersOrLeaves)
{
    open(writeCameraPhoto("camera.jpg", 240, 160));
    TKWindow* window = controller()->window();
    window->makeKeyAndOrderFront();
    settle();
    MenuItem* item = menuItemFor(PictavoMenus::ToggleFullScreen);
    ASSERT_TRUE(item);
    const auto opened = [&] {
        // What the user sees when the View menu opens.
        item->menu()->update();
        return item->title();
    };
    // The steps run in order on one window, each starting from the state the last one left. The
    // title has to follow the window's state and not the command used, as the window manager can
    // change that state without any command.
    const struct
    {
        const char* step;
        std::function<void()> act;
        bool fullScreen;
    } steps[] = {
        {"start", [] {}, false},
        {"menu command", [&] { item->sendAction(); }, true},
        {"escape", [&] { controller()->escapeDetectorClick(); }, false},
        // The window manager's own key or menu: the window's state changes under the menu.
        {"window manager enters", [&] { window->widget()->showFullScreen(); }, true},
        {"window manager leaves", [&] { window->widget()->showNormal(); }, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        settle();
        ASSERT_EQ(window->isFullScreen(), s.fullScreen);
        // The title is read first as it stands and then after an update, because updating first
        // would hide an item that had not followed the window.
        const char* title = s.fullScreen ? "Exit Full Screen" : "Enter Full Screen";
        // Unopened (a global menu reads it as it stands) and opened.
        EXPECT_EQ(item->title(), title);
        EXPECT_EQ(opened(), title);
    }
}

namespace {

TEST_F(ShellWindowsTest, HelpMenuOffersTheTipsTheProEditionsSupportAndTheMakersSite)
{
    open(writeCameraPhoto("help.jpg", 64, 48));
    std::vector<QUrl> opened;
    // The address arrives as the first argument and is recorded instead of being opened in a
    // browser. Calling done with nullopt reports that there was no error.
    DesktopHandOff::setLauncher(
        [&opened](const QString&, const QStringList& arguments, DesktopHandOff::Completion done) {
            opened.push_back(QUrl(arguments.value(0)));
            done(std::nullopt);
        });
    Menu* help = Menu::mainMenu()->itemWithTag(PictavoMenus::kHelpMenuTag)->submenu();
    ASSERT_TRUE(help);
    // The tips item follows the help callouts, named after the Pro edition.
    const int callouts = help->indexOfItemWithTag(PictavoMenus::kHelpCalloutsTag);
    ASSERT_GE(callouts, 0);
    // The tips item is found by its place, one after the callouts, so an item inserted between the
    // two would break this check.
    MenuItem* tips = help->itemAtIndex(callouts + 1);
    EXPECT_EQ(tips->title(), "Kelvane Pro Tips...");
    EXPECT_EQ(PictavoMenus::commandOfItem(tips), PictavoMenus::ShowWelcomeScreen);

    const KelvaneLinks& links = KelvaneLinks::current();
    const struct
    {
        int tag;
        const char* title;
        QUrl link;
    } editions[] = {
        {23001, "Graymarsh Pro", links.graymarsh},
        {23002, "Vividon Pro", links.vividon},
        {23003, "Novaglass Pro", links.novaglassPro},
        {23004, "Lenscroft 2 Pro", links.lenscroft},
    };
    for (const auto& edition : editions) {
        SCOPED_TRACE(edition.title);
        MenuItem* item = help->itemWithTag(edition.tag);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->title(), edition.title);
        EXPECT_TRUE(item->image() && item->image()->isValid());
        // The record is cleared before each item, so the comparison also catches an item that
        // opens more than one address.
        opened.clear();
        EXPECT_TRUE(item->sendAction());
        EXPECT_EQ(opened, std::vector<QUrl>{edition.link});
    }
    for (const auto& [command, link] : {std::pair{PictavoMenus::Support, links.supportPage},
                                        std::pair{PictavoMenus::VisitMakerSite, links.makerWebSite}}) {
        MenuItem* item = menuItem(command);
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->validate()) << item->title();
        opened.clear();
        EXPECT_TRUE(item->sendAction());
        EXPECT_EQ(opened, std::vector<QUrl>{link}) << item->title();
        EXPECT_EQ(opened.front().scheme(), "https");
    }
    // The launcher refers to the local vector, so it has to be taken out before that vector goes
    // out of scope.
    DesktopHandOff::setLauncher({});
}

// validateMenu looks for the application menu by its tag and adds Pro to the names in it. It is
// called twice to show that a second run does not turn About Kelvane Pro into About Kelvane Pro
// Pro.
TEST(MyDocumentMenu, TheApplicationMenuIsNamedAfterTheProEdition)
{
    // Only an item with the application menu's tag is renamed, and only once.
    auto main = std::make_unique<Menu>();
    auto application = std::make_unique<Menu>("Kelvane");
    application->addItemWithTitle("About Kelvane");
    application->addItem(MenuItem::separatorItem());
    application->addItemWithTitle("Quit Kelvane");
    auto applicationItem = std::make_unique<MenuItem>("Kelvane");
    applicationItem->setTag(MyDocument::kApplicationMenuTag);
    applicationItem->setSubmenu(std::move(application));
    MenuItem* renamed = main->addItem(std::move(applicationItem));
    MenuItem* other = main->addItem(std::make_unique<MenuItem>("Kelvane Help"));
    // setMainMenu takes over the test menu and hands back the one in use before. Putting that back
    // at the end releases the test menu, so renamed and other must not be used after it.
    std::unique_ptr<Menu> previous = Menu::setMainMenu(std::move(main));
    MyDocument::validateMenu();
    MyDocument::validateMenu();
    // The separator counts as an item and has index 1, which is why Quit is found at 2.
    EXPECT_EQ(renamed->submenu()->itemAtIndex(0)->title(), "About Kelvane Pro");
    EXPECT_EQ(renamed->submenu()->itemAtIndex(2)->title(), "Quit Kelvane Pro");
    EXPECT_EQ(other->title(), "Kelvane Help");
    Menu::setMainMenu(std::move(previous));
}

} // namespace
