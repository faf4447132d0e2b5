#include "macos/live/ui/LiveVideoView.h"

#include "macos/live/ui/NV12Surfaces.h"

LiveVideoView::LiveVideoView(QWidget* parent) : PlayESView(parent) {
    keepAspect_ = true;
    videoRange_ = true;
}

LiveVideoView::~LiveVideoView() {
    makeCurrent();
    drawer_.reset();
    doneCurrent();
}

void LiveVideoView::initializeGL() {
    drawer_ = std::make_unique<NV12QuadRenderer>(bt601VideoRangeMatrix());
    fallback_ = !drawer_->usable();
}

void LiveVideoView::paintGL() {
    const bool fresh = pending_ != nullptr;
    if (fresh)
        shown_ = std::move(pending_);
    if (shown_ && shown_->valid()) {
        if (fallback_) {
            paintFallback(*shown_);
        } else {
            const qreal ratio = devicePixelRatioF();
            drawer_->drawFitted(*shown_, static_cast<int>(width() * ratio),
                                static_cast<int>(height() * ratio));
        }
        if (fresh)
            ++picturesPainted_;
    }
    if (painted_)
        painted_();
}
