/*
 * Turns elapsed time into a frame number and paints that frame from a one-image cache. The load
 * functions all end in loadJson, which resets playback before it parses. While the timer runs,
 * tick derives frame_ from startFrame_ and elapsed_ and requests a repaint; paintEvent calls
 * renderFrame when the frame or pixel size differs from the cached one. startFrame_ and elapsed_
 * form one time base, so code that moves the frame or changes the speed during playback must
 * restart both.
 */
#include "platform/ui/AnimationView.h"

#include <rlottie.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/ui/Resources.h"

namespace platform::ui {

AnimationView::AnimationView(QWidget* parent) : QWidget(parent) {
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, [this] { tick(); });
}

// Defined here because the unique_ptr needs the complete rlottie::Animation type, which the header
// only forward-declares.
AnimationView::~AnimationView() = default;

bool AnimationView::loadJson(const std::string& json, const std::string& resourceDir) {
    ticker_.stop();
    animation_.reset();
    frame_ = startFrame_ = 0;
    cached_ = QImage();
    // Without this, frame 0 of a new animation at an unchanged pixel size would match the cache
    // and show the old picture.
    cachedFrame_ = static_cast<size_t>(-1);
    // No model cache: the key would have to be unique per text, and views are few.
    auto loaded = rlottie::Animation::loadFromData(json, std::string(), resourceDir, false);
    // At least one frame is required: other methods compute frameCount() - 1, and tick takes a
    // remainder by the count.
    if (loaded && loaded->totalFrame() > 0) {
        size_t w = 0, h = 0;
        loaded->size(w, h);
        if (w > 0 && h > 0) {
            animation_ = std::move(loaded);
        }
    }
    updateGeometry();
    update();
    return animation_ != nullptr;
}

bool AnimationView::loadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // Called for its resets, so a failed load also stops and removes the previous animation.
        loadJson(std::string());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return loadJson(text.str(), file.parent_path().string());
}

bool AnimationView::loadNamed(std::string_view name) {
    const auto path = Resources::find(name, {"animations", ""}, {".json", ""});
    if (!path) {
        loadJson(std::string());
        return false;
    }
    return loadFile(*path);
}

size_t AnimationView::frameCount() const {
    return animation_ ? animation_->totalFrame() : 0;
}

double AnimationView::frameRate() const {
    return animation_ ? animation_->frameRate() : 0.0;
}

QSize AnimationView::animationSize() const {
    if (!animation_) {
        return {};
    }
    size_t w = 0, h = 0;
    animation_->size(w, h);
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

QSize AnimationView::sizeHint() const {
    const QSize size = animationSize();
    return size.isEmpty() ? QSize(40, 40) : size;
}

void AnimationView::setSpeed(double speed) {
    if (!(speed > 0.0) || !std::isfinite(speed)) {
        return;
    }
    speed_ = speed;
    if (isPlaying()) {
        // tick multiplies the whole elapsed time by the current speed. Two seconds into a 30 fps
        // animation, doubling the speed without a new time base would jump from frame 60 to 120.
        restartClock();
        ticker_.start(tickInterval());
    }
}

void AnimationView::setContentMode(ContentMode mode) {
    mode_ = mode;
    // The mode also decides whether rendering keeps the aspect ratio, which the cache check on
    // frame and size cannot detect.
    cachedFrame_ = static_cast<size_t>(-1);
    update();
}

void AnimationView::setCurrentFrame(size_t frame) {
    if (!animation_) {
        return;
    }
    frame_ = std::min(frame, frameCount() - 1);
    if (isPlaying()) {
        restartClock();
    }
    update();
}

void AnimationView::play() {
    if (!animation_ || isPlaying()) {
        return;
    }
    if (!loop_ && frame_ + 1 >= frameCount()) {
        frame_ = 0;  // a finished one-shot animation plays again from the start
    }
    restartClock();
    ticker_.start(tickInterval());
}

double AnimationView::effectiveRate() const {
    const double rate = frameRate();
    return rate > 0 && std::isfinite(rate) ? rate : 30.0;
}

int AnimationView::tickInterval() const {
    // 30 fps at speed 1 gives 33 ms. At 60 fps and speed 20 the quotient truncates to 0, which the
    // clamp raises to 1.
    return std::clamp(static_cast<int>(1000.0 / (effectiveRate() * speed_)), 1, 1000);
}

void AnimationView::pause() {
    ticker_.stop();
}

void AnimationView::stop() {
    ticker_.stop();
    frame_ = 0;
    update();
}

void AnimationView::restartClock() {
    startFrame_ = frame_;
    elapsed_.start();
}

void AnimationView::tick() {
    if (!animation_) {
        ticker_.stop();
        return;
    }
    // Position comes from the clock, not from counting ticks, so late ticks skip frames instead of
    // slowing playback.
    const auto advanced = static_cast<size_t>(static_cast<double>(elapsed_.nsecsElapsed()) * 1e-9 *
                                              effectiveRate() * speed_);
    const size_t count = frameCount();
    const size_t position = startFrame_ + advanced;
    if (position < count) {
        frame_ = position;
    } else if (loop_) {
        // With 60 frames, start 50 and 15 advanced, position 65 wraps to frame 5.
        frame_ = position % count;
    } else {
        frame_ = count - 1;
        // Stopped before the signal, so a directly connected slot may call play(), which then
        // rewinds from the last frame.
        ticker_.stop();
        update();
        emit finished();
        return;
    }
    update();
}

QImage AnimationView::renderFrame(size_t frame, QSize size, bool keepAspectRatio) const {
    if (!animation_ || size.isEmpty()) {
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};  // too large to allocate
    }
    image.fill(Qt::transparent);
    rlottie::Surface surface(
        reinterpret_cast<uint32_t*>(image.bits()), static_cast<size_t>(image.width()),
        static_cast<size_t>(image.height()), static_cast<size_t>(image.bytesPerLine()));
    animation_->renderSync(std::min(frame, frameCount() - 1), surface, keepAspectRatio);
    return image;
}

void AnimationView::paintEvent(QPaintEvent*) {
    if (!animation_) {
        return;
    }
    const QSize natural = animationSize();
    QSizeF target = natural.toSizeF();
    switch (mode_) {
        case ContentMode::AspectFit:
            target.scale(size().toSizeF(), Qt::KeepAspectRatio);
            break;
        case ContentMode::AspectFill:
            target.scale(size().toSizeF(), Qt::KeepAspectRatioByExpanding);
            break;
        case ContentMode::ScaleToFill:
            target = size().toSizeF();
            break;
    }
    // Centres the target. A 100x50 animation in a 200x200 view becomes 200x100 at (0, 50) when
    // fitted, and 400x200 at (-100, 0) when filling, with the overhang clipped.
    const QRectF rect(QPointF((width() - target.width()) / 2.0, (height() - target.height()) / 2.0),
                      target);
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(target.width() * ratio)),
                       static_cast<int>(std::ceil(target.height() * ratio)));
    if (pixels.isEmpty()) {
        return;
    }
    // Both sizes are in device pixels, so moving to a screen with another pixel ratio renders
    // again.
    if (cachedFrame_ != frame_ || cached_.size() != pixels) {
        cached_ = renderFrame(frame_, pixels, mode_ != ContentMode::ScaleToFill);
        cached_.setDevicePixelRatio(ratio);
        cachedFrame_ = frame_;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, cached_);
}

}  // namespace platform::ui
