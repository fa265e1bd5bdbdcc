/*
 * Lays out a fixed-size progress view and turns each percentage it is given into a bar position, a
 * text and, now and then, a new fact. The constructor runs loadView and then viewDidLoad, so the
 * title, bar, text and button exist before a caller can reach them, while the fact fields stay
 * null in the plain layout. The delegate hears of the end from processFinish or cancelButtonClick,
 * and the enabled state of Cancel decides whether a click still counts.
 */
#include "editor/ProgressViewController.h"

#include "kit/NGButton.h"
#include "kit/NGProgressBar.h"
#include "kit/NGView.h"
#include "kit/ServiceUtils.h"
#include "kit/TKAttributedTextField.h"
#include "platform/appkit/AttributedString.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"

#include <QString>

#include <cmath>

namespace {

// The layouts: a plain panel, and a taller one with the facts box under the bar.
constexpr double kWidth = 420;
constexpr double kPlainHeight = 120;
constexpr double kFactsHeight = 250;
// The box covers y 55 to 145. In the tall layout its heading sits at 149 to 169 and the bar at 180
// to 196, with Cancel below at 15 to 43, so a taller box needs a larger kFactsHeight too.
const Rect kFactsBox(20, 55, 380, 90);

} // namespace

// The layout is settled before the body runs because loadView takes the view's height and its set
// of fields from it.
ProgressViewController::ProgressViewController(bool amazingFacts) : layout_(layoutFor(amazingFacts))
{
    loadView();
    viewDidLoad();
}

// Defined here, where NGView is a complete type, as the unique_ptr to it requires.
ProgressViewController::~ProgressViewController() = default;

ProgressViewController::Layout ProgressViewController::layoutFor(bool amazingFacts)
{
    if (!amazingFacts)
        return Layout::Plain;
    // The comparison is exact: "en" shows the facts, while any other value, a regional "en_GB"
    // included, gets the hidden layout.
    return ServiceUtils::currentLocalization() == QStringLiteral("en") ? Layout::Facts : Layout::HiddenFacts;
}

void ProgressViewController::loadView()
{
    // The hidden layout has the same height and fields as the visible one and differs only in the
    // hidden flag below.
    const bool withFacts = layout_ != Layout::Plain;
    const double height = withFacts ? kFactsHeight : kPlainHeight;
    view_ = std::make_unique<NGView>(Rect(0, 0, kWidth, height));

    titleTextField_ = TextField::labelWithString("", Rect(20, height - 40, 380, 20));
    view_->addSubview(titleTextField_);

    progressIndicator_ = new NGProgressBar(Rect(20, height - 70, 300, 16));
    progressIndicator_->setMinValue(0);
    progressIndicator_->setMaxValue(100);
    view_->addSubview(progressIndicator_);

    progressTextField_ = TextField::labelWithString("", Rect(330, height - 72, 70, 20));
    view_->addSubview(progressTextField_);

    if (withFacts) {
        factTitle_ = new TKAttributedTextField(Rect(20, kFactsBox.origin.y + kFactsBox.size.height + 4, 380, 20));
        amazingFacts_ = new TKAttributedTextField(kFactsBox);
        amazingFacts_->setEditable(false);
        for (TKAttributedTextField* field : {factTitle_, amazingFacts_}) {
            field->setHidden(layout_ == Layout::HiddenFacts);
            view_->addSubview(field);
        }
    }

    // Light text on the dialog's dark face.
    for (TextField* field : {static_cast<TextField*>(titleTextField_), static_cast<TextField*>(progressTextField_)})
        field->setTextColor(Color::deviceWhite(0.9));
    // Both fields are null in the plain layout.
    for (TKAttributedTextField* field : {factTitle_, amazingFacts_})
        if (field)
            field->setTextColor(Color::deviceWhite(0.85));

    cancelButton_ = new NGButton(Rect(kWidth - 110, 15, 90, 28));
    cancelButton_->setTitle("Cancel");
    cancelButton_->initialize();
    cancelButton_->setEnabled(true);
    cancelButton_->setTargetAction(this, &ProgressViewController::cancelButtonClick);
    view_->addSubview(cancelButton_);
}

void ProgressViewController::viewDidLoad()
{
    titleTextField_->setStringValue(title_);
    if (factTitle_)
        factTitle_->setStringValue(
            Bundle::mainBundle().localizedString(QStringLiteral("Facts, Hints & Quotes")).toStdString());
    // Remembered before any fact is shown, so that showFact can put the field back to its full box
    // each time.
    amazingFactsFrame_ = amazingFacts_ ? amazingFacts_->frame() : Rect();
    // Besides showing "0 %", this picks the first fact and starts its clock.
    updateProgress(0);
}

void ProgressViewController::setTitle(const std::string& title)
{
    title_ = title;
    titleTextField_->setStringValue(title_);
}

MessagesDB& ProgressViewController::factsDB()
{
    if (!factsDB_)
        factsDB_ = std::make_unique<MessagesDB>();
    return *factsDB_;
}

void ProgressViewController::updateProgress(double percent)
{
    progressIndicator_->setDoubleValue(percent);
    // The cast cuts off the fraction, so 99.9 reads "99 %" and "100 %" appears only once 100 is
    // reached.
    progressTextField_->setStringValue(QString::asprintf("%i %%", static_cast<int>(percent)).toStdString());

    const double now = Dispatch::now().count();
    // Zero means that no fact has been picked yet, so the first call always goes on. After that
    // the gap must exceed the interval: with a fact picked at 100.0, an update at 112.0 keeps it
    // and one at 112.1 replaces it.
    if (showMessageInterval_ != 0.0 && !(now - showMessageInterval_ > kFactInterval))
        return;
    // The clock restarts even if no fact is found, so an empty database is not asked again on each
    // update.
    showMessageInterval_ = now;
    const std::optional<MyMessage> fact = factsDB().get_random_message();
    if (fact && amazingFacts_)
        showFact(fact->m_msg());
}

void ProgressViewController::showFact(const QString& text)
{
    amazingFacts_->setStringValue(text.toStdString());
    // A fact may run over several lines of the box.
    const AttributedString shown = amazingFacts_->attributedStringValue();
    // An empty text has no character at index 0 to read attributes from.
    if (!shown.empty()) {
        // The attributes are read back from the field and only the line breaking is changed, so
        // its other text attributes carry over to the new fact.
        TextAttributes attributes = shown.attributesAtIndex(0);
        ParagraphStyle style = attributes.paragraphStyle.value_or(ParagraphStyle());
        style.lineBreakMode = LineBreakMode::WordWrapping;
        attributes.paragraphStyle = style;
        amazingFacts_->setAttributedStringValue(AttributedString(shown.qString(), attributes));
    }
    // Centred vertically in the box: the field centres text shorter than itself, so it keeps the
    // box's frame (moving it down as well would put the fact at the bottom of the box); a fact
    // too tall for the box starts at its top.
    amazingFacts_->setFrame(amazingFactsFrame_);
}

void ProgressViewController::processFinish()
{
    // Disabled before the delegate is told, so a click arriving during or after that call is
    // ignored.
    cancelButton_->setEnabled(false);
    if (delegate_)
        delegate_->modalViewControllerDidFinish(this, false);
}

void ProgressViewController::cancelButtonClick(Control* sender)
{
    // Once the panel has ended, a late click must not report a second end.
    if (!cancelButton_->isEnabled())
        return;
    // The sender may be null when the method is called from code.
    if (sender)
        sender->setEnabled(false);
    // The delegate call comes last, here and in processFinish, so no member is touched after a
    // delegate that may drop the panel.
    if (delegate_)
        delegate_->modalViewControllerDidFinish(this, true);
}
