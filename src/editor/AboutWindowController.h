#pragma once

#include "platform/appkit/AttributedString.h"
#include "platform/appkit/WindowController.h"

#include <QString>
#include <QUrl>

class Button;
class Control;
class TKHyperlinkTextField;
class TKWindowControllerDelegate;
class TextField;

// The about window: the application's name, "Version <short version> (<build>)" and a link to
// the maker's web site. It runs as the application's modal window; OK and the title bar's close
// both end that run by asking the owner to release the controller, once. Main thread only.
class AboutWindowController : public WindowController
{
public:
    AboutWindowController();
    ~AboutWindowController() override;

    TKWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TKWindowControllerDelegate* delegate) { delegate_ = delegate; }

    void okButtonClick(Control* sender);

    TextField* versionLabel() const { return versionLabel_; }
    TKHyperlinkTextField* hyperlinkLabel() const { return hyperlinkLabel_; }
    Button* okButton() const { return okButton_; }

    // "Version 1.2 (345)" from the main bundle; empty without a short version.
    static QString versionString();
    // The whole string as a link to `url`, blue and underlined.
    static AttributedString hyperlinkFromStringWithURL(const QString& string, const QUrl& url);

    std::optional<bool> windowShouldClose(Window*) override { return true; }
    void windowWillClose(Window* window) override;

protected:
    std::unique_ptr<Window> makeWindow() override;
    void windowDidLoad() override;

private:
    void delayedHyperlinkInitializer();
    void finish();

    TKWindowControllerDelegate* delegate_ = nullptr;
    TextField* versionLabel_ = nullptr;
    TKHyperlinkTextField* hyperlinkLabel_ = nullptr;
    Button* okButton_ = nullptr;
    bool finished_ = false;
};
