#include "ShellTestSupport.h"

#include "platform/appkit/Accessibility.h"
#include "platform/appkit/Control.h"
#include "platform/appkit/KeyboardNavigation.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

namespace {

// The accessibility tree under `root`: every shown control that has no name, described, and the
// number of controls seen.
void collectUnnamed(QAccessibleInterface* node, QStringList& unnamed, int& controlsSeen, int depth = 0)
{
    static const QList<QAccessible::Role> controls{
        QAccessible::Button,   QAccessible::CheckBox, QAccessible::RadioButton,  QAccessible::Slider,
        QAccessible::ComboBox, QAccessible::SpinBox,  QAccessible::EditableText, QAccessible::ScrollBar};
    if (!node || depth > 64 || node->state().invisible)
        return;
    controlsSeen += controls.contains(node->role());
    if (controls.contains(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()) {
        const QRect r = node->rect();
        unnamed << QStringLiteral("%1 at %2,%3 %4x%5")
                       .arg(QString::fromLatin1(node->object() ? node->object()->metaObject()->className() : "?"))
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height());
    }
    for (int i = 0; i < node->childCount(); ++i)
        collectUnnamed(node->child(i), unnamed, controlsSeen, depth + 1);
}

class ShellAccessibilityTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Accessibility::install();
        ASSERT_TRUE(writeImage(path("photo.png"), "public.png",
                               makeBitmap(120, 80, [](int x, int y) -> std::array<std::uint8_t, 3> {
                                   return {std::uint8_t(x), std::uint8_t(y), 90};
                               })));
        open(path("photo.png"));
        ASSERT_TRUE(controller() && controller()->window());
        controller()->window()->makeKeyAndOrderFront();
        settle();
    }

    QWidget* windowWidget() const { return controller()->window()->widget(); }

    QStringList unnamedControls(int& controlsSeen) const
    {
        QStringList unnamed;
        controlsSeen = 0;
        collectUnnamed(QAccessible::queryAccessibleInterface(windowWidget()), unnamed, controlsSeen);
        return unnamed;
    }
};

TEST_F(ShellAccessibilityTest, EveryShownControlOfTheMainWindowHasAName)
{
    // Each tool's panel in turn, and the crop toolbar.
    for (const char* mode : {"Erase", "Retouch", "Adjust", "Crop"}) {
        SCOPED_TRACE(mode);
        for (Control* control : KeyboardNavigation::tabOrder(windowWidget()))
            if (QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name) == QString::fromLatin1(mode)) {
                control->accessiblePress();
                break;
            }
        settle();
        int controlsSeen = 0;
        const QStringList unnamed = unnamedControls(controlsSeen);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join('\n').toStdString();
        EXPECT_GE(controlsSeen, 15); // the application's own controls are in the tree
    }
}

} // namespace

namespace {

QString nameOf(Control* control)
{
    return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
}

TEST_F(ShellAccessibilityTest, TabWalksTheTopBarThenTheToolPanelAndKeysPressWhatHasTheFocus)
{
    const std::vector<Control*> order = KeyboardNavigation::tabOrder(windowWidget());
    auto at = [&](const QString& name) {
        const auto it = std::find_if(order.begin(), order.end(), [&](Control* c) { return nameOf(c) == name; });
        EXPECT_NE(it, order.end()) << "no control named " << name.toStdString();
        return it - order.begin();
    };
    // The top bar from the left, then the panel from the top, each row from the left.
    EXPECT_EQ(at("Open"), 0);
    EXPECT_LT(at("Open"), at("Save"));
    EXPECT_LT(at("Save"), at("Retouch"));
    EXPECT_LT(at("Zoom Out"), at("Brush Size"));
    EXPECT_LT(at("Brush Size"), at("Wormhole"));
    EXPECT_LT(at("Wormhole"), at("Shapeshift"));
    EXPECT_LT(at("Shapeshift"), at("Twister"));
    EXPECT_LT(at("Twister"), at("Highest"));
    // Sliders and buttons are what a screen reader says they are.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(order[at("Brush Size")])->role(), QAccessible::Slider);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(order[at("Twister")])->state().checkable);

    // Tab from the window reaches the first control, Shift+Tab from it the last.
    QTest::keyClick(windowWidget(), Qt::Key_Tab);
    EXPECT_EQ(windowWidget()->focusWidget(), order.front());
    QTest::keyClick(order.front(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(windowWidget()->focusWidget(), order.back());
    QTest::keyClick(order.back(), Qt::Key_Tab);
    EXPECT_EQ(windowWidget()->focusWidget(), order.front());

    // Space presses a focused button; an arrow steps a focused slider.
    Control* twister = order[at("Twister")];
    twister->setFocus(Qt::TabFocusReason);
    QTest::keyClick(twister, Qt::Key_Space);
    settle();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(twister)->state().checked);
    Control* size = order[at("Brush Size")];
    const double before = size->doubleValue();
    size->setFocus(Qt::TabFocusReason);
    QTest::keyClick(size, Qt::Key_Right);
    EXPECT_GT(size->doubleValue(), before);
    EXPECT_TRUE(size->showsFocusRing());

    // A mouse press gives the keys back to the window's own commands.
    QTest::mouseClick(windowWidget(), Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(windowWidget()->focusWidget(), windowWidget());
    EXPECT_FALSE(size->showsFocusRing());
}

} // namespace
