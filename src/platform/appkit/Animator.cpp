/*
 * Animates frame and alpha by running a 0-to-1 progress value through a step function that writes
 * the interpolated result to the view or window. Frame and alpha have separate slots, so they can
 * run side by side, while a new change in a slot replaces the one running there. Groups form a
 * stack whose top entry sets the duration. Animations started inside a group share its counter,
 * and the completion runs when that counter reaches zero.
 */
#include "platform/appkit/Animator.h"

#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"

#include <QVariantAnimation>

#include <memory>
#include <vector>

namespace {

bool instantAnimations = false;

// The counter and completion are shared pointers because the animations' handlers still need them
// after the group has left the stack.
struct Group
{
    double duration = Animator::kDefaultDuration;
    std::shared_ptr<std::function<void()>> completion;
    std::shared_ptr<int> pending;
};

std::vector<Group>& groups()
{
    static std::vector<Group> stack;
    return stack;
}

void finishOne(const std::shared_ptr<int>& pending, const std::shared_ptr<std::function<void()>>& completion)
{
    if (--*pending == 0 && completion && *completion)
        (*completion)();
}

} // namespace

Animator::Animator(View* view) : owner_(view), view_(view)
{
}

Animator::Animator(Window* window) : owner_(window), window_(window)
{
}

Animator::~Animator() = default;

double Animator::currentDuration()
{
    return groups().empty() ? kDefaultDuration : groups().back().duration;
}

void Animator::setInstant(bool instant)
{
    instantAnimations = instant;
}

bool Animator::isInstant()
{
    return instantAnimations;
}

void Animator::runAnimationGroup(double duration, const std::function<void()>& changes,
                                 std::function<void()> completion)
{
    // The count starts at 1 for the group body itself, so the completion cannot run while changes
    // are still being made. With two animations it goes 1, 2, 3, drops to 2 after the body, then
    // to 1 and 0 as they finish. With instant changes it falls from 1 to 0 right here.
    Group group{duration, std::make_shared<std::function<void()>>(std::move(completion)), std::make_shared<int>(1)};
    groups().push_back(group);
    changes();
    groups().pop_back();
    finishOne(group.pending, group.completion);
}

bool Animator::isAnimating() const
{
    return (frameAnimation_ && frameAnimation_->state() == QAbstractAnimation::Running)
        || (alphaAnimation_ && alphaAnimation_->state() == QAbstractAnimation::Running);
}

void Animator::animate(QVariantAnimation*& slot, const std::function<void(double)>& step)
{
    const double duration = currentDuration();
    if (slot) {
        slot->stop();
        slot->deleteLater();
        slot = nullptr;
    }
    // Goes straight to the final value without touching the group's counter, since there is
    // nothing to wait for.
    if (instantAnimations || duration <= 0.0) {
        step(1.0);
        return;
    }
    // Parented to the view or window, so it is deleted together with the object its step function
    // writes to.
    auto* animation = new QVariantAnimation(owner_);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Seconds become whole milliseconds: 0.25 gives 250.
    animation->setDuration(int(duration * 1000.0));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged,
                     [step](const QVariant& value) { step(value.toDouble()); });
    if (!groups().empty()) {
        Group group = groups().back();
        ++*group.pending;
        QObject::connect(animation, &QVariantAnimation::finished,
                         [group] { finishOne(group.pending, group.completion); });
    }
    slot = animation;
    // This points at a member of the Animator, so the Animator must stay in place while the
    // animation runs.
    QVariantAnimation** slotPointer = &slot;
    QObject::connect(animation, &QVariantAnimation::finished, [slotPointer, animation] {
        // The group's completion is connected earlier and so runs first; it may already have
        // started a new animation in this slot. The comparison keeps that newer one from being
        // cleared.
        if (*slotPointer == animation)
            *slotPointer = nullptr;
        animation->deleteLater();
    });
    animation->start();
}

Rect Animator::currentFrame() const
{
    return view_ ? view_->frame() : window_->frame();
}

void Animator::setFrame(const Rect& frame)
{
    // Read from the live object, so a change that interrupts another starts where the first had
    // got to and doesn't jump.
    const Rect from = currentFrame();
    View* view = view_;
    Window* window = window_;
    animate(frameAnimation_, [view, window, from, frame](double t) {
        // Linear mix: from 100 to 200, t = 0.5 gives 150. At the end the target itself is used,
        // which avoids rounding errors in the final frame.
        auto mix = [t](double a, double b) { return a + (b - a) * t; };
        const Rect now = t >= 1.0 ? frame
                                  : Rect(mix(from.origin.x, frame.origin.x), mix(from.origin.y, frame.origin.y),
                                         mix(from.size.width, frame.size.width), mix(from.size.height, frame.size.height));
        if (view)
            view->setFrame(now);
        else
            window->setFrame(now);
    });
}

void Animator::setFrameOrigin(Point origin)
{
    // The size is taken as it is now, even in the middle of an animation. Origin and size share
    // the frame slot, so changing both together calls for setFrame.
    setFrame(Rect(origin, currentFrame().size));
}

void Animator::setFrameSize(Size size)
{
    setFrame(Rect(currentFrame().origin, size));
}

void Animator::setAlphaValue(double alpha)
{
    const double from = view_ ? view_->alphaValue() : window_->alphaValue();
    View* view = view_;
    Window* window = window_;
    animate(alphaAnimation_, [view, window, from, alpha](double t) {
        const double now = from + (alpha - from) * t;
        if (view)
            view->setAlphaValue(now);
        else
            window->setAlphaValue(now);
    });
}
