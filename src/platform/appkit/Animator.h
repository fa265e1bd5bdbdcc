#pragma once

#include "platform/graphics/Rect.h"

#include <functional>

class QObject;
class QVariantAnimation;
class View;
class Window;

// Animated changes of a view's or a window's frame and alpha (their animator proxy). Changes run over
// the current duration, 0.25 s unless a group sets another; with the instant switch on (tests)
// or a zero duration they apply at once.
class Animator
{
public:
    static constexpr double kDefaultDuration = 0.25;

    explicit Animator(View* view);
    explicit Animator(Window* window);
    ~Animator();

    void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin);
    void setFrameSize(Size size);
    void setAlphaValue(double alpha);
    bool isAnimating() const;

    // Every change made by `changes` runs over `duration`; `completion` is called once all of
    // them have ended (at once when they are instant).
    static void runAnimationGroup(double duration, const std::function<void()>& changes,
                                  std::function<void()> completion = {});
    static double currentDuration();
    static void setInstant(bool instant);
    static bool isInstant();

private:
    Rect currentFrame() const;
    void animate(QVariantAnimation*& slot, const std::function<void(double)>& step);

    QObject* owner_;
    View* view_ = nullptr;
    Window* window_ = nullptr;
    QVariantAnimation* frameAnimation_ = nullptr;
    QVariantAnimation* alphaAnimation_ = nullptr;
};
