#pragma once

#include "sharing/SharingServiceProtocol.h"
#include "sharing/TKMailViewControllerDelegate.h"

#include <QObject>
#include <QPointer>

class Control;
class NGButton;
class TKAttributedTextField;

// The Mail pane of the sharing window: a line saying what happens and a Send button that
// hands the photo, at the size chosen in the window, to the user's mail program as a new
// message. The window's Upload button stays hidden while it is on show. Main thread only.
class TKMailViewController : public QObject, public SharingServiceProtocol
{
public:
    TKMailViewController();
    ~TKMailViewController() override;

    View* view() override;
    NGButton* sendMailButton();

    // Both send on the next pass of the main queue, once the button's action has returned.
    void sendMailButtonClick(Control* sender);
    // Answers false: the window waits for nothing.
    bool performOperation() override;
    bool canUpload() override { return false; }
    void cancelRequest() override {}
    void quitController() override;

    // Not owned (the sharing window).
    TKMailViewControllerDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TKMailViewControllerDataSource* dataSource) { dataSource_ = dataSource; }
    TKMailViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TKMailViewControllerDelegate* delegate) { delegate_ = delegate; }

private:
    void loadView();
    void scheduleSend();
    void send();

    QPointer<View> view_;
    NGButton* sendMailButton_ = nullptr;
    TKMailViewControllerDataSource* dataSource_ = nullptr;
    TKMailViewControllerDelegate* delegate_ = nullptr;
};
