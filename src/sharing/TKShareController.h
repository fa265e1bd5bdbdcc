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
inline constexpr std::string_view kTKShareGraymarsh = "graymarsh";
inline constexpr std::string_view kTKShareLenscroft = "lenscroft";
inline constexpr std::string_view kTKShareVividon = "vividon";
inline constexpr std::string_view kTKShareNovaglass = "novaglass";
inline constexpr std::string_view kTKShareIPhoto = "iphoto";
inline constexpr std::string_view kTKShareAperture = "aperture";
inline constexpr std::string_view kTKShareElements = "elements";
inline constexpr std::string_view kTKSharePhotoshop = "photoshop";
inline constexpr std::string_view kTKShareLightroom = "lightroom";
inline constexpr std::string_view kTKShareAirDrop = "airdrop";
inline constexpr std::string_view kTKShareExport = "export";
inline constexpr std::string_view kTKShareKelvane = "kelvane";
inline constexpr std::string_view kTKShareNone = "shareNone";

// The share popover: two grids of icon buttons ("Share To:" and "Open In:") in a panel laid
// over the anchor's window, just below the anchor. At most one is shown at a time; it is shown
// and dismissed through the class operations. The caller's selection callback receives the
// pressed button's identifier, or kTKShareNone when the popover closes without a choice; the
// popover dismisses itself after each call. Main thread only.
class TKShareController : public QObject
{
public:
    using SelectionCallback = std::function<void(const std::string& identifier)>;
    using ValidationCallback = std::function<bool(const std::string& identifier)>;

    // Shows the popover below `anchor`; nothing (and no callback ever) when the anchor is in
    // no window or a popover is shown or still fading out. The validation callback is asked
    // once per button while the grids are built.
    static void showFromViewServiceNameCallbackValidationCallback(View* anchor, SelectionCallback selection,
                                                                  ValidationCallback validation);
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

    // Lays the separator, the title and one button per identifier into `area`.
    void fillViewButtonNamesTitle(View* area, const std::vector<std::string>& buttonNames, const std::string& title);
    void buttonPressed(Control* sender);

    static const std::vector<std::string>& shareItems();
    static const std::vector<std::string>& exportItems();
    static const std::map<std::string, std::string>& shareItemToTitleMap();

    // The icon drawn centred on a state background (the background alone without an icon).
    static PicturePtr composeStateImage(const PicturePtr& background, const PicturePtr& icon);

private:
    QPointer<View> view_;
    QPointer<View> shareView_;
    QPointer<View> exportView_;
    SelectionCallback shareSelectionCallback_;
    ValidationCallback validationCallback_;
};
