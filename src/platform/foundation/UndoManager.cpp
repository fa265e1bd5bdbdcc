/*
 * Keeps undo and redo as two stacks of groups, where a group is a list of actions run as one step.
 * Registrations go into the innermost open group; closing a nested group merges it into its
 * parent, and closing the outermost one pushes it on the undo stack. With grouping by event, a
 * group opens at the first registration of a turn and closes at the turn's end. Running a step
 * collects the actions registered meanwhile as its inverse, which goes on the opposite stack.
 */
#include "platform/foundation/UndoManager.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QtDebug>
#include <algorithm>

UndoManager::UndoManager(QObject* parent) : UndoManager(NotificationCenter::defaultCenter(), parent) {}

UndoManager::UndoManager(NotificationCenter& center, QObject* parent) : QObject(parent), center_(center) {}

UndoManager::~UndoManager()
{
    // The lambdas use members of this object, so they are cut off before those members are
    // destroyed; QObject's own cleanup would come only afterwards.
    for (auto& [target, connection] : watchedTargets_)
        disconnect(connection);
}

void UndoManager::post(std::string_view name)
{
    center_.post(name, Value::fromQObject(this));
}

void UndoManager::registerUndo(QObject* target, Action action)
{
    // One connection per target is enough, however many actions it has. When the target dies its
    // entries are removed, and the map entry goes too, so a new object at the same address is
    // watched afresh.
    if (target && !watchedTargets_.count(target)) {
        watchedTargets_[target] = connect(target, &QObject::destroyed, this, [this, target] {
            watchedTargets_.erase(target);
            removeAllActionsWithTarget(target);
        });
    }
    add(Entry{target, target, target != nullptr, std::move(action)});
}

void UndoManager::registerUndo(const void* target, Action action)
{
    // A plain pointer cannot report its destruction: the owner must call
    // removeAllActionsWithTarget before the target goes away.
    add(Entry{target, nullptr, false, std::move(action)});
}

void UndoManager::registerViewUndo(QObject* target, Action action)
{
    addViewStep([&] { registerUndo(target, std::move(action)); });
}

void UndoManager::registerViewUndo(const void* target, Action action)
{
    addViewStep([&] { registerUndo(target, std::move(action)); });
}

void UndoManager::addViewStep(const std::function<void()>& registration)
{
    // A registration may be dropped, for example while registration is disabled. Comparing sizes
    // shows whether an entry was added: going from 2 to 3 marks the third, while an unchanged 2
    // must not mark an older document change.
    const std::size_t before = openGroups_.empty() ? 0 : openGroups_.back().entries.size();
    registration();
    if (!openGroups_.empty() && openGroups_.back().entries.size() > before)
        openGroups_.back().entries.back().changesDocument = false;
}

bool UndoManager::Group::changesDocument() const
{
    return std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.changesDocument; });
}

void UndoManager::add(Entry entry)
{
    if (!entry.action || disableCount_ > 0)
        return;
    if (openGroups_.empty())
        openGroup();
    if (openGroups_.empty()) {
        // No event grouping, or the stacks were cleared from inside an undo or redo.
        qWarning("UndoManager: registration outside an undo group ignored");
        return;
    }
    // A fresh change makes the redo steps obsolete. Actions registered during an undo or redo are
    // inverses and must leave that stack alone.
    if (!undoing_ && !redoing_)
        redoStack_.clear();
    openGroups_.back().entries.push_back(std::move(entry));
}

void UndoManager::openGroup()
{
    if (openGroups_.empty() && groupsByEvent_ && !undoing_ && !redoing_) {
        // The turn's own group, closed when the event loop finishes the turn.
        openGroups_.emplace_back();
        automaticGroupOpen_ = true;
        // The manager may be destroyed before the turn ends; the guarded pointer then makes the
        // callback do nothing.
        QPointer<UndoManager> self(this);
        Dispatch::atEndOfTurn([self] {
            if (self)
                self->closeAutomaticGroup();
        });
        post(DidOpenUndoGroupNotification);
    }
}

void UndoManager::closeAutomaticGroup()
{
    // The flag is already false when undo() closed the group earlier in the turn or
    // removeAllActions() dropped it.
    if (!automaticGroupOpen_)
        return;
    if (groupingLevel() == 1) {
        endUndoGrouping();
        return;
    }
    // An explicit group was left open this turn: try again at the end of the next one.
    QPointer<UndoManager> self(this);
    Dispatch::atEndOfTurn([self] {
        if (self)
            self->closeAutomaticGroup();
    });
}

void UndoManager::beginUndoGrouping()
{
    // When grouping by event, the first explicit group is nested inside the turn's group, so two
    // groups are then open. Without it, the explicit group is itself the outermost.
    const bool nested = !openGroups_.empty();
    openGroup(); // the turn's group first, when grouping by event
    if (nested || !openGroups_.empty())
        post(CheckpointNotification);
    openGroups_.emplace_back();
    post(DidOpenUndoGroupNotification);
}

void UndoManager::endUndoGrouping()
{
    if (openGroups_.empty()) {
        qWarning("UndoManager: endUndoGrouping without a matching beginUndoGrouping");
        return;
    }
    post(WillCloseUndoGroupNotification);
    Group closed = std::move(openGroups_.back());
    openGroups_.pop_back();
    if (!openGroups_.empty()) {
        // A nested group's actions become part of the enclosing group, in order.
        Group& parent = openGroups_.back();
        // A parent holding A, B that takes in C, D becomes A, B, C, D, which run() undoes as D, C,
        // B, A. The parent keeps a name it already has.
        std::move(closed.entries.begin(), closed.entries.end(), std::back_inserter(parent.entries));
        if (parent.name.isEmpty())
            parent.name = closed.name;
        post(CheckpointNotification);
    } else {
        automaticGroupOpen_ = false;
        // Empty groups are not undo steps.
        if (!closed.entries.empty()) {
            // Counted only when a new step is closed here. run() pushes inverses directly, so undo
            // and redo do not raise these counters, and trimming does not lower them.
            ++registeredStepCount_;
            if (closed.changesDocument())
                ++registeredDocumentStepCount_;
            undoStack_.push_back(std::move(closed));
            trim(undoStack_);
        }
    }
    post(DidCloseUndoGroupNotification);
}

// Read only when a group is about to be opened; a turn's group that is already open still closes
// at the end of its turn.
void UndoManager::setGroupsByEvent(bool groupsByEvent)
{
    groupsByEvent_ = groupsByEvent;
}

void UndoManager::trim(std::deque<Group>& stack) const
{
    // Zero means no limit. With a limit of 3 and five groups, the two oldest are dropped from the
    // front.
    while (levelsOfUndo_ > 0 && int(stack.size()) > levelsOfUndo_)
        stack.pop_front();
}

void UndoManager::setLevelsOfUndo(int levels)
{
    levelsOfUndo_ = std::max(0, levels);
    trim(undoStack_);
    trim(redoStack_);
}

void UndoManager::setActionName(const QString& name)
{
    // The outermost group gets the name because it is the one that becomes the step. During an
    // undo or redo that is the group collecting the inverse.
    if (!openGroups_.empty())
        openGroups_.front().name = name;
    else if (!undoStack_.empty())
        undoStack_.back().name = name;
}

QString UndoManager::undoActionName() const
{
    // Uses the same test as canUndo(), so the name belongs to the step that undo() would take
    // next.
    if (automaticGroupOpen_ && groupingLevel() == 1 && !openGroups_.front().entries.empty())
        return openGroups_.front().name;
    return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString UndoManager::redoActionName() const
{
    return redoStack_.empty() ? QString() : redoStack_.back().name;
}

bool UndoManager::canUndo() const
{
    // The turn's open group counts: undo() closes it first.
    return !undoStack_.empty() || (automaticGroupOpen_ && groupingLevel() == 1 && !openGroups_.front().entries.empty());
}

void UndoManager::run(Group group, bool undoing)
{
    (undoing ? undoing_ : redoing_) = true;
    // Inverse actions registered by the group's actions are collected here.
    openGroups_.push_back(Group{{}, group.name});
    // The last action goes first, so each finds the state that the later ones have already
    // restored.
    for (auto it = group.entries.rbegin(); it != group.entries.rend(); ++it) {
        // The running group is no longer on a stack, so removeAllActionsWithTarget cannot reach
        // it. This check skips a target destroyed by an earlier action of the same step.
        if (it->guarded && !it->guard)
            continue;
        it->action();
    }
    Group inverse;
    // An action may have called removeAllActions(), which also drops the collecting group; there
    // is then no inverse to keep.
    if (!openGroups_.empty()) {
        inverse = std::move(openGroups_.back());
        openGroups_.pop_back();
    }
    (undoing ? undoing_ : redoing_) = false;
    if (!inverse.entries.empty()) {
        std::deque<Group>& stack = undoing ? redoStack_ : undoStack_;
        stack.push_back(std::move(inverse));
        trim(stack);
    }
}

void UndoManager::undo()
{
    step(true);
}

void UndoManager::redo()
{
    step(false);
}

void UndoManager::step(bool undoing)
{
    // An action that calls undo() or redo() while a step is running is ignored.
    if (undoing_ || redoing_)
        return;
    // Changes made earlier in this turn become a step of their own first, so they are what undo()
    // reverts. For redo(), any registration among them has already emptied the redo stack.
    if (automaticGroupOpen_ && groupingLevel() == 1)
        endUndoGrouping();
    if (groupingLevel() > 0) {
        qWarning("UndoManager: %s refused inside an open undo group", undoing ? "undo" : "redo");
        return;
    }
    std::deque<Group>& stack = undoing ? undoStack_ : redoStack_;
    if (stack.empty())
        return;
    post(undoing ? WillUndoChangeNotification : WillRedoChangeNotification);
    Group group = std::move(stack.back());
    stack.pop_back();
    // Must be read before the group is moved into run().
    lastStepChangedDocument_ = group.changesDocument();
    run(std::move(group), undoing);
    post(undoing ? DidUndoChangeNotification : DidRedoChangeNotification);
}

// Calls nest: after two disables, registration resumes only at the second enable.
void UndoManager::disableUndoRegistration()
{
    ++disableCount_;
}

void UndoManager::enableUndoRegistration()
{
    if (disableCount_ == 0) {
        qWarning("UndoManager: enableUndoRegistration without a matching disableUndoRegistration");
        return;
    }
    --disableCount_;
}

void UndoManager::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
    // Dropping the open groups also leaves a running undo or redo without a place for inverses, so
    // later registrations in that step are ignored with a warning.
    openGroups_.clear();
    automaticGroupOpen_ = false;
    disableCount_ = 0;
}

void UndoManager::removeAllActionsWithTarget(const void* target)
{
    auto strip = [target](Group& group) {
        auto& entries = group.entries;
        entries.erase(std::remove_if(entries.begin(), entries.end(), [target](const Entry& e) { return e.target == target; }),
                      entries.end());
    };
    for (std::deque<Group>* stack : {&undoStack_, &redoStack_}) {
        for (Group& group : *stack)
            strip(group);
        // A group left without entries would still count as a step in canUndo() and do nothing
        // when undone.
        stack->erase(std::remove_if(stack->begin(), stack->end(), [](const Group& g) { return g.entries.empty(); }),
                     stack->end());
    }
    // Open groups stay even when emptied, because their matching end calls are still to come;
    // endUndoGrouping() discards an empty one.
    for (Group& group : openGroups_)
        strip(group);
}
