#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Rect.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class Button;
class HelpViewController;
class ImageView;
class NGView;
class PictavoViewController;
class TextField;
struct PictavoState;
struct PictavoCompareState;

// The two views the controller lays over the editing area: the side-by-side compare view (the
// image as opened at the left, the current result at the right) and the help overlay with its
// callouts. While either is shown the paint canvas and the top bar take no input.
class PictavoCompare : public QObject
{
public:
    static constexpr double kMargin = 10.0;

    PictavoCompare(PictavoViewController& controller, PictavoState& state);
    ~PictavoCompare() override;

    // Shows the compare view, or closes both views when it is shown. Waits for a pending
    // render of the paint canvas (the button already shows on).
    void buttonCompareClick();
    void showCompare();
    void exitFromCompare();
    void closeAdditionalView();
    bool isCompareShown() const;

    // Toggles the help overlay with the callouts given.
    void fastHelpClick(const std::vector<Dictionary>& callouts);
    void exitFromHelp();
    bool isHelpShown() const { return helpVC_ != nullptr; }
    HelpViewController* helpViewController() const { return helpVC_.get(); }

    // Follows the content view's size (the compare view resizes with it).
    void layoutCompareView();

    // The left and right image frames for a content view `width` wide whose close button
    // stands at `closeButtonY`.
    static Rect beforeImageFrame(double width, double closeButtonY);
    static Rect afterImageFrame(double width, double closeButtonY);
    // The "Before" image as shown beside `result`: scaled to the result's pixel size when the two
    // differ. A copy: the kept image stays as opened for later compares.
    static std::shared_ptr<AppImage> beforeImageForResult(const std::shared_ptr<AppImage>& before,
                                                          const AppImage& result);

    // The views while shown (tests).
    NGView* compareView() const;
    ImageView* firstImageView() const;
    ImageView* secondImageView() const;
    Button* closeCompareButton() const;
    TextField* beforeLabel() const;
    TextField* afterLabel() const;
    // The image the left view shows.
    const std::shared_ptr<AppImage>& shownBeforeImage() const { return shownBefore_; }

private:
    void setInteractionsOfEditor(bool enabled);

    PictavoViewController& controller_;
    const PictavoState& state_;
    // The part of the state this collaborator writes.
    PictavoCompareState& own_;
    QPointer<ImageView> firstImageView_;
    QPointer<ImageView> secondImageView_;
    QPointer<Button> closeCompareButton_;
    QPointer<TextField> beforeLabel_;
    QPointer<TextField> afterLabel_;
    std::shared_ptr<AppImage> shownBefore_;
    std::unique_ptr<HelpViewController> helpVC_;
};
