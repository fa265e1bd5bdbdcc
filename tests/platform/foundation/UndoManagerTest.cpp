/*
 * Checks undo and redo with closures that register their own inverse as they run. Registrations
 * made in one event-loop turn gather in a group that opens by itself, and the end-of-turn hooks
 * close it into one step. Undoing a step runs its closures, and what they register becomes the
 * redo step. The tests end a turn by hand, except for one that runs a real event loop.
 */
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A value whose every change registers its inverse, as the system's setters do.
struct Field
{
    // Held by reference, so the manager must outlive the field. The registered closures hold the
    // field's own address, so it must not move or go away while they can still run.
    UndoManager& undo;
    int value = 0;
    const char* actionName = nullptr;

    // The old value is taken before the change, and one method serves both directions. Going from
    // 2 to 3 registers set(2); undoing calls set(2), which finds 3 as the old value and registers
    // set(3) for redo.
    void set(int v)
    {
        const int old = value;
        undo.registerUndo(this, [this, old] { set(old); });
        if (actionName)
            undo.setActionName(QString::fromLatin1(actionName));
        value = v;
    }
};

class UndoManagerTest : public ::testing::Test
{
protected:
    // The main queue is shared by the whole process, so tasks still waiting from an earlier test
    // are run before this one starts.
    void SetUp() override { Dispatch::drainMainQueue(); }
    // Ends the current event-loop turn.
    static void endTurn() { Dispatch::runEndOfTurnHooks(); }

    // The order of these members matters: each is built from the one above it, and they are
    // destroyed in reverse.
    NotificationCenter center;
    UndoManager undo{center};
    Field field{undo};
};

TEST_F(UndoManagerTest, EachTurnIsOneUndoStep)
{
    field.set(1);
    field.set(2);
    endTurn();
    field.set(3);
    endTurn();
    EXPECT_EQ(undo.groupingLevel(), 0);

    // The first undo takes back the second turn alone, 3 to 2. The next runs both closures of the
    // first turn, newest first, 2 to 1 to 0; in the order of registration it would end at 1.
    undo.undo();
    EXPECT_EQ(field.value, 2);
    undo.undo();
    EXPECT_EQ(field.value, 0);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(field.value, 2);
    undo.redo();
    EXPECT_EQ(field.value, 3);
    EXPECT_FALSE(undo.canRedo());
    // Only the two registered steps count, not their undoing and redoing.
    EXPECT_EQ(undo.registeredStepCount(), 2u);
}

TEST_F(UndoManagerTest, StepsOfTheViewAloneDoNotChangeTheDocument)
{
    QObject owner;
    int mode = 0;
    // A std::function and not a plain lambda, because the closure has to call itself by name. It
    // is captured by reference, so it must live as long as the steps are used.
    std::function<void(int)> setMode = [&](int m) {
        const int old = mode;
        undo.registerViewUndo(&owner, [&, old] { setMode(old); });
        mode = m;
    };
    setMode(1); // a view step alone
    endTurn();
    field.set(4); // a document step alone
    endTurn();
    setMode(2); // both in one turn: the step changes the document
    field.set(5);
    endTurn();
    EXPECT_EQ(undo.registeredStepCount(), 3u);
    EXPECT_EQ(undo.registeredDocumentStepCount(), 2u);

    // Listed in the order of undoing, newest first: the mixed turn, the document turn, the view
    // turn. Redo meets them the other way round, hence the reverse iteration below.
    const std::vector<bool> changedOnUndo{true, true, false};
    for (bool changed : changedOnUndo) {
        undo.undo();
        EXPECT_EQ(undo.lastStepChangedDocument(), changed);
    }
    EXPECT_EQ(mode, 0);
    // Redoing replays the inverse registrations, which keep their kind.
    for (auto it = changedOnUndo.rbegin(); it != changedOnUndo.rend(); ++it) {
        undo.redo();
        EXPECT_EQ(undo.lastStepChangedDocument(), *it);
    }
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(field.value, 5);
    EXPECT_EQ(undo.registeredDocumentStepCount(), 2u);
}

TEST_F(UndoManagerTest, UndoClosesTheOpenTurnGroupFirst)
{
    field.set(5);
    // The turn has not ended, yet its open group already counts as something to undo.
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(field.value, 0);
    EXPECT_TRUE(undo.canRedo());
    endTurn(); // the stale end-of-turn close changes nothing
    EXPECT_TRUE(undo.canRedo());
}

TEST_F(UndoManagerTest, NestedGroupsJoinTheTurnGroup)
{
    undo.beginUndoGrouping();
    field.set(1);
    undo.beginUndoGrouping();
    field.set(2);
    undo.endUndoGrouping();
    undo.setActionName("Reset");
    undo.endUndoGrouping();
    // This set comes after both explicit groups have closed but in the same turn, so it joins
    // them: the level is 1, and a single undo goes from 3 back to 0. The action name given inside
    // a group reaches the whole step and carries over to its redo.
    field.set(3);
    EXPECT_EQ(undo.groupingLevel(), 1);
    endTurn();

    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Reset"));
    undo.undo();
    EXPECT_EQ(field.value, 0);
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Reset"));
    undo.redo();
    EXPECT_EQ(field.value, 3);
}

TEST_F(UndoManagerTest, ExplicitGroupsWithoutEventGrouping)
{
    undo.setGroupsByEvent(false);
    // The value still changes although nothing is registered, which is why undoing everything ends
    // at 1 and not at 0.
    field.set(1); // outside any group: ignored
    undo.beginUndoGrouping();
    field.set(2);
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    field.set(3);
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    undo.endUndoGrouping(); // empty: no step
    undo.endUndoGrouping(); // unbalanced: ignored

    undo.undo();
    EXPECT_EQ(field.value, 2);
    undo.undo();
    EXPECT_EQ(field.value, 1);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(UndoManagerTest, UndoInsideAnExplicitGroupIsRefused)
{
    field.set(1);
    endTurn();
    undo.beginUndoGrouping();
    // The explicit group is still open, so the call must do nothing. Closed empty, the group
    // leaves no step, and the later undo reaches set(1).
    undo.undo();
    EXPECT_EQ(field.value, 1);
    undo.endUndoGrouping();
    endTurn();
    undo.undo();
    EXPECT_EQ(field.value, 0);
}

TEST_F(UndoManagerTest, LevelLimitDropsTheOldestSteps)
{
    // With five steps and a limit of 3, the inverses of 1 and 2 are dropped. The remaining undos
    // give 4, 3 and 2, where the value stays.
    undo.setLevelsOfUndo(3);
    for (int v = 1; v <= 5; ++v) {
        field.set(v);
        endTurn();
    }
    int steps = 0;
    while (undo.canUndo()) {
        undo.undo();
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(field.value, 2);

    // Lowering the limit trims at once; 0 keeps everything.
    while (undo.canRedo())
        undo.redo();
    undo.setLevelsOfUndo(1);
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    undo.setLevelsOfUndo(0);
    for (int v = 0; v < 20; ++v) {
        field.set(v);
        endTurn();
    }
    steps = 0;
    while (undo.canUndo()) {
        undo.undo();
        ++steps;
    }
    EXPECT_EQ(steps, 20);
}

TEST_F(UndoManagerTest, UndoRegistersRedoAndNewWorkClearsRedo)
{
    field.set(1);
    endTurn();
    undo.undo();
    EXPECT_TRUE(undo.canRedo());
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_TRUE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    // A registration outside undo and redo drops the redo steps at once; the check below does not
    // wait for the turn to end.
    field.set(7);
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(UndoManagerTest, StateFlagsDuringUndoAndRedo)
{
    std::vector<std::pair<bool, bool>> seen;
    // The outer closure runs during undo and the one it registers becomes the redo, so each
    // records the flags of its own direction.
    undo.registerUndo(&field, [&] {
        seen.push_back({undo.isUndoing(), undo.isRedoing()});
        undo.registerUndo(&field, [&] { seen.push_back({undo.isUndoing(), undo.isRedoing()}); });
    });
    endTurn();
    undo.undo();
    undo.redo();
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
    EXPECT_FALSE(undo.isUndoing());
}

TEST_F(UndoManagerTest, DisablingNests)
{
    // Disabling is counted, so two calls need two enables. The field changes to 1 and then 2
    // without a trace, and the only step, from set(3), undoes to 2.
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    field.set(1);
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    field.set(2);
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    undo.enableUndoRegistration(); // unbalanced: ignored
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    field.set(3);
    endTurn();
    undo.undo();
    EXPECT_EQ(field.value, 2);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(UndoManagerTest, RemoveActionsByTarget)
{
    Field other{undo};
    field.set(1);
    other.set(1);
    endTurn();
    other.set(2);
    endTurn();
    // The first turn's step loses only the part that belongs to the other field. The second turn's
    // step has nothing left and disappears, so the other field stays at 2.
    undo.removeAllActionsWithTarget(&other);
    undo.undo(); // the step with only `other` is gone; this undoes the first turn
    EXPECT_EQ(field.value, 0);
    EXPECT_EQ(other.value, 2);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(UndoManagerTest, DestroyedQObjectTargetNeverRuns)
{
    int runs = 0;
    auto target = std::make_unique<QObject>();
    undo.registerUndo(target.get(), [&] { ++runs; });
    endTurn();
    undo.registerUndo(target.get(), [&] { ++runs; });
    field.set(1);
    endTurn();
    // One step holds only the target's action, the other holds it beside the field's. Destroying
    // the target must drop the first step and leave the field's part of the second usable.
    target.reset();
    undo.undo();
    EXPECT_EQ(field.value, 0);
    EXPECT_FALSE(undo.canUndo()); // the target's own step went with it
    EXPECT_EQ(runs, 0);
}

TEST_F(UndoManagerTest, RemoveAllActionsClearsAndReenables)
{
    field.set(1);
    endTurn();
    undo.undo();
    undo.disableUndoRegistration();
    field.set(2);
    // At this point there is a redo step and registration is off; the call must clear the stacks
    // and also lift the disabling.
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
}

TEST_F(UndoManagerTest, ActionThatClearsTheStacksCanStillRegister)
{
    // The action clears the stacks while undo is running it, so the inverse that set(9) registers
    // has no group to join. The value changes all the same, and the next turn records as usual.
    undo.registerUndo(&field, [this] {
        undo.removeAllActions();
        field.set(9); // nowhere to go: ignored, never a crash
    });
    endTurn();
    undo.undo();
    EXPECT_EQ(field.value, 9);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    field.set(10);
    endTurn();
    EXPECT_TRUE(undo.canUndo());
}

TEST_F(UndoManagerTest, PostsChangeNotifications)
{
    std::vector<std::string> names;
    QObject observer;
    center.addObserver(&observer, "", Value::fromQObject(&undo),
                       [&](const Notification& n) { names.push_back(n.name); });
    field.set(1);
    endTurn();
    undo.undo();
    undo.redo();
    // The group opens at the first registration and closes at the end of the turn. Undo and redo
    // then post only their own pairs, although inverse actions are collected while they run.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "UndoManagerDidOpenUndoGroupNotification", "UndoManagerWillCloseUndoGroupNotification",
                         "UndoManagerDidCloseUndoGroupNotification", "UndoManagerWillUndoChangeNotification",
                         "UndoManagerDidUndoChangeNotification", "UndoManagerWillRedoChangeNotification",
                         "UndoManagerDidRedoChangeNotification"}));
}

TEST_F(UndoManagerTest, TurnGroupClosesFromTheRealEventLoop)
{
    Dispatch::mainQueue().async([this] {
        field.set(1);
        field.set(2);
    });
    Dispatch::mainQueue().async([this] { field.set(3); });
    QEventLoop loop;
    // Ends the loop after 20 ms; without it exec would not return.
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.undo();
    EXPECT_EQ(field.value, 0); // both tasks ran in one turn of the loop
}

} // namespace
