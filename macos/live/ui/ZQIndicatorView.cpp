#include "macos/live/ui/ZQIndicatorView.h"

#include <QFont>
#include <QResizeEvent>

#include "macos/kit/KVRBAnswerButton.h"
#include "platform/ui/AnimationView.h"
#include "platform/ui/ImageAssets.h"

ZQIndicatorView::ZQIndicatorView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x33, 0x33, 0x33));
    setPalette(p);
    hide();
}

void ZQIndicatorView::showStatus(std::int32_t status, const std::string& msg) {
    if (status == 1 || status == 2) {
        removeAll();
        AnimationView()->play();
    } else if (status == 4) {
        removeAll();
        retryBtn()->show();
    } else {
        return;
    }
    statusLabel()->setText(QString::fromStdString(msg));
    layoutElements();
    show();
    raise();
}

void ZQIndicatorView::hideLoadingView() {
    removeAll();
}

void ZQIndicatorView::removeAll() {
    delete retryBtn_;
    retryBtn_ = nullptr;
    delete statusLabel_;
    statusLabel_ = nullptr;
    delete animationView_;
    animationView_ = nullptr;
    hide();
}

void ZQIndicatorView::retryBtnPressed() {
    if (BtnPressed_) {
        // The callback may replace itself.
        auto callback = BtnPressed_;
        callback();
    }
}

KVRBAnswerButton* ZQIndicatorView::retryBtn() {
    if (!retryBtn_) {
        retryBtn_ = new KVRBAnswerButton(QString(), this);
        retryBtn_->setIcon(platform::ui::ImageAssets::icon("icon_refresh_"));
        retryBtn_->setIconSize(QSize(30, 30));
        retryBtn_->setStyleSheet("background: white; border-radius: 25px;");
        retryBtn_->setAction([this] { retryBtnPressed(); });
        retryBtn_->show();
        layoutElements();
    }
    return retryBtn_;
}

QLabel* ZQIndicatorView::statusLabel() {
    if (!statusLabel_) {
        statusLabel_ = new QLabel(this);
        statusLabel_->setAlignment(Qt::AlignCenter);
        QFont font = statusLabel_->font();
        font.setPixelSize(18);
        statusLabel_->setFont(font);
        statusLabel_->setStyleSheet("color: white; background: transparent;");
        statusLabel_->show();
        layoutElements();
    }
    return statusLabel_;
}

platform::ui::AnimationView* ZQIndicatorView::AnimationView() {
    if (!animationView_) {
        animationView_ = new platform::ui::AnimationView(this);
        animationView_->loadNamed("OVN_quor_loading");
        animationView_->setContentMode(platform::ui::AnimationView::ContentMode::AspectFill);
        animationView_->setLoop(true);
        animationView_->setSpeed(1.0);
        animationView_->show();
        layoutElements();
    }
    return animationView_;
}

void ZQIndicatorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutElements();
}

void ZQIndicatorView::layoutElements() {
    const int w = width();
    if (retryBtn_) {
        retryBtn_->setGeometry((w - 50) / 2, 10, 50, 50);
    }
    if (animationView_) {
        animationView_->setGeometry((w - 70) / 2, 0, 70, 70);
    }
    if (statusLabel_) {
        statusLabel_->setGeometry(0, height() - 25, w, 25);
    }
}
