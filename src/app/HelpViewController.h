#pragma once

#include "kit/NGView.h"
#include "platform/appkit/Button.h"
#include "platform/foundation/Dictionary.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Event;
class TextField;

// The link of a callout: its title underlined in the link colour.
class HelpMoreInfoButton : public Button
{
public:
    explicit HelpMoreInfoButton(const Rect& frame = Rect());
    void setTitle(const std::string& title) override;
};

// The speech bubble behind a callout's text.
class NGHelpImageWithBackground : public NGView
{
public:
    explicit NGHelpImageWithBackground(const Rect& frame = Rect());
    void drawRect(const Rect& dirtyRect) override;
};

// One callout: the bubble with the localised text and the "More Info" link into the local help.
class HelpImageViewController
{
public:
    explicit HelpImageViewController(Dictionary helpDictionary);
    ~HelpImageViewController();
    HelpImageViewController(const HelpImageViewController&) = delete;
    HelpImageViewController& operator=(const HelpImageViewController&) = delete;

    // The bubble; its superview owns it once added.
    NGHelpImageWithBackground* view() const { return view_; }
    TextField* textField() const { return textField_; }
    HelpMoreInfoButton* moreInfoButton() const { return moreInfoButton_; }
    const Dictionary& helpDictionary() const { return helpDictionary_; }

    // The help page at the callout's anchor; none when the anchor is not a plain name (letters,
    // digits, "_" and "-") or the help is not installed.
    std::optional<QUrl> moreInfoURL() const;
    void moreInfoButtonClicked(Control* sender);

    // Where the link goes (the desktop's browser by default).
    static void setURLOpenerForTesting(std::function<void(const QUrl&)> opener);

private:
    Dictionary helpDictionary_;
    QPointer<NGHelpImageWithBackground> view_;
    TextField* textField_ = nullptr;
    HelpMoreInfoButton* moreInfoButton_ = nullptr;
};

// The dimmed layer: a press on it (not on a callout's link) asks for the overlay to close.
class HelpOverlayView : public NGView
{
public:
    explicit HelpOverlayView(const Rect& frame) : NGView(frame) {}
    void setDismissHandler(std::function<void()> handler) { dismiss_ = std::move(handler); }
    void mouseDown(const Event& event) override;

private:
    std::function<void()> dismiss_;
};

// The help overlay: a dimmed layer over the window's content with the callouts it is given,
// each a pointer line with its bubble above it, in the order given. The callouts keep their
// distance to the top and right edges when the window is resized.
class HelpViewController
{
public:
    // The frame is the caller's to set on view().
    HelpViewController(const Rect& frame, std::vector<Dictionary> helpArray);
    ~HelpViewController();
    HelpViewController(const HelpViewController&) = delete;
    HelpViewController& operator=(const HelpViewController&) = delete;

    // The overlay; its superview owns it once added, and it goes with this controller.
    HelpOverlayView* view() const { return backgroundView_; }
    NGView* contentView() const { return contentView_; }
    // Called (on a later turn) when the user presses the dimmed layer.
    void setDismissHandler(const std::function<void()>& handler);
    const std::vector<std::unique_ptr<HelpImageViewController>>& helpControllers() const { return helpControllers_; }

    // "{{x, y},{width, height}}", as the callouts give their frames; the zero rectangle for
    // anything else.
    static Rect rectFromString(const QString& text);

private:
    std::vector<Dictionary> helpArray_;
    QPointer<HelpOverlayView> backgroundView_;
    HelpOverlayView* contentView_ = nullptr;
    std::vector<std::unique_ptr<HelpImageViewController>> helpControllers_;
};
