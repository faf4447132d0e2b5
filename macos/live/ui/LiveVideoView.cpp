#include "macos/live/ui/LiveVideoView.h"

LiveVideoView::LiveVideoView(QWidget* parent) : PlayESView(parent) {
    keepAspect_ = true;
    videoRange_ = true;
}

void LiveVideoView::paintGL() {
    PlayESView::paintGL();
    if (painted_)
        painted_();
}
