/*
 * Lays a before-and-after comparison or a help layer over the content view and takes it away
 * again. Opening the comparison asks the paint canvas for a full-size result; when that is not
 * ready, the click is repeated through the controller once rendering ends. The new views start
 * transparent and fade in after a short delay. Closing clears the shared compare pointer at once,
 * while the old view fades and is deleted later, so that pointer alone tells whether a comparison
 * is open. Closing the help layer leaves the editor switched off while a comparison is still open.
 */
#include "app/PictavoCompare.h"

#include "app/HelpViewController.h"
#include "app/PictavoBackgrounds.h"
#include "app/PictavoOpening.h"
#include "app/PictavoState.h"
#include "app/PictavoViewController.h"
#include "canvas/CIMicroPaintView.h"
#include "editor/DrawingToolbarController.h"
#include "kit/ImageAdditional.h"
#include "kit/NGButton.h"
#include "kit/NGView.h"
#include "kit/TKDisablingView.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ThreadContract.h"

#include <QLineEdit> // TextField.h needs the editor class complete

#include <cmath>

namespace {

constexpr double kLabelWidth = 94.0;
constexpr double kLabelHeight = 31.0;
constexpr Size kCloseButtonSize{82, 26};

// Frames are rounded to whole units, halves away from zero: 2.5 becomes 3.
double whole(double v)
{
    return std::round(v);
}

std::string localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key)).toStdString();
}

TextField* makeLabel(const char* key)
{
    TextField* label = TextField::labelWithString(localized(key), Rect(0, 0, kLabelWidth, kLabelHeight));
    label->setAlignment(TextAlignment::Center);
    label->setTextColor(Color::deviceWhite(1));
    label->setFont(Font::fontWithNameSize("Myriad Pro", 18));
    return label;
}

// Centred over its image, level with the close button.
void placeLabel(TextField* label, const Rect& image, double closeButtonY)
{
    // An image at x 10 and 480 wide has its centre at 250, so the label starts at 250 - 47 = 203.
    // The label is 5 higher than the close button and starts 5 lower, so their upper edges meet.
    if (label)
        label->setFrameOrigin(Point{whole(image.origin.x + image.size.width / 2) - kLabelWidth / 2, closeButtonY - 5});
}

} // namespace

PictavoCompare::PictavoCompare(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state), own_(state)
{
    // Any press on the editor's panels closes the compare view.
    NotificationCenter::defaultCenter().addObserver(this, CloseCompareIfNeed, [this](const Notification&) {
        if (isCompareShown())
            exitFromCompare();
    });
}

PictavoCompare::~PictavoCompare()
{
    // The observer and the delayed calls hold a plain pointer to this object, so both are dropped
    // before its members go.
    NotificationCenter::defaultCenter().removeObserver(this);
    Dispatch::cancelPreviousPerformRequests(this);
    helpVC_.reset();
    delete state_.compareView.data();
}

bool PictavoCompare::isCompareShown() const
{
    return state_.compareView != nullptr;
}

NGView* PictavoCompare::compareView() const
{
    return state_.compareView;
}

// The view pointers are guarded: they turn null when a view is deleted, and exitFromCompare clears
// them even earlier, while the old views are still fading.
ImageView* PictavoCompare::firstImageView() const
{
    return firstImageView_;
}

ImageView* PictavoCompare::secondImageView() const
{
    return secondImageView_;
}

Button* PictavoCompare::closeCompareButton() const
{
    return closeCompareButton_;
}

TextField* PictavoCompare::beforeLabel() const
{
    return beforeLabel_;
}

TextField* PictavoCompare::afterLabel() const
{
    return afterLabel_;
}

// For a content view 1000 wide with the button at 600, the left image is 480 by 580 at (10, 10)
// and the right one has the same size at (510, 10). That leaves 10 at the outer edges and 20
// between the two.
Rect PictavoCompare::beforeImageFrame(double width, double closeButtonY)
{
    return Rect(kMargin, kMargin, whole(width / 2 - 2 * kMargin), whole(closeButtonY - 2 * kMargin));
}

Rect PictavoCompare::afterImageFrame(double width, double closeButtonY)
{
    return Rect(whole(width / 2 + kMargin), kMargin, whole(width / 2 - 2 * kMargin), whole(closeButtonY - 2 * kMargin));
}

std::shared_ptr<AppImage> PictavoCompare::beforeImageForResult(const std::shared_ptr<AppImage>& before,
                                                               const AppImage& result)
{
    if (!before)
        return nullptr;
    const Size wanted = ImageAdditional::realSize(result);
    const Size have = ImageAdditional::realSize(*before);
    // The image is handed back unscaled when the sizes match or the result has no usable size; the
    // negated tests also catch a NaN.
    if (wanted == have || !(wanted.width > 0) || !(wanted.height > 0))
        return before;
    const auto bitmap = before->bitmap();
    // The copy keeps the bit depth of the source, or takes 8 bits when there is no bitmap to ask.
    // If scaling fails, the unscaled image is shown rather than none.
    auto scaled = PictavoOpening::resizeImageToCoverSize(*before, wanted, bitmap ? bitmap->format().bitsPerComponent() : 8);
    return scaled ? scaled : before;
}

void PictavoCompare::setInteractionsOfEditor(bool enabled)
{
    if (state_.topBarView)
        state_.topBarView->setEnableInteractions(enabled);
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setEnabled(enabled);
}

void PictavoCompare::buttonCompareClick()
{
    assertMainThread("PictavoCompare::buttonCompareClick");
    if (state_.compareView) {
        closeAdditionalView();
        return;
    }
    // Lit before the result is known, so the button already answers while a render is awaited; the
    // failure path below turns it off again.
    if (state_.compareButton)
        state_.compareButton->setState(OnState);
    std::shared_ptr<AppImage> result = state_.image;
    if (CIMicroPaintView* canvas = state_.painterView) {
        result = canvas->fastResultImageFullSize(false);
        if (!result) {
            // The canvas is still rendering its changes: open once it is done.
            QPointer<PictavoViewController> self(&controller_);
            // The retry runs this method again from the top, with the compare view still unset, so
            // it opens rather than closes. The guarded pointer makes it do nothing if the
            // controller is gone by then.
            controller_.setContinueAfterApplyingBlock([self] {
                if (self)
                    self->buttonCompareClick(nullptr);
            });
            controller_.startSmallProgress();
            return;
        }
    }
    View* content = state_.contentView;
    if (!content || !result) {
        if (state_.compareButton)
            state_.compareButton->setState(OffState);
        return;
    }
    const double w = content->bounds().size.width;
    const double h = content->bounds().size.height;
    auto* view = new NGView(Rect(0, 0, w, h));
    // The chosen canvas background, as behind the photo.
    view->setBackgroundColor(PictavoBackgrounds::currentBackgroundColor());

    // In a 1000 by 700 content view the button stands at x 1000 - 82 - 10 = 908 and y 700 - 26 -
    // 10 = 664, the upper right corner. Its y then sets the height of both images.
    auto* close = new NGButton(Rect(whole(w - kCloseButtonSize.width - 10), whole(h - kCloseButtonSize.height) - 10,
                                    kCloseButtonSize.width, kCloseButtonSize.height));
    close->setThreePartImageName("toolbar_btn");
    close->setTitle("Close");
    close->setIconImageName("cancel_icon");
    close->initialize();
    close->setTargetAction(&controller_, &PictavoViewController::exitFromCompareClick);
    view->addSubview(close);

    view->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    view->setAlphaValue(0);
    view->setWantsLayer(true);
    content->addSubview(view);

    const double y0 = close->frame().origin.y;
    auto* first = new ImageView(beforeImageFrame(w, y0));
    auto* second = new ImageView(afterImageFrame(w, y0));
    for (ImageView* image : {first, second}) {
        image->setWantsLayer(true);
        // Both frames have the same size, so two images of equal pixel size are drawn at the same
        // scale and can be compared detail by detail.
        image->setImageScaling(ImageScaling::ProportionallyUpOrDown);
        image->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    }
    // A temporary copy at the result's size: the image kept for comparing stays as opened.
    shownBefore_ = beforeImageForResult(state_.imageForCompare ? state_.imageForCompare : state_.originalImage, *result);
    if (shownBefore_)
        first->setImage(Picture::fromAppImage(*shownBefore_));
    second->setImage(Picture::fromAppImage(*result));
    view->addSubview(first);
    view->addSubview(second);

    TextField* before = makeLabel("Before");
    TextField* after = makeLabel("After");
    placeLabel(before, first->frame(), y0);
    placeLabel(after, second->frame(), y0);
    view->addSubview(before);
    view->addSubview(after);

    // From here on isCompareShown answers true. This must be set before the delayed showCompare
    // runs, which returns at once without it.
    own_.compareView = view;
    firstImageView_ = first;
    secondImageView_ = second;
    closeCompareButton_ = close;
    beforeLabel_ = before;
    afterLabel_ = after;

    // The call is filed under a name so that exitFromCompare can cancel it. The top bar is
    // switched off right away, the canvas only when the call runs.
    Dispatch::performAfterDelay(this, "showCompare", [this] { showCompare(); },
                                std::chrono::duration<double>(0.05));
    if (state_.topBarView)
        state_.topBarView->setEnableInteractions(false);
}

void PictavoCompare::showCompare()
{
    if (!state_.compareView)
        return;
    state_.compareView->animator().setAlphaValue(1.0);
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setEnabled(false);
}

void PictavoCompare::exitFromCompare()
{
    if (!state_.compareView)
        return;
    // A comparison closed within 0.05 s still has its fade-in waiting. Left in place, it could
    // fire too early for a comparison opened straight afterwards.
    Dispatch::cancelPreviousPerformRequests(this, "showCompare");
    if (state_.topBarView)
        state_.topBarView->setEnableInteractions(true);
    if (state_.compareButton)
        state_.compareButton->setState(OffState);
    // A copy of the pointer is needed because the shared one is cleared below while this view is
    // still fading.
    QPointer<NGView> view = state_.compareView;
    view->animator().setAlphaValue(0.0);
    // The view is deleted after 0.3 s to let the fade be seen. The pointer is tested again because
    // the content view may have deleted its subviews first.
    Dispatch::performAfterDelay(
        this, "removeCompareView",
        [view] {
            if (view)
                delete view.data();
        },
        std::chrono::duration<double>(0.3));
    // Cleared now and not when the view is deleted, so a click during the fade opens a new
    // comparison instead of closing the old one twice.
    own_.compareView = nullptr;
    firstImageView_ = nullptr;
    secondImageView_ = nullptr;
    closeCompareButton_ = nullptr;
    beforeLabel_ = nullptr;
    afterLabel_ = nullptr;
    shownBefore_.reset();
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setEnabled(true);
    if (DrawingToolbarController* panel = state_.drawingToolbar.get(); panel && panel->view())
        panel->view()->animator().setAlphaValue(1.0);
}

// The comparison goes first: exitFromHelp then finds no compare view and gives the top bar and the
// canvas back.
void PictavoCompare::closeAdditionalView()
{
    if (state_.compareView)
        exitFromCompare();
    if (helpVC_)
        exitFromHelp();
}

void PictavoCompare::layoutCompareView()
{
    if (!state_.compareView || !closeCompareButton_)
        return;
    const double w = state_.compareView->bounds().size.width;
    // The frames are worked out from where the close button stands now, so the button must have
    // its new position before this runs.
    const double y0 = closeCompareButton_->frame().origin.y;
    if (firstImageView_)
        firstImageView_->setFrame(beforeImageFrame(w, y0));
    if (secondImageView_)
        secondImageView_->setFrame(afterImageFrame(w, y0));
    placeLabel(beforeLabel_, beforeImageFrame(w, y0), y0);
    placeLabel(afterLabel_, afterImageFrame(w, y0), y0);
}

void PictavoCompare::fastHelpClick(const std::vector<Dictionary>& callouts)
{
    assertMainThread("PictavoCompare::fastHelpClick");
    if (helpVC_) {
        exitFromHelp();
        return;
    }
    View* content = state_.contentView;
    if (!content)
        return;
    helpVC_ = std::make_unique<HelpViewController>(content->frame(), callouts);
    HelpOverlayView* overlay = helpVC_->view();
    // A press on the dimmed layer closes it, as the help button under it would.
    QPointer<PictavoViewController> controller(&controller_);
    helpVC_->setDismissHandler([controller] {
        if (controller)
            controller->exitFromHelp();
    });
    overlay->setWantsLayer(true);
    // The overlay becomes a subview of the content view, so its frame starts at (0, 0) in that
    // view's coordinates, wherever the content view itself lies.
    overlay->setFrame(Rect(0, 0, content->bounds().size.width, content->bounds().size.height));
    overlay->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setEnabled(false);
    content->addSubview(overlay);
    if (state_.topBarView)
        state_.topBarView->setEnableInteractions(false);
}

void PictavoCompare::exitFromHelp()
{
    if (!helpVC_)
        return;
    // Help can be closed on top of an open comparison, which still needs the top bar and the
    // canvas switched off.
    if (state_.topBarView && !state_.compareView)
        state_.topBarView->setEnableInteractions(true);
    helpVC_.reset();
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setEnabled(!state_.compareView);
}
