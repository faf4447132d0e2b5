#include "desktop/ui/LazyRows.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace nimbrel {

LazyRows::LazyRows(QScrollArea* scroll, QBoxLayout* layout, Qt::Orientation orientation)
    : QObject(scroll), scroll_(scroll), layout_(layout), orientation_(orientation) {
    // The rows' places follow from one fixed spacing, whatever the style would pick per pair.
    layout_->setSpacing(std::max(0, layout_->spacing()));
    before_ = new QSpacerItem(0, 0);
    after_ = new QSpacerItem(0, 0);
    layout_->insertItem(0, before_);
    layout_->insertItem(1, after_);
    QScrollBar* scrollBar = bar();
    connect(scrollBar, &QScrollBar::valueChanged, this, [this] { schedule(); });
    connect(scrollBar, &QScrollBar::rangeChanged, this, [this] { schedule(); });
}

QScrollBar* LazyRows::bar() const {
    return orientation_ == Qt::Vertical ? scroll_->verticalScrollBar()
                                        : scroll_->horizontalScrollBar();
}

void LazyRows::reset(int count, Factory factory) {
    dropRows(first_, first_ + static_cast<int>(rows_.size()));
    first_ = 0;
    count_ = std::max(0, count);
    factory_ = std::move(factory);
    // A list replaced while scrolled far down (a refresh) makes its rows where the view is, by
    // the extent of the rows before; the first list makes its first batch.
    const Window window = step_ > 0 ? windowAt(step_) : Window{0, std::min(count_, kBatch), 0, 0};
    makeRange(window.makeLow, window.makeHigh);
    step_ = 0;
    measure();
    placeSpacers();
    schedule();
}

void LazyRows::relayout() {
    step_ = 0;
    measure();
    placeSpacers();
    schedule();
}

QWidget* LazyRows::rowAt(int index) const {
    if (index < first_ || index >= first_ + static_cast<int>(rows_.size())) {
        return nullptr;
    }
    return rows_[static_cast<size_t>(index - first_)];
}

void LazyRows::forEachMade(const std::function<void(int index, QWidget* row)>& visit) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        visit(first_ + static_cast<int>(i), rows_[i]);
    }
}

// Makes the rows [from, to), which lie just before or just after the rows made (or are the
// first ones when none is made).
void LazyRows::makeRange(int from, int to) {
    if (rows_.empty()) {
        first_ = from;
    }
    auto make = [this](int index) {
        QWidget* row = factory_ ? factory_(index) : nullptr;
        return row != nullptr ? row : new QWidget;
    };
    if (to <= first_) {
        for (int index = to - 1; index >= from; --index) {
            QWidget* row = make(index);
            layout_->insertWidget(1, row);
            rows_.push_front(row);
            first_ = index;
        }
        return;
    }
    for (int index = std::max(from, first_ + static_cast<int>(rows_.size())); index < to; ++index) {
        QWidget* row = make(index);
        layout_->insertWidget(1 + static_cast<int>(rows_.size()), row);
        rows_.push_back(row);
    }
}

// Deletes the rows [from, to) at the front or the back of the rows made.
void LazyRows::dropRows(int from, int to) {
    const int last = first_ + static_cast<int>(rows_.size());
    from = std::max(from, first_);
    to = std::min(to, last);
    if (from >= to) {
        return;
    }
    if (from == first_) {
        for (int i = from; i < to; ++i) {
            delete rows_.front();
            rows_.pop_front();
        }
        first_ = rows_.empty() ? 0 : to;
    } else {
        for (int i = from; i < to; ++i) {
            delete rows_.back();
            rows_.pop_back();
        }
    }
}

// One row's extent with the spacing after it, from the first row made.
int LazyRows::measure() {
    if (step_ > 0 || rows_.empty()) {
        return step_;
    }
    const QSize hint = layout_->itemAt(1)->sizeHint();
    const int extent = orientation_ == Qt::Vertical ? hint.height() : hint.width();
    step_ = extent > 0 ? extent + layout_->spacing() : 0;
    return step_;
}

// The list keeps its whole length: the rows before and after those made take their room.
void LazyRows::placeSpacers() {
    const int made = static_cast<int>(rows_.size());
    const int before = first_ * step_;
    const int after = std::max(0, count_ - first_ - made) * step_;
    if (orientation_ == Qt::Vertical) {
        before_->changeSize(0, before, QSizePolicy::Minimum, QSizePolicy::Fixed);
        after_->changeSize(0, after, QSizePolicy::Minimum, QSizePolicy::Fixed);
    } else {
        before_->changeSize(before, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        after_->changeSize(after, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    layout_->invalidate();
}

// Looked at one turn of the event loop later, once a scroll or a resize has settled.
void LazyRows::schedule() {
    if (queued_) {
        return;
    }
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        follow();
    });
}

// The rows to make (within half a batch of the view) and to keep (within a batch of it), for
// rows of extent `step`.
LazyRows::Window LazyRows::windowAt(int step) const {
    if (count_ == 0 || step <= 0) {
        return {};
    }
    const bool vertical = orientation_ == Qt::Vertical;
    const QMargins margins = layout_->contentsMargins();
    const int offset = std::max(0, bar()->value() - (vertical ? margins.top() : margins.left()));
    const int extent = vertical ? scroll_->viewport()->height() : scroll_->viewport()->width();
    const int low = std::min(count_ - 1, offset / step);
    const int high = std::min(count_, (offset + extent) / step + 1);
    return {std::max(0, low - kBatch / 2), std::min(count_, high + kBatch / 2),
            std::max(0, low - kBatch), std::min(count_, high + kBatch)};
}

// Makes the rows near the view and deletes those far from it.
void LazyRows::follow() {
    if (count_ == 0 || measure() <= 0) {
        return;
    }
    const auto [makeLow, makeHigh, keepLow, keepHigh] = windowAt(step_);
    const int last = first_ + static_cast<int>(rows_.size());
    if (rows_.empty() || makeHigh <= first_ || makeLow >= last) {
        dropRows(first_, last);
        makeRange(makeLow, makeHigh);
    } else {
        dropRows(keepHigh, last);
        dropRows(first_, keepLow);
        if (makeLow < first_) {
            makeRange(makeLow, first_);
        }
        const int end = first_ + static_cast<int>(rows_.size());
        if (makeHigh > end) {
            makeRange(end, makeHigh);
        }
    }
    placeSpacers();
}

}  // namespace nimbrel
