#include "macos/live/ui/ZQResolutionView.h"

#include <QSignalBlocker>

ZQResolutionView::ZQResolutionView(QWidget* parent) : QWidget(parent) {
    box_ = new QComboBox(this);
    box_->setFocusPolicy(Qt::NoFocus);
    connect(box_, &QComboBox::activated, this,
            [this](int index) { choose(box_->itemText(index).toStdString()); });
}

void ZQResolutionView::initWithPlayRateMode() {
    const QSignalBlocker quiet(box_);
    box_->clear();
    for (const char* rate : {"x1", "x2", "x4"}) {
        box_->addItem(rate);
    }
    box_->setCurrentIndex(0);
}

void ZQResolutionView::loadResolution(const std::string& text) {
    const int index = box_->findText(QString::fromStdString(text));
    if (index >= 0) {
        const QSignalBlocker quiet(box_);
        box_->setCurrentIndex(index);
    }
}

std::vector<std::string> ZQResolutionView::entries() const {
    std::vector<std::string> out;
    for (int i = 0; i < box_->count(); ++i) {
        out.push_back(box_->itemText(i).toStdString());
    }
    return out;
}

std::string ZQResolutionView::shown() const {
    return box_->currentText().toStdString();
}

void ZQResolutionView::choose(const std::string& text) {
    if (box_->findText(QString::fromStdString(text)) < 0) {
        return;
    }
    if (didSel_) {
        didSel_(text);
    }
}

void ZQResolutionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    box_->setGeometry(rect());
}
