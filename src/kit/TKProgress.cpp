/*
 * Puts a busy sheet over a window and takes it down again. Beginning builds a fresh sheet, records
 * window and sheet at the same position in two shared lists, fits the label and spinner, then
 * hands the sheet to the window. Ending finds that position again, removes both entries, closes
 * the sheet and leaves its deletion to the event loop. Lookups never create the lists, while
 * beginning and the two list getters do.
 */
#include "kit/TKProgress.h"

#include "kit/NGView.h"
#include "kit/TKAttributedTextField.h"
#include "kit/TKSpinner.h"
#include "platform/appkit/Window.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

struct ProgressLists
{
    // Parents are watched: a destroyed window is never compared or messaged.
    std::vector<QPointer<Window>> windows;
    std::vector<std::unique_ptr<Window>> sheets;
};

// Never destroyed at exit: sheets still up then must not outlive the application object.
std::unique_ptr<ProgressLists>& lists()
{
    static auto* shared = new std::unique_ptr<ProgressLists>();
    return *shared;
}

ProgressLists& listsMadeOnFirstUse()
{
    if (!lists())
        lists() = std::make_unique<ProgressLists>();
    return *lists();
}

// Null is refused up front because a watched window that has been destroyed also reads as null, so
// a search for null could match its entry.
std::optional<std::size_t> indexOfWindow(Window* window)
{
    if (!lists() || !window)
        return std::nullopt;
    const auto& windows = lists()->windows;
    const auto it = std::find(windows.begin(), windows.end(), window);
    if (it == windows.end())
        return std::nullopt;
    return std::size_t(it - windows.begin());
}

// Looks at direct subviews only. The last match wins, and a subclass of T counts as a match.
template <class T>
T* lastSubviewOfKind(View* view)
{
    T* found = nullptr;
    for (View* subview : view->subviews())
        if (auto* kind = dynamic_cast<T*>(subview))
            found = kind;
    return found;
}

} // namespace

std::unique_ptr<Window> TKProgress::loadProgressWindow()
{
    const Size size{320, 72};
    auto sheet = std::make_unique<Window>(Rect(0, 0, size.width, size.height), WindowStyleBorderless);
    auto* content = new NGView(Rect(0, 0, size.width, size.height), 2);
    sheet->setContentView(content);
    content->addSubview(new TKSpinner(Rect(20, 20, 32, 32)));
    auto* label = new TKAttributedTextField(Rect(60, 24, 240, 22));
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setFont(Font::fontWithNameSize("Myriad Pro", 13));
    label->TextField::setTextColor(Color::whiteColor());
    label->TextField::setStringValue("Please wait...");
    content->addSubview(label);
    // Nothing loads this label from a designer file, so its set-up call is made by hand once it is
    // configured.
    label->awakeFromNib();
    return sheet;
}

void TKProgress::beginProgressForWindow(Window* window)
{
    beginProgressForWindowTitle(window, std::nullopt);
}

void TKProgress::beginProgressForWindowTitle(Window* window, const std::optional<std::string>& title)
{
    // A second begin leaves the running sheet as it is, so its title is not replaced.
    if (!window || indexOfWindow(window))
        return;
    std::unique_ptr<Window> sheet = loadProgressWindow();
    // Ownership moves into the list below, so the later steps work through this plain pointer.
    Window* shown = sheet.get();
    ProgressLists& progress = listsMadeOnFirstUse();
    progress.windows.emplace_back(window);
    progress.sheets.push_back(std::move(sheet));

    shown->widget()->setAttribute(Qt::WA_TranslucentBackground);
    View* content = shown->contentView();
    TKSpinner* spinner = lastSubviewOfKind<TKSpinner>(content);
    TKAttributedTextField* label = lastSubviewOfKind<TKAttributedTextField>(content);
    if (label && title)
        label->setStringValue(*title);
    if (spinner && label) {
        // Centre the spinner and the text together.
        const double spinnerWidth = spinner->frame().size.width;
        // The group is text, spinner and a gap of 7. With a sheet 320 wide, a spinner of 32 and
        // text of 81 it is 120, so x0 is 100, the spinner starts at 104 and the label at 143.
        const double group = label->textSize().width + spinnerWidth + 7;
        const double x0 = std::round(float(shown->frame().size.width / 2 - group / 2));
        spinner->setFrameOrigin({x0 + 4, spinner->frame().origin.y});
        label->setFrameOrigin({x0 + 4 + spinnerWidth + 7, label->frame().origin.y});
    }
    window->beginSheet(shown);
}

void TKProgress::endProgressForWindow(Window* window)
{
    const std::optional<std::size_t> index = indexOfWindow(window);
    if (!index)
        return;
    ProgressLists& progress = *lists();
    // Taken out of the list before the erase, which would otherwise destroy the sheet while it is
    // still up.
    std::unique_ptr<Window> sheet = std::move(progress.sheets[*index]);
    progress.windows.erase(progress.windows.begin() + std::ptrdiff_t(*index));
    progress.sheets.erase(progress.sheets.begin() + std::ptrdiff_t(*index));
    window->endSheet(sheet.get());
    sheet->orderOut();
    // After the reset the progress reference dangles and must not be used again.
    if (progress.windows.empty())
        lists().reset();
    // Ending may run from inside an event of the sheet; delete it on a later turn.
    sheet.release()->deleteLater();
}

bool TKProgress::isProgressActive(Window* window)
{
    return indexOfWindow(window).has_value();
}

// A destroyed window comes back as null instead of being left out, which keeps the positions
// matched with sheets().
std::vector<Window*> TKProgress::windows()
{
    std::vector<Window*> result;
    for (const QPointer<Window>& window : listsMadeOnFirstUse().windows)
        result.push_back(window.data());
    return result;
}

// The pointers are borrowed: the list owns each sheet until its progress ends.
std::vector<Window*> TKProgress::sheets()
{
    std::vector<Window*> result;
    for (const auto& sheet : listsMadeOnFirstUse().sheets)
        result.push_back(sheet.get());
    return result;
}
