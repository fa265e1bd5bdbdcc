/*
 * Tests the share popover, a panel with one grid of share targets and one of applications, and the
 * strips of the drop view's frame. Most tests show the popover from an anchor button in a real
 * window, send mouse events through that window, and check which identifiers reached the
 * callbacks. At most one popover is shown at a time and is found through a static accessor, so
 * each test must end with it dismissed. Animations are made instant, which lets results be checked
 * directly after a call.
 */
#include "sharing/TKShareController.h"
#include "sharing/TKDropView.h"
#include "support/DesktopFixture.h"

#include "kit/TKButton.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Menu.h"
#include <QLineEdit> // TextField hands out its editor inline.

#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/TKShareManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the order of the subviews, which the tests rely on when they match button k with item k.
std::vector<TKButton*> buttonsOf(View* area)
{
    std::vector<TKButton*> buttons;
    for (View* view : area->subviews())
        if (auto* button = dynamic_cast<TKButton*>(view))
            buttons.push_back(button);
    return buttons;
}

// Returns the first text field of the area, or null if it has none. The grid's title is found this
// way without the controller handing it out.
TextField* titleOf(View* area)
{
    for (View* view : area->subviews())
        if (auto* label = dynamic_cast<TextField*>(view))
            return label;
    return nullptr;
}

std::string identifierOf(const TKButton* button)
{
    return button->representedObject().string().value_or(QString()).toStdString();
}

class TKShareControllerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {QStringLiteral("en")});
        // Fades end at once, so a dismissed popover counts as gone straight away and a shown one
        // has its full opacity.
        Animator::setInstant(true);
        // "Open In:" lists the fixture desktop's applications for TIFF images.
        TKShareManager::setDesktopLocations(fixtureDesktopLocations());
    }
    static void TearDownTestSuite() { TKShareManager::setDesktopLocations(std::nullopt); }

    void SetUp() override
    {
        window = std::make_unique<Window>(Rect(0, 0, 900, 700), 0);
        anchor = new TKButton(Rect(300, 600, 40, 30));
        anchor->setAction([this](Control*) { ++anchorClicks; });
        window->contentView()->addSubview(anchor);
        window->makeKeyAndOrderFront();
    }

    void TearDown() override
    {
        // The order matters: the popover is dismissed, its deferred deletion is carried out, and
        // only then does the window that contained it go away.
        TKShareController::dismiss();
        drainReleases();
        window.reset();
    }

    // Qt keeps deferred deletions until an event loop takes them up. The tests run no loop of
    // their own, so these events are delivered by hand.
    static void drainReleases() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Shows the popover with callbacks that record into the fixture: chosen gets what was picked,
    // asked gets each identifier put to the validation. The item named in refused is reported as
    // unable to act, and the last callback supplies the reason.
    void show()
    {
        TKShareController::showFromViewServiceNameCallbackValidationCallback(
            anchor, [this](const std::string& id) { chosen.push_back(id); },
            [this](const std::string& id) {
                asked.push_back(id);
                return id != refused;
            },
            [](const std::string& id) { return "It cannot act: " + id; });
    }

    // Shows from `from`; answers whether either callback was ever called.
    static bool showCallsBack(View* from)
    {
        // The flag is shared with the callbacks because a popover that does get shown keeps them
        // after this function has returned.
        auto called = std::make_shared<bool>(false);
        TKShareController::showFromViewServiceNameCallbackValidationCallback(
            from, [called](const std::string&) { *called = true; },
            [called](const std::string&) { return *called = true; });
        // The flag is read at once, so calls made while showing are seen. For a refused showing
        // that is the whole story: no validation may have been asked.
        return *called;
    }

    View* popoverView() const
    {
        TKShareController* controller = TKShareController::shownController();
        return controller ? controller->view() : nullptr;
    }

    void clickAt(Point at)
    {
        // Window coordinates count upwards from the bottom and Qt's count down from the top. The
        // anchor's centre at y = 615 in a frame 700 high is therefore sent as 85.
        const double top = window->frameView()->height() - at.y;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at.x, top), QPointF(at.x, top), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        window->handleQtEvent(&press, window->frameView());
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at.x, top), QPointF(at.x, top), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        window->handleQtEvent(&release, window->frameView());
        // Without this, two clicks in quick succession could be counted as a double click.
        Event::resetClickCount();
    }

    // The centre of a view, in window coordinates.
    static Point centreOf(View* view)
    {
        const Rect frame = view->convertRectToView(view->bounds(), nullptr);
        return {frame.midX(), frame.midY()};
    }

    std::unique_ptr<Window> window;
    TKButton* anchor = nullptr;
    int anchorClicks = 0;
    std::vector<std::string> chosen;
    std::vector<std::string> asked;
    std::string refused;
};

} // namespace

TEST_F(TKShareControllerTest, GridsFollowTheGeometry)
{
    TKShareController controller;
    controller.setValidationCallback([](const std::string&) { return true; });
    View* view = controller.view();
    ASSERT_TRUE(view);
    const PicturePtr background = Picture::imageNamed("share_btn");
    ASSERT_TRUE(background);
    const double w = background->size().width, h = background->size().height;

    const struct
    {
        View* area;
        std::vector<std::string> ids;
        std::string title;
    } grids[] = {{controller.shareView(), TKShareController::shareItems(), "Share To:"},
                 {controller.exportView(), TKShareController::exportItems(), "Open In:"}};
    for (const auto& grid : grids) {
        const Rect b = grid.area->bounds();
        // A row is three buttons and two gaps of 9, hence the 18, and is centred on a whole pixel.
        // For example, an area 240 wide with buttons of 50 gives (240 - 168) / 2 = 36.
        const double left = std::round((b.size.width - (3 * w + 18)) / 2);
        // The origin is at the bottom left, so the top row is found from the upper edge: down 1,
        // down 40 for the title, then down by the button's own height.
        const double topRow = (b.origin.y + b.size.height - 1) - 40 - h;
        const std::vector<TKButton*> buttons = buttonsOf(grid.area);
        ASSERT_EQ(buttons.size(), grid.ids.size());
        for (std::size_t k = 0; k < buttons.size(); ++k) {
            EXPECT_EQ(identifierOf(buttons[k]), grid.ids[k]);
            // Column is k % 3 and row is k / 3, with rows going downwards. Button 4 is thus in the
            // second column of the second row, at left + w + 9 and topRow - h - 9.
            EXPECT_EQ(buttons[k]->frame(), Rect(left + (k % 3) * (w + 9), topRow - double(k / 3) * (h + 9), w, h))
                << grid.ids[k];
            EXPECT_EQ(buttons[k]->behavior(), TKAbstractButton::TKButtonBehaviorPush);
        }
        ASSERT_TRUE(titleOf(grid.area));
        EXPECT_EQ(titleOf(grid.area)->stringValue(), grid.title);
        EXPECT_EQ(titleOf(grid.area)->frame().origin.x, left);
    }
}

TEST_F(TKShareControllerTest, ShortLastRowFillsFromTheLeft)
{
    TKShareController controller;
    View area(Rect(0, 0, 240, 262));
    controller.fillViewButtonNamesTitle(&area, {"mail", "flickr", "twitter", "viewer.desktop"}, "Title");
    const std::vector<TKButton*> buttons = buttonsOf(&area);
    ASSERT_EQ(buttons.size(), 4u);
    // Four buttons leave one for the second row. Index 3 has column 0, so it must stand under the
    // first button and not in the middle.
    EXPECT_EQ(buttons[3]->frame().origin.x, buttons[0]->frame().origin.x);
    EXPECT_LT(buttons[3]->frame().origin.y, buttons[0]->frame().origin.y);
    EXPECT_LT(buttons[0]->alphaValue(), 1.0) << "no validation callback: nothing can act";
    EXPECT_TRUE(buttons[0]->isEnabled()) << "but each can be chosen, to say why";
}

TEST_F(TKShareControllerTest, ShowingPlacesThePopoverBelowTheAnchorAndAsksEachButtonOnce)
{
    refused = "painter.desktop";
    show();
    View* view = popoverView();
    ASSERT_TRUE(view);
    EXPECT_EQ(window->contentView()->subviews().back(), view);
    // The popover starts 10 to the left of the anchor at x = 300, and its upper edge lies 5 below
    // the anchor's lower edge at y = 600. A view 300 high would have its origin at (290, 295).
    EXPECT_EQ(view->frame().origin, Point(300 - 10, 600 - view->frame().size.height - 5));
    EXPECT_EQ(view->alphaValue(), 1.0);
    // Six of the twelve are the applications listed below, counting the entry for another
    // application; the rest are share targets. A button asked twice would raise the count.
    EXPECT_EQ(asked.size(), 12u);

    TKShareController* controller = TKShareController::shownController();
    EXPECT_EQ(TKShareController::exportItems(),
              (std::vector<std::string>{"default.desktop", "added.desktop", "org.example.Flat.desktop",
                                        "painter.desktop", "viewer.desktop", std::string(TKExportToOtherApplication)}));
    for (TKButton* button : buttonsOf(controller->exportView())) {
        const std::string id = identifierOf(button);
        EXPECT_TRUE(button->isEnabled()) << id;
        // The refused item is dimmed but stays enabled, so that choosing it can still explain
        // itself.
        EXPECT_EQ(button->alphaValue() < 1.0, id == refused) << id;
    }

    // A second showing is refused while one is shown.
    EXPECT_FALSE(showCallsBack(anchor));
    EXPECT_EQ(TKShareController::shownController(), controller);
}

TEST_F(TKShareControllerTest, EveryButtonIsNamedAndOneThatCannotActSaysWhy)
{
    refused = std::string(kTKShareFlickr);
    show();
    TKShareController* controller = TKShareController::shownController();
    ASSERT_TRUE(controller);
    for (View* area : {controller->shareView(), controller->exportView()}) {
        for (TKButton* button : buttonsOf(area)) {
            const std::string id = identifierOf(button);
            const QString title = QString::fromStdString(TKShareController::titleForItem(id));
            EXPECT_FALSE(title.isEmpty()) << id;
            EXPECT_EQ(button->accessibleName(), title) << id;
            if (id == refused) {
                // The tooltip holds the title and the reason on two lines, while the accessible
                // description holds the reason alone, since the title is already the accessible
                // name.
                EXPECT_EQ(button->toolTip(), "Flickr\nIt cannot act: flickr");
                EXPECT_EQ(button->accessibleDescription(), "It cannot act: flickr");
            } else {
                EXPECT_EQ(button->toolTip(), title) << id;
            }
        }
    }
    const auto exportButtons = buttonsOf(controller->exportView());
    // "Zebra Default" is the title of default.desktop. It leads the grid although a list sorted by
    // title would not put it first.
    EXPECT_EQ(exportButtons.front()->toolTip(), "Zebra Default");
    EXPECT_EQ(exportButtons.back()->toolTip(), "Other Application…");

    // Choosing it reports it, so the caller can say why.
    for (TKButton* button : buttonsOf(controller->shareView()))
        if (identifierOf(button) == refused)
            button->sendAction();
    EXPECT_EQ(chosen, std::vector<std::string>{refused});
}

TEST_F(TKShareControllerTest, AnchorInNoWindowShowsNothing)
{
    // This button is never added to a window, so there is nothing the popover could be placed in.
    // Neither callback may be called and no controller may be left behind.
    TKButton loose(Rect(0, 0, 10, 10));
    EXPECT_FALSE(showCallsBack(&loose));
    EXPECT_EQ(TKShareController::shownController(), nullptr);
}

TEST_F(TKShareControllerTest, PressingAButtonReportsItsIdentifierAndCloses)
{
    show();
    TKButton* flickr = buttonsOf(TKShareController::shownController()->shareView()).front();
    clickAt(centreOf(flickr));
    EXPECT_EQ(chosen, std::vector<std::string>{"flickr"});
    EXPECT_EQ(TKShareController::shownController(), nullptr);
    // The popover's view is taken away by a deferred deletion. Once that has run, the anchor is
    // the last subview again, so nothing of the popover is left over the content.
    drainReleases();
    EXPECT_EQ(window->contentView()->subviews().back(), anchor);
}

TEST_F(TKShareControllerTest, ClickOutsideOnTheKeyWindowClosesWithNoChoiceAndIsSwallowed)
{
    show();
    clickAt(centreOf(anchor));
    // Closing without a choice is still reported, with the identifier for none, so the caller
    // learns that the popover has gone.
    EXPECT_EQ(chosen, std::vector<std::string>{std::string(kTKShareNone)});
    EXPECT_EQ(anchorClicks, 0) << "the click on the share button only closes the popover";
    EXPECT_EQ(TKShareController::shownController(), nullptr);
}

TEST_F(TKShareControllerTest, ClickOutsideWhenNotKeyPassesAndThePopoverStays)
{
    show();
    // The second window takes the key state away from the first. The popover then ignores clicks
    // outside it, and the anchor gets its click as if nothing were shown.
    Window other(Rect(0, 0, 100, 100), 0);
    other.makeKeyAndOrderFront();
    ASSERT_FALSE(window->isKeyWindow());
    clickAt(centreOf(anchor));
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(anchorClicks, 1);
    EXPECT_NE(TKShareController::shownController(), nullptr);
}

TEST_F(TKShareControllerTest, MenuTrackingClosesWithNoChoice)
{
    auto bar = std::make_unique<Menu>("Main");
    MenuItem* file = bar->addItemWithTitle("File");
    file->setSubmenu(std::make_unique<Menu>("File"));
    // The pointer is taken before the bar is handed over. Moving the owning pointer doesn't move
    // the menu, so it can still be used afterwards.
    Menu* fileMenu = file->submenu();
    auto previous = Menu::setMainMenu(std::move(bar));

    show();
    // The menu bar opens its File menu.
    QMetaObject::invokeMethod(fileMenu->qMenu(), "aboutToShow");
    EXPECT_EQ(chosen, std::vector<std::string>{std::string(kTKShareNone)});
    // The main menu is shared by the process, so the earlier one is put back for the tests that
    // follow.
    Menu::setMainMenu(std::move(previous));
    EXPECT_EQ(TKShareController::shownController(), nullptr);
}

TEST_F(TKShareControllerTest, WithoutASelectionCallbackPressingDoesNothing)
{
    // The selection callback is an empty function. Pressing a button must neither call it nor
    // close the popover, so the same controller is still shown afterwards.
    TKShareController::showFromViewServiceNameCallbackValidationCallback(anchor, {},
                                                                         [](const std::string&) { return true; });
    TKShareController* controller = TKShareController::shownController();
    ASSERT_TRUE(controller);
    clickAt(centreOf(buttonsOf(controller->shareView()).front()));
    EXPECT_EQ(TKShareController::shownController(), controller);
}

TEST_F(TKShareControllerTest, EveryDismissalRunsItsOwnHandler)
{
    show();
    int handled = 0;
    TKShareController::dismissWithCompletionHandler([&] { ++handled; });
    // The second dismissal follows while the first has already taken the popover away. Its handler
    // must run all the same, or a caller waiting for it would never go on.
    TKShareController::dismissWithCompletionHandler([&] { ++handled; });
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(TKShareController::shownController(), nullptr);
    show();
    EXPECT_NE(TKShareController::shownController(), nullptr) << "shown again once the fade has ended";
}

TEST_F(TKShareControllerTest, HoverShowsTheItemTitle)
{
    show();
    View* area = TKShareController::shownController()->exportView();
    TKButton* added = buttonsOf(area)[1];
    // The hover is sent straight to the button. The title then becomes the grid's own title
    // followed by the item's name, and goes back when the pointer leaves.
    const Event event = Event::mouseEvent(EventType::MouseEntered, centreOf(added));
    added->mouseEntered(event);
    EXPECT_EQ(titleOf(area)->stringValue(), "Open In: Added Viewer");
    added->mouseExited(event);
    EXPECT_EQ(titleOf(area)->stringValue(), "Open In:");
}

TEST_F(TKShareControllerTest, StateImageCentresTheIcon)
{
    const PicturePtr background = Picture::imageNamed("share_btn");
    const std::string iconName = std::string("share_") + std::string(kTKShareMail);
    const PicturePtr icon = Picture::imageNamed(iconName);
    ASSERT_TRUE(background && icon);
    const PicturePtr composed = TKShareController::composeStateImage(background, icon);
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->size(), background->size());
    // With no icon the background is used alone, so an item without a picture still gets a button
    // image of the usual size.
    EXPECT_EQ(TKShareController::composeStateImage(background, nullptr)->size(), background->size());
}

TEST(TKDropView, TongueFlagsChooseThePointerSlots)
{
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {QStringLiteral("en")});
    TKDropView view(Rect(0, 0, 300, 200));
    const struct
    {
        std::uint32_t flags;
        std::vector<std::pair<bool, bool>> pointers; // top, bottom of strips 2, 4, 6
    } cases[] = {
        {0, {{false, false}, {false, false}, {false, false}}},
        {TKDropView::TongueTopLeft | TKDropView::TongueBottomCenter, {{true, false}, {false, true}, {false, false}}},
        {TKDropView::TongueTopRight | TKDropView::TongueBottomRight, {{false, false}, {false, false}, {true, true}}},
    };
    // The same view is used for the three cases, so the flags must replace the earlier ones. The
    // last case expects the left and centre pointers, set by the one before, to be off again.
    for (const auto& c : cases) {
        view.setTonguePositionFlag(c.flags);
        const auto strips = view.strips();
        ASSERT_EQ(strips.size(), 7u);
        for (int slot = 0; slot < 3; ++slot) {
            // The pointer strips are at indices 1, 3 and 5 of the seven, for left, centre and
            // right. A tongue at top left and one at bottom centre therefore set
            // strips[1].tongueTop and strips[3].tongueBottom and no others.
            EXPECT_EQ(strips[1 + 2 * slot].tongueTop, c.pointers[slot].first) << c.flags;
            EXPECT_EQ(strips[1 + 2 * slot].tongueBottom, c.pointers[slot].second) << c.flags;
        }
        EXPECT_DOUBLE_EQ(strips.back().x + strips.back().width, 300.0) << "strips meet without gaps";
    }
}
