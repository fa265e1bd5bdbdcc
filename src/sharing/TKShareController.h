#pragma once

#include "platform/appkit/Picture.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class Control;
class TextField;
class View;

// Share-item identifiers: what the share popover reports to its caller.
inline constexpr std::string_view kTKShareFlickr = "flickr";
inline constexpr std::string_view kTKShareFacebook = "facebook";
inline constexpr std::string_view kTKShareTwitter = "twitter";
inline constexpr std::string_view kTKShareMail = "mail";
inline constexpr std::string_view kTKShareMessage = "messages";
inline constexpr std::string_view kTKShareSmugMug = "smugmug";
inline constexpr std::string_view kTKShareAirDrop = "airdrop";
inline constexpr std::string_view kTKShareExport = "export";
inline constexpr std::string_view kTKShareKelvane = "kelvane";
inline constexpr std::string_view kTKShareNone = "shareNone";

// The share popover: two grids of icon buttons ("Share To:" and "Open In:") in a panel laid
// over the anchor's window, just below the anchor. "Open In:" offers the desktop's applications
// for the written photo (the share manager's export items, by desktop file ID), the last button
// its chooser. At most one popover is shown at a time; it is shown and dismissed through the
// class operations. The caller's selection callback receives the pressed button's identifier,
// or kTKShareNone when the popover closes without a choice; the popover dismisses itself after
// each call. A target the validation refuses is shown faded but can still be chosen, so that
// the caller can say why it cannot act; its tool tip says so too. Main thread only.
class TKShareController : public QObject
{
public:
    using SelectionCallback = std::function<void(const std::string& identifier)>;
    using ValidationCallback = std::function<bool(const std::string& identifier)>;
    // Why a target cannot act, shown in its tool tip; empty when it can.
    using ReasonCallback = std::function<std::string(const std::string& identifier)>;

    // The most desktop applications "Open In:" shows; its last button is the chooser.
    static constexpr std::size_t kOpenInApplications = 8;

    // Shows the popover below `anchor`; nothing (and no callback ever) when the anchor is in
    // no window or a popover is shown or still fading out. The validation and reason callbacks
    // are asked once per button while the grids are built.
    static void showFromViewServiceNameCallbackValidationCallback(View* anchor, SelectionCallback selection,
                                                                  ValidationCallback validation,
                                                                  ReasonCallback reason = {});
    static void dismiss();
    // Fades the popover out, removes it, then runs the handler (also when nothing is shown).
    static void dismissWithCompletionHandler(std::function<void()> handler);
    // The controller of the popover shown (fading out included), or null.
    static TKShareController* shownController();

    TKShareController();
    ~TKShareController() override;

    // The popover panel, built on first use.
    View* view();
    void loadView();
    View* shareView() const { return shareView_; }
    View* exportView() const { return exportView_; }

    const SelectionCallback& shareSelectionCallback() const { return shareSelectionCallback_; }
    void setShareSelectionCallback(SelectionCallback callback) { shareSelectionCallback_ = std::move(callback); }
    const ValidationCallback& validationCallback() const { return validationCallback_; }
    void setValidationCallback(ValidationCallback callback) { validationCallback_ = std::move(callback); }
    void setReasonCallback(ReasonCallback callback) { reasonCallback_ = std::move(callback); }

    // Lays the separator, the title and one button per identifier into `area`.
    void fillViewButtonNamesTitle(View* area, const std::vector<std::string>& buttonNames, const std::string& title);
    void buttonPressed(Control* sender);

    static const std::vector<std::string>& shareItems();
    // The desktop's applications for the written photo, then its chooser.
    static std::vector<std::string> exportItems();
    static const std::map<std::string, std::string>& shareItemToTitleMap();
    // A button's title: its share item's, else its application's own name.
    static std::string titleForItem(const std::string& identifier);
    // A button's icon: "share_<identifier>" for the share items, the application's own icon
    // (or a plain one) for the others.
    static PicturePtr iconForItem(const std::string& identifier);

    // The icon drawn centred on a state background (the background alone without an icon).
    static PicturePtr composeStateImage(const PicturePtr& background, const PicturePtr& icon);

private:
    QPointer<View> view_;
    QPointer<View> shareView_;
    QPointer<View> exportView_;
    SelectionCallback shareSelectionCallback_;
    ValidationCallback validationCallback_;
    ReasonCallback reasonCallback_;
};
