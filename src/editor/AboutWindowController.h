#pragma once

#include "platform/appkit/AttributedString.h"
#include "editor/TKAuxiliaryWindowController.h"

#include <QString>
#include <QUrl>

class Button;
class Control;
class TKHyperlinkTextField;
class TextField;

// The about window: the application's name, "Version <short version> (<build>)" and a link to
// the maker's web site. It runs as the application's modal window; OK and the title bar's close
// both end that run by asking the owner to release the controller, once. Main thread only.
class AboutWindowController : public TKAuxiliaryWindowController
{
public:
    AboutWindowController();
    ~AboutWindowController() override;

    void okButtonClick(Control* sender);

    TextField* versionLabel() const { return versionLabel_; }
    TKHyperlinkTextField* hyperlinkLabel() const { return hyperlinkLabel_; }
    Button* okButton() const { return okButton_; }

    // "Version 1.2 (345)" from the main bundle; empty without a short version.
    static QString versionString();
    // The whole string as a link to `url`, blue and underlined.
    static AttributedString hyperlinkFromStringWithURL(const QString& string, const QUrl& url);

    void windowWillClose(Window* window) override;

protected:
    std::unique_ptr<Window> makeWindow() override;
    void windowDidLoad() override;

private:
    void delayedHyperlinkInitializer();
    void finish();

    TextField* versionLabel_ = nullptr;
    TKHyperlinkTextField* hyperlinkLabel_ = nullptr;
    Button* okButton_ = nullptr;
    bool finished_ = false;
};
