#include "desktop/ui/LazyRows.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace nimbrel {

LazyRows::LazyRows(QScrollArea* scroll, QBoxLayout* layout, Qt::Orientation orientation)
    : QObject(scroll), scroll_(scroll), layout_(layout), orientation_(orientation) {
    QScrollBar* scrollBar = bar();
    connect(scrollBar, &QScrollBar::valueChanged, this, [this] { fillIfNeeded(); });
    connect(scrollBar, &QScrollBar::rangeChanged, this, [this] { fillIfNeeded(); });
}

QScrollBar* LazyRows::bar() const {
    return orientation_ == Qt::Vertical ? scroll_->verticalScrollBar()
                                        : scroll_->horizontalScrollBar();
}

void LazyRows::reset(int count, Factory factory) {
    for (QWidget* row : rows_) {
        delete row;
    }
    rows_.clear();
    count_ = std::max(0, count);
    factory_ = std::move(factory);
    makeBatch(std::min(count_, kBatch));
    fillIfNeeded();
}

void LazyRows::makeThrough(int index) {
    makeBatch(std::min(count_, index + 1));
}

void LazyRows::makeBatch(int upTo) {
    while (static_cast<int>(rows_.size()) < upTo) {
        const int index = static_cast<int>(rows_.size());
        QWidget* row = factory_ ? factory_(index) : nullptr;
        if (row == nullptr) {
            row = new QWidget;
        }
        layout_->insertWidget(index, row);
        rows_.push_back(row);
    }
}

// Looked at one turn of the event loop later, when the layout has placed the rows made so far:
// another batch when the end of them is within a page of the view.
void LazyRows::fillIfNeeded() {
    if (fillQueued_ || static_cast<int>(rows_.size()) >= count_) {
        return;
    }
    fillQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        fillQueued_ = false;
        QScrollBar* scrollBar = bar();
        if (static_cast<int>(rows_.size()) < count_ &&
            scrollBar->maximum() - scrollBar->value() <= scrollBar->pageStep()) {
            makeBatch(std::min(count_, static_cast<int>(rows_.size()) + kBatch));
        }
    });
}

}  // namespace nimbrel
