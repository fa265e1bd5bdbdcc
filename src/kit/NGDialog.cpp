/*
 * Shows a panel with buttons and a message over another view and reports clicks to a delegate.
 * showInView() builds the view tree if needed, sizes the panel and adds the controls its style
 * calls for, then puts the cover on the target and takes a hold on the interactions. The hide
 * methods undo this, at once or after a fade. The holds share one counter across dialogs, and
 * counted_ records whether this dialog is in it, so that repeated shows or hides count once.
 */
#include "kit/NGDialog.h"

#include "kit/EditorServices.h"
#include "kit/NGButton.h"
#include "kit/NGDialogButton.h"
#include "kit/NGDialogDelegate.h"
#include "kit/NGView.h"
#include "platform/appkit/Animator.h"
#include <QLineEdit> // TextField.h needs the editor class complete
#include "platform/appkit/TextField.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"

#include <chrono>
#include <cmath>

namespace {

// Dialogs shown and not yet hidden; main thread only.
int g_CountOfDialogs = 0;

// The panel as the dialog's layout leaves it; styles 0 and 1 keep this size unless sized.
constexpr double kPanelWidth = 400;
constexpr double kPanelHeight = 245;

std::string localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromLatin1(key)).toStdString();
}

bool isZero(Size size)
{
    return size.width == 0 && size.height == 0;
}

} // namespace

// The constructor is private, so dialogs start out owned by a shared pointer, which
// shared_from_this() in the fading hide depends on.
std::shared_ptr<NGDialog> NGDialog::initWithStyle(int style)
{
    return std::shared_ptr<NGDialog>(new NGDialog(style));
}

NGDialog::NGDialog(int style) : style_(style), dialogDoneButtonTitle_(localized("Done"))
{
}

NGDialog::~NGDialog()
{
    // The cover goes with the dialog, and with it the dialog's hold on the interactions.
    releaseHoldOnInteractions();
    // The cover takes the controls added to the panel with it; the others are ours alone.
    delete view_.data();
    // Pointers to controls that went with the cover have turned null by now, and deleting null
    // does nothing, so no control is deleted twice.
    delete destructiveButton_.data();
    delete closeButton_.data();
    delete okButton_.data();
    delete messageTextField_.data();
}

int NGDialog::countOfDialogs()
{
    return g_CountOfDialogs;
}

View* NGDialog::view()
{
    // Also true when the cover was destroyed from outside, for example along with the view it lay
    // on; a new tree is built then.
    if (!view_)
        loadView();
    return view_;
}

NGView* NGDialog::dialogCenterView()
{
    view();
    return dialogCenterView_;
}

void NGDialog::loadView()
{
    view_ = new NGView(Rect(0, 0, 800, 600));
    view_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    // The origin centres the panel in the initial 800 x 600 cover: (800 - 400) / 2 = 200, and (600
    // - 245) / 2 = 177.5, cut to 177.
    dialogCenterView_ = new NGView(Rect(200, 177, kPanelWidth, kPanelHeight));
    // All four margins flex and the size does not, so the panel keeps its size and relative place
    // when the cover is resized.
    dialogCenterView_->setAutoresizingMask(ViewMinXMargin | ViewMaxXMargin | ViewMinYMargin | ViewMaxYMargin);
    view_->addSubview(dialogCenterView_);

    view_->setBackgroundColor(Color::blackColor().withAlphaComponent(0.5));
    if (style_ == 0 || style_ == 2)
        dialogCenterView_->setType(2);
    else if (style_ == 1 || style_ == 3)
        dialogCenterView_->setType(3);
}

NGDialogButton* NGDialog::makeDialogButton(void (NGDialog::*action)(Control*), const std::string& keyEquivalent)
{
    auto* button = new NGDialogButton(Rect(0, 0, 100, 31));
    button->setButtonType(ButtonType::MomentaryChange);
    button->setBordered(false);
    button->setTargetAction(this, action);
    button->setKeyEquivalent(keyEquivalent);
    return button;
}

NGDialogButton* NGDialog::destructiveButton()
{
    if (!destructiveButton_)
        destructiveButton_ = makeDialogButton(&NGDialog::destructiveButtonClick, "\x1b");
    return destructiveButton_;
}

NGDialogButton* NGDialog::destrurctiveButton() const
{
    return destructiveButton_;
}

NGDialogButton* NGDialog::okButton()
{
    if (!okButton_)
        okButton_ = makeDialogButton(&NGDialog::okButtonClick, "\r");
    return okButton_;
}

NGButton* NGDialog::closeButton()
{
    if (!closeButton_) {
        // 221 is the default height 245 less 24, the same distance as for a sized dialog. The
        // place is fixed when the button is made, so a size has to be set before the first call to
        // count here.
        const double y = isZero(dialogSize_) ? 221 : dialogSize_.height - 24;
        closeButton_ = new NGButton(Rect(13, y, 13, 15));
        closeButton_->setButtonType(ButtonType::MomentaryChange);
        closeButton_->setBordered(false);
        closeButton_->setImage(Picture::imageNamed("close_dialog"));
        closeButton_->setHighlightedImageName("close_dialog_over");
        closeButton_->setDisabledImageName("close_dialog_on");
        closeButton_->setTargetAction(this, &NGDialog::destructiveButtonClick);
        closeButton_->setTitle("");
    }
    return closeButton_;
}

TextField* NGDialog::messageTextField()
{
    if (!messageTextField_) {
        messageTextField_ = new TextField(Rect(10, 10, 10, 10));
        messageTextField_->setSelectable(false);
        messageTextField_->setEditable(false);
        messageTextField_->setBezeled(false);
        messageTextField_->setAlignment(TextAlignment::Center);
        messageTextField_->setFont(Font::fontWithNameSize("Myriad Pro", 14));
        messageTextField_->setDrawsBackground(false);
        messageTextField_->setBackgroundColor(Color::clearColor());
        messageTextField_->setTextColor(Color::deviceRGB(1, 1, 1, 1));
    }
    return messageTextField_;
}

void NGDialog::setMessageText(const std::string& text)
{
    messageTextField()->setStringValue(text);
}

void NGDialog::setDisableControls(bool disable)
{
    // The members are tested directly because the accessors would create the missing buttons.
    if (destructiveButton_)
        destructiveButton_->setEnabled(!disable);
    if (okButton_)
        okButton_->setEnabled(!disable);
    if (closeButton_)
        closeButton_->setEnabled(!disable);
}

void NGDialog::addSubview(View* view)
{
    dialogCenterView()->addSubview(view);
}

void NGDialog::showInView(View* target, const std::string& message)
{
    if (!target)
        return;
    // view() has to come first: it is what makes the panel read on the next line.
    View* cover = view();
    NGView* panel = dialogCenterView_;
    cover->setFrame(Rect(0, 0, target->frame().width(), target->frame().height()));

    Rect panelFrame = panel->frame();
    double w = panelFrame.width();
    double h = panelFrame.height();
    const double currentWidth = w;
    switch (style_) {
    case 0:
        if (!isZero(dialogSize_)) {
            w = dialogSize_.width;
            h = dialogSize_.height;
        }
        panel->addSubview(closeButton());
        break;
    case 1:
        if (!isZero(dialogSize_)) {
            w = dialogSize_.width;
            h = dialogSize_.height;
        }
        break;
    case 2: {
        w = isZero(dialogSize_) ? 500 : dialogSize_.width;
        h = isZero(dialogSize_) ? 245 : dialogSize_.height;
        NGDialogButton* cancel = destructiveButton();
        cancel->setTitle(localized("Cancel"));
        cancel->setFrameOrigin(Point(currentWidth - 165, 55));
        panel->addSubview(cancel);
        panel->addSubview(closeButton());
        NGDialogButton* done = okButton();
        done->setTitle(dialogDoneButtonTitle_);
        done->setFrameOrigin(Point(currentWidth - 55, 55));
        panel->addSubview(done);
        TextField* field = messageTextField();
        field->setFont(Font::fontWithNameSize("Myriad Pro", 16));
        field->setFrame(Rect(65, h - 66, w - 130, 20));
        field->setStringValue(message);
        panel->addSubview(field);
        break;
    }
    case 3: {
        w = isZero(dialogSize_) ? 350 : dialogSize_.width;
        h = isZero(dialogSize_) ? 200 : dialogSize_.height;
        NGDialogButton* cancel = destructiveButton();
        cancel->setTitle(localized("Cancel"));
        cancel->setFrameOrigin(Point(65, 55));
        panel->addSubview(cancel);
        NGDialogButton* ok = okButton();
        ok->setTitle(localized("Ok"));
        ok->setFrameOrigin(Point(180, 55));
        panel->addSubview(ok);
        TextField* field = messageTextField();
        // Leaves 65 points free to the left, right and top: at 350 x 200 the field is 220 x 49,
        // ending at x = 285 and y = 135.
        field->setFrame(Rect(65, 86, w - 130, h - 151));
        field->setStringValue(message);
        panel->addSubview(field);
        break;
    }
    default: break;
    }

    // A 350 x 200 panel on an 800 x 600 cover lands at x = 225 and y = 200; since 200 is less than
    // 0.7 * 600 = 420, y then becomes 240.
    const double width = cover->frame().width();
    const double height = cover->frame().height();
    const double x = std::round(float(width / 2 - w / 2));
    double y = std::round(float(height / 2 - h / 2));
    // A small panel sits a little above the centre.
    if (h < 0.7 * height)
        y += 40;
    panel->setFrame(Rect(x, y, w, h));

    target->addSubview(cover);
    takeHoldOnInteractions();

    cover->setAlphaValue(0);
    cover->animator().setAlphaValue(1.0);
}

void NGDialog::hideDialog()
{
    hideDialogWithEndHandler(nullptr);
}

void NGDialog::hideDialogWithEndHandler(std::function<void()> handler)
{
    if (view_)
        view_->animator().setAlphaValue(0);
    // Keeps the dialog alive until the fade has ended, whatever its owner does meanwhile.
    Dispatch::mainQueue().after(std::chrono::milliseconds(300),
                                [self = shared_from_this(), handler = std::move(handler)] {
                                    // Comes before the handler, so the handler finds this dialog
                                    // removed and uncounted and may show another one.
                                    self->hideDialogWithoutAnimation();
                                    if (handler)
                                        handler();
                                });
}

void NGDialog::hideDialogWithoutAnimation()
{
    // Does nothing for a dialog that has no hold, so hiding twice leaves the counter right.
    releaseHoldOnInteractions();
    if (view_)
        view_->removeFromSuperview();
}

void NGDialog::hideView()
{
    // The interactions stay disabled until the dialog is shown again.
    if (counted_) {
        // Lowers the counter without enabling anything, which sets this apart from
        // releaseHoldOnInteractions(). With counted_ cleared, the next showInView() counts the
        // dialog afresh.
        counted_ = false;
        --g_CountOfDialogs;
    }
    if (view_)
        view_->removeFromSuperview();
}

void NGDialog::takeHoldOnInteractions()
{
    // A dialog shown again while still counted would otherwise raise the counter twice and be
    // released once.
    if (counted_)
        return;
    if (g_CountOfDialogs == 0)
        EditorServices::shared()->setDisabledInteractions(true);
    ++g_CountOfDialogs;
    counted_ = true;
}

void NGDialog::releaseHoldOnInteractions()
{
    if (!counted_)
        return;
    counted_ = false;
    // With two dialogs up, the first release takes the counter from 2 to 1 and changes nothing;
    // the second reaches 0 and enables the interactions.
    if (--g_CountOfDialogs == 0)
        EditorServices::shared()->setDisabledInteractions(false);
}

// Target of both Cancel and the close cross, so the delegate cannot tell them apart.
void NGDialog::destructiveButtonClick(Control*)
{
    if (delegate_)
        delegate_->destructiveButtonClickInDialog(this);
}

void NGDialog::okButtonClick(Control*)
{
    if (delegate_)
        delegate_->okButtonClickInDialog(this);
}
