/*
 * Builds the Mail pane on first use and turns a button press or performOperation() into a deferred
 * send. Both go through scheduleSend(), which queues send() on the main queue. send() takes the
 * image from the data source and the properties from the delegate, then hands both to the sharing
 * window's mail helper. The delegate is told only when that helper reports success.
 */
#include "sharing/TKMailViewController.h"

#include "kit/NGButton.h"
#include "kit/TKAttributedTextField.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Picture.h"
#include "platform/foundation/Dispatch.h"
#include "sharing/SharingWindowController.h"

TKMailViewController::TKMailViewController() = default;

TKMailViewController::~TKMailViewController()
{
    // A view that still has a superview is left to it; only a detached one is deleted here.
    if (view_ && !view_->superview())
        delete view_.data();
}

View* TKMailViewController::view()
{
    if (!view_)
        loadView();
    return view_;
}

NGButton* TKMailViewController::sendMailButton()
{
    // Called for its side effect: the button is created by loadView(), so it is null until the
    // view has been built.
    view();
    return sendMailButton_;
}

void TKMailViewController::loadView()
{
    // Laid out for the Mail dialog; the view's background stays clear.
    const Rect frame = SharingWindowController::paneFrameForSharingType(SharingWindowController::Mail);
    auto* view = new View(frame);
    view_ = view;
    const double width = frame.width();
    // The y axis grows upward: the text starts at this height, the icon 50 points above it and the
    // button 50 below.
    const double middle = frame.height() / 2 + 25;

    if (const PicturePtr icon = Picture::imageNamed("share_mail")) {
        const Size size = icon->size();
        view->addSubview(new ImageView(Rect((width - size.width) / 2, middle + 50, size.width, size.height), icon));
    }
    auto* text = new TKAttributedTextField(Rect(40, middle, width - 80, 40));
    text->setAlignment(TextAlignment::Center);
    text->setStringValue("kStringMailPaneText");
    text->setTextColor(SharingWindowController::textColor());
    view->addSubview(text);

    sendMailButton_ = new NGButton(Rect((width - 120) / 2, middle - 50, 120, 30), NGButton::NibLoading{});
    sendMailButton_->setTitle("Send");
    sendMailButton_->awakeFromNib();
    sendMailButton_->setTargetAction(this, &TKMailViewController::sendMailButtonClick);
    view->addSubview(sendMailButton_);
}

void TKMailViewController::sendMailButtonClick(Control*)
{
    scheduleSend();
}

bool TKMailViewController::performOperation()
{
    scheduleSend();
    return false;
}

void TKMailViewController::quitController()
{
    if (delegate_)
        delegate_->tkMailViewControllerWantsRelease(this);
}

void TKMailViewController::scheduleSend()
{
    // The pane may be destroyed before the queued block runs; the guarded pointer is then null and
    // nothing is sent.
    QPointer<TKMailViewController> self(this);
    Dispatch::mainQueue().async([self] {
        if (self)
            self->send();
    });
}

void TKMailViewController::send()
{
    if (!dataSource_ || !delegate_)
        return;
    const std::shared_ptr<AppImage> image = dataSource_->imageForMailUpload();
    const Dictionary properties = delegate_->sharedImageProperties().value_or(Dictionary());
    QPointer<TKMailViewController> self(this);
    // The result can arrive after the pane has gone or lost its delegate, so both are checked
    // again.
    SharingWindowController::sendEmailImageImageProperties(image, properties, [self](bool sent) {
        if (sent && self && self->delegate_)
            self->delegate_->tkMailViewControllerDidSendMail(self.data());
    });
}
