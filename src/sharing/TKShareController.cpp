/*
 * Shows, runs and removes the share popover. One shared PopoverState holds the shown controller
 * with its event monitors and menu observer, and a non-null controller there blocks a second
 * popover. Showing stores the callbacks, builds the panel, which consults them for each button,
 * and then installs the monitors. A button press, a click outside the panel or a menu starting to
 * track reports to the selection callback and starts the fade-out. The shared state is cleared
 * only when that fade ends.
 */
#include "sharing/TKShareController.h"

#include "kit/TKBackgroundView.h"
#include "kit/TKButton.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/EventMonitor.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Menu.h"
#include <QLineEdit> // TextField hands out its editor inline.

#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/TKShareManager.h"
#include "sharing/TKDropView.h"

#include <cmath>
#include <memory>

namespace {

// The panel: two grid areas side by side on a drop-down frame whose pointer, at the top
// left, points at the anchor.
constexpr double kAreaWidth = 240;
constexpr double kAreaHeight = 262;
constexpr double kPanelPadding = 10;
// Counted twice in the panel's height and once in the areas' offset, which leaves this much room
// both above and below them.
constexpr double kPointerHeight = 9;
// Height of the strip between an area's separator and its first row of buttons; the title is
// centred in it.
constexpr double kTitleBand = 40;
// Space between neighbouring buttons, both across and down.
constexpr double kGap = 9;

// What has to be undone when the popover goes. A null controller means that none is shown, and a
// token of 0 that no monitor is installed.
struct PopoverState
{
    TKShareController* controller = nullptr;
    EventMonitor::Token mouseDownMonitor = 0;
    EventMonitor::Token mouseMovedMonitor = 0;
    NotificationCenter::ObserverToken menuTrackingObserver;
};

PopoverState& popover()
{
    static PopoverState state;
    return state;
}

std::string localized(const char* key)
{
    // The English text itself serves as the lookup key.
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key)).toStdString();
}

void reportNoChoiceAndDismiss()
{
    // The callback has to be called before the dismissal, because it belongs to the controller
    // that the dismissal ends up deleting.
    TKShareController* controller = popover().controller;
    if (controller && controller->shareSelectionCallback())
        controller->shareSelectionCallback()(std::string(kTKShareNone));
    TKShareController::dismiss();
}

// Removes the shown popover at once: monitors, observer, view; the controller goes on a later
// turn, since this may run inside one of its own callbacks.
void tearDownShownPopover()
{
    PopoverState& state = popover();
    if (state.mouseDownMonitor)
        EventMonitor::removeMonitor(state.mouseDownMonitor);
    if (state.mouseMovedMonitor)
        EventMonitor::removeMonitor(state.mouseMovedMonitor);
    // Zeroed so that a later teardown does not remove the same monitors again.
    state.mouseDownMonitor = state.mouseMovedMonitor = 0;
    state.menuTrackingObserver.reset();
    // The shared pointer is cleared before the view is removed, so code that runs during the
    // removal already sees no popover shown.
    if (TKShareController* controller = std::exchange(state.controller, nullptr)) {
        if (View* view = controller->view())
            view->removeFromSuperviewAndRelease();
        controller->deleteLater();
    }
}

// Closes the popover on a click outside its panel. That click returns nullopt in place of the
// event; the other paths hand the event back.
std::optional<Event> handleMouseDown(const Event& event)
{
    TKShareController* controller = popover().controller;
    View* view = controller ? controller->view() : nullptr;
    Window* window = view ? view->window() : nullptr;
    if (!window)
        return event;
    // An event that names no window is treated as belonging to the popover's window.
    const bool sameWindow = !event.window() || event.window() == window;
    // The null source view means that the point is in window coordinates, as in AppKit.
    const Point location = view->convertPointFromView(event.locationInWindow(), nullptr);
    if (sameWindow && view->mouseInRect(location, view->bounds()))
        return event;
    // A click made while the popover's window is not the key window leaves the popover open.
    if (!window->isKeyWindow())
        return event;
    reportNoChoiceAndDismiss();
    return std::nullopt;
}

// Sets the arrow cursor while the pointer is over the panel. The event is handed back in every
// case.
std::optional<Event> handleMouseMoved(const Event& event)
{
    TKShareController* controller = popover().controller;
    View* view = controller ? controller->view() : nullptr;
    Window* window = view ? view->window() : nullptr;
    if (window) {
        const Point location = view->convertPointFromView(window->mouseLocationOutsideOfEventStream(), nullptr);
        if (view->mouseInRect(location, view->bounds()))
            Cursor::arrowCursor()->set();
    }
    return event;
}

} // namespace

TKShareController::TKShareController() = default;

TKShareController::~TKShareController()
{
    // A panel still inside a window belongs to its superview and is left alone.
    if (view_ && !view_->superview())
        delete view_.data();
}

TKShareController* TKShareController::shownController()
{
    return popover().controller;
}

void TKShareController::showFromViewServiceNameCallbackValidationCallback(View* anchor, SelectionCallback selection,
                                                                          ValidationCallback validation,
                                                                          ReasonCallback reason)
{
    Window* window = anchor ? anchor->window() : nullptr;
    // The content view is required because the panel is positioned in its coordinates and added to
    // it.
    if (!window || !window->contentView() || popover().controller)
        return;
    View* contentView = window->contentView();

    auto* controller = new TKShareController;
    popover().controller = controller;
    // The callbacks must be in place before view() is called below: building the grids asks them
    // about each button, and with no validation callback every button would come out faded.
    controller->setShareSelectionCallback(std::move(selection));
    controller->setValidationCallback(std::move(validation));
    controller->setReasonCallback(std::move(reason));

    const Rect anchorRect = anchor->convertRectToView(anchor->bounds(), contentView);
    View* view = controller->view();
    const double height = view->frame().size.height;
    // Sets the panel's top edge 5 points under the anchor and its left edge 10 points to the left.
    // For an anchor at (100, 400) and a panel 300 high, the origin is (90, 95).
    view->setFrameOrigin({anchorRect.origin.x - 10, anchorRect.origin.y - height - 5});

    view->setAlphaValue(0.0);
    Animator::runAnimationGroup(Animator::kDefaultDuration, [view] { view->animator().setAlphaValue(1.0); });

    PopoverState& state = popover();
    state.mouseDownMonitor =
        EventMonitor::addLocalMonitorForEventsMatchingMask(eventMaskFor(EventType::LeftMouseDown), handleMouseDown);
    // Pointer moves over other applications do not reach us here; the application's own do.
    state.mouseMovedMonitor =
        EventMonitor::addLocalMonitorForEventsMatchingMask(eventMaskFor(EventType::MouseMoved), handleMouseMoved);
    // A menu that starts tracking counts as leaving without a choice. The token is kept so that
    // the teardown can end the observation.
    state.menuTrackingObserver = NotificationCenter::defaultCenter().addObserver(
        MenuDidBeginTrackingNotification, Value(), [](const Notification&) { reportNoChoiceAndDismiss(); });

    contentView->addSubview(view);
}

void TKShareController::dismiss()
{
    dismissWithCompletionHandler({});
}

void TKShareController::dismissWithCompletionHandler(std::function<void()> handler)
{
    TKShareController* controller = popover().controller;
    // Reads view_ directly, since view() would build a panel merely to dismiss it.
    View* view = controller ? controller->view_.data() : nullptr;
    // With no panel there is nothing to fade, so the handler runs before this call returns.
    if (!view) {
        if (controller)
            tearDownShownPopover();
        if (handler)
            handler();
        return;
    }
    // Two dismissals can overlap, and the first to finish tears the popover down. The guard covers
    // a controller already deleted; the comparison covers one that deleteLater() still keeps
    // alive, or a newer popover shown since. The handler of each request runs in all these cases.
    QPointer<TKShareController> guard(controller);
    Animator::runAnimationGroup(
        Animator::kDefaultDuration, [view] { view->animator().setAlphaValue(0.0); },
        [guard, handler = std::move(handler)] {
            // An earlier request may have removed it already.
            if (guard && popover().controller == guard.data())
                tearDownShownPopover();
            if (handler)
                handler();
        });
}

View* TKShareController::view()
{
    if (!view_)
        loadView();
    return view_;
}

void TKShareController::loadView()
{
    // Comes to 500 by 300 points: 2 * 240 + 2 * 10 across, and 262 + 2 * 10 + 2 * 9 up.
    auto* panel = new TKDropView(
        Rect(0, 0, 2 * kAreaWidth + 2 * kPanelPadding, kAreaHeight + 2 * kPanelPadding + 2 * kPointerHeight));
    panel->setTonguePositionFlag(TKDropView::TongueTopLeft);
    view_ = panel;
    shareView_ = new View(Rect(kPanelPadding, kPanelPadding + kPointerHeight, kAreaWidth, kAreaHeight));
    exportView_ = new View(Rect(kPanelPadding + kAreaWidth, kPanelPadding + kPointerHeight, kAreaWidth, kAreaHeight));
    panel->addSubview(shareView_);
    panel->addSubview(exportView_);
    fillViewButtonNamesTitle(shareView_, shareItems(), localized("Share To:"));
    fillViewButtonNamesTitle(exportView_, exportItems(), localized("Open In:"));
}

// Lays the area out from its top edge downward. The y axis grows upward, so each lower element
// subtracts from separatorY. One label serves both as the title and as the place where the hovered
// button's name appears.
void TKShareController::fillViewButtonNamesTitle(View* area, const std::vector<std::string>& buttonNames,
                                                 const std::string& title)
{
    const Rect b = area->bounds();
    const double x = b.origin.x, y = b.origin.y, W = b.size.width, H = b.size.height;
    // The separator is one point high and fills the top point of the area: in a height of 262 it
    // starts at 261.
    const double separatorY = y + H - 1;

    auto* separator = new TKBackgroundView(Rect(x, separatorY, W, 1));
    separator->setBackgroundColor(Color::deviceWhite(54.0 / 255.0, 0.5));
    area->addSubview(separator);

    const PicturePtr normal = Picture::imageNamed("share_btn");
    const PicturePtr pushed = Picture::imageNamed("share_btn_on");
    const PicturePtr over = Picture::imageNamed("share_btn_over");
    // The normal background sets the size for all buttons, so the pushed and hover pictures are
    // expected to match it.
    const Size button = normal ? normal->size() : Size();
    // Centres three columns and the two gaps between them. Buttons 60 wide take 3 * 60 + 2 * 9 =
    // 198 of the 240 points, which leaves a margin of 21. The title uses the same margin.
    const double left = std::round((W - (3 * button.width + 2 * kGap)) / 2);

    TextAttributes attributes;
    attributes.font = Font::fontWithNameSize("Geneva", 14);
    attributes.foregroundColor = Color::calibratedWhite(194.0 / 255.0, 1.0);
    ParagraphStyle paragraph;
    paragraph.alignment = TextAlignment::Left;
    paragraph.lineBreakMode = LineBreakMode::TruncatingTail;
    attributes.paragraphStyle = paragraph;
    // Measured with the attributes it is drawn with, so that the label can be centred in the band.
    // Text 20 high leaves 10 points above and 10 below in the band of 40.
    const double textHeight = AttributedString(title, attributes).size().height;
    auto* label = new TextField(
        Rect(left, separatorY - std::round((kTitleBand - textHeight) / 2) - textHeight, W - 2 * left, textHeight));
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setFont(*attributes.font);
    label->setTextColor(*attributes.foregroundColor);
    label->setAlignment(TextAlignment::Left);
    label->setAttributedStringValue(AttributedString(title, attributes));
    area->addSubview(label);

    // Copies the attributes, because the hover callbacks run after this method has returned.
    // Passing them each time keeps the font, colour and truncation when the text changes.
    const auto showTitle = [label, attributes](const std::string& text) {
        label->setAttributedStringValue(AttributedString(text, attributes));
    };
    const double topRowY = separatorY - kTitleBand - button.height;
    for (std::size_t k = 0; k < buttonNames.size(); ++k) {
        const std::string& identifier = buttonNames[k];
        // Fills each row from left to right: k = 4 gives column 1 of row 1, one button height and
        // one gap below the top row.
        const int column = int(k % 3), row = int(k / 3);
        auto* tkButton = new TKButton(Rect(left + column * (button.width + kGap),
                                           topRowY - row * (button.height + kGap), button.width, button.height));
        tkButton->setBehavior(TKAbstractButton::TKButtonBehaviorPush);
        // The identifier travels with the button; buttonPressed() reads it back to report the
        // choice.
        tkButton->setRepresentedObject(Value(identifier));
        tkButton->setTargetAction(this, &TKShareController::buttonPressed);
        const PicturePtr icon = iconForItem(identifier);
        tkButton->setNormalStateImage(composeStateImage(normal, icon));
        tkButton->setPushedStateImage(composeStateImage(pushed, icon));
        tkButton->setMouseOverImage(composeStateImage(over, icon));
        // A target that cannot act stays pressable, faded, so that choosing it says why.
        const bool canAct = validationCallback_ && validationCallback_(identifier);
        // Without a validation callback canAct is false, so the button is faded.
        tkButton->setAlphaValue(canAct ? 1.0 : 0.45);
        const std::string itemTitle = titleForItem(identifier);
        // The reason is asked for only when the target cannot act; otherwise it stays empty and
        // the tool tip is the title alone.
        const std::string why = canAct || !reasonCallback_ ? std::string() : reasonCallback_(identifier);
        tkButton->setToolTip(QString::fromStdString(why.empty() ? itemTitle : itemTitle + "\n" + why));
        tkButton->setAccessibleName(QString::fromStdString(itemTitle));
        tkButton->setAccessibleDescription(QString::fromStdString(why));

        // Gives a text such as "Share To: Flickr"; an item without a title leaves the area's title
        // unchanged.
        const std::string hoverText = itemTitle.empty() ? title : title + " " + itemTitle;
        tkButton->setMouseEnteredCallback([showTitle, hoverText](TKAbstractButton*) { showTitle(hoverText); });
        tkButton->setMouseExitedCallback([showTitle, title](TKAbstractButton*) { showTitle(title); });
        area->addSubview(tkButton);
    }
}

void TKShareController::buttonPressed(Control* sender)
{
    // Without a selection callback a press does nothing, and the popover stays open.
    if (!shareSelectionCallback_ || !sender)
        return;
    // The unchecked cast relies on this action being wired only to buttons like those made in
    // fillViewButtonNamesTitle().
    const auto* button = static_cast<TKAbstractButton*>(sender);
    // The call goes through a copy, so the function object outlives a callback that replaces the
    // stored one or gets this controller deleted. The dismissal that follows is static and reads
    // the shared state, not this object.
    const SelectionCallback callback = shareSelectionCallback_;
    callback(button->representedObject().string().value_or(QString()).toStdString());
    dismiss();
}

const std::vector<std::string>& TKShareController::shareItems()
{
    // The order here is the order in the grid; six items fill two rows of three.
    static const std::vector<std::string> items = {
        std::string(kTKShareFlickr), std::string(kTKShareFacebook), std::string(kTKShareTwitter),
        std::string(kTKShareMail),   std::string(kTKShareMessage),  std::string(kTKShareSmugMug),
    };
    return items;
}

std::vector<std::string> TKShareController::exportItems()
{
    std::vector<std::string> items;
    // Skips the chooser wherever the manager lists it and stops at eight applications, so that it
    // can be added last. Ten applications give eight buttons plus the chooser, nine in all, which
    // fills three rows.
    for (const std::string& item : TKShareManager::exportItems())
        if (item != TKExportToOtherApplication && items.size() < kOpenInApplications)
            items.push_back(item);
    items.emplace_back(TKExportToOtherApplication);
    return items;
}

const std::map<std::string, std::string>& TKShareController::shareItemToTitleMap()
{
    // Being in this map is also what makes an identifier a share item for titleForItem() and
    // iconForItem(); others are passed to the share manager. AirDrop has an entry although
    // shareItems() does not offer it.
    static const std::map<std::string, std::string> titles = {
        {std::string(kTKShareFlickr), "Flickr"},       {std::string(kTKShareFacebook), "Facebook"},
        {std::string(kTKShareTwitter), "Twitter"},     {std::string(kTKShareMail), "Mail"},
        {std::string(kTKShareMessage), "Messages"},    {std::string(kTKShareSmugMug), "SmugMug"},
        {std::string(kTKShareAirDrop), "AirDrop"},
    };
    return titles;
}

std::string TKShareController::titleForItem(const std::string& identifier)
{
    const auto& titles = shareItemToTitleMap();
    // Only the Mail title is looked up in the localized strings; the other titles in the map are
    // returned as written.
    if (const auto found = titles.find(identifier); found != titles.end())
        return identifier == kTKShareMail ? localized("Mail") : found->second;
    return TKShareManager::titleForExportItem(identifier);
}

PicturePtr TKShareController::iconForItem(const std::string& identifier)
{
    if (shareItemToTitleMap().count(identifier)) {
        const std::string iconName = "share_" + identifier;
        return Picture::imageNamed(iconName);
    }
    if (PicturePtr icon = TKShareManager::iconForExportItem(identifier))
        return icon;
    return Picture::imageNamed("share_application");
}

PicturePtr TKShareController::composeStateImage(const PicturePtr& background, const PicturePtr& icon)
{
    // Without a background the icon is returned as it is, and that may be null too.
    if (!background)
        return icon;
    const Size size = background->size();
    return Picture::withSize(size, [&](GraphicsContext&) {
        background->drawInRect(Rect(0, 0, size.width, size.height));
        if (icon) {
            // The icon keeps its own size and is placed on whole points: 25 wide on a background
            // of 60 gives 17.5, rounded to 18.
            const Size iconSize = icon->size();
            icon->drawInRect(Rect(std::round((size.width - iconSize.width) / 2),
                                  std::round((size.height - iconSize.height) / 2), iconSize.width, iconSize.height));
        }
    });
}
