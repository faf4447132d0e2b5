/*
 * Shows a data source's rows as stacked widgets and turns clicks into a selected row. reloadData()
 * takes views from a pool or has the source make them, layoutRows() stacks them, and only then is
 * each one configured. The event filter, installed on the rows and their child widgets, maps a
 * mouse release back to a row, and selectRowIndexes() reports it through selectionDidChange.
 */
#include "macos/home/HomeListView.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "macos/kit/SmallViews.h"
#include "platform/foundation/NotificationCenter.h"

HomeListView::HomeListView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    document_ = new QWidget();
    document_->setObjectName("homeListDocument");
    document_->setStyleSheet("#homeListDocument { background: rgb(240, 242, 242); }");
    setWidget(document_);
    // The document is sized by layoutRows(), so the scroll area must not stretch it to the
    // viewport.
    setWidgetResizable(false);
    viewport()->setStyleSheet("background: rgb(240, 242, 242);");
}

void HomeListView::reloadData() {
    for (size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->hide();
        // Views go back hidden and are taken from the end: with three rows of one identifier, the
        // new row 0 gets old row 2's view. configure must therefore set everything a row shows.
        pool_[rowIdentifiers_[i]].push_back(rows_[i]);
    }
    rows_.clear();
    rowIdentifiers_.clear();
    const int count = source_.numberOfRows ? source_.numberOfRows() : 0;
    for (int row = 0; row < count; ++row) {
        const std::string identifier = source_.identifierOfRow(row);
        QWidget* view = nullptr;
        auto& free = pool_[identifier];
        if (!free.empty()) {
            view = free.back();
            free.pop_back();
        } else {
            view = source_.makeView(identifier);
            view->setParent(document_);
            view->installEventFilter(this);
            for (QWidget* child : view->findChildren<QWidget*>()) {
                child->installEventFilter(this);
            }
        }
        rows_.push_back(view);
        rowIdentifiers_.push_back(identifier);
    }
    // Laid out before configure runs, so each view already has its geometry by then.
    layoutRows();
    for (int row = 0; row < count; ++row) {
        source_.configure(rows_[static_cast<size_t>(row)], row);
        rows_[static_cast<size_t>(row)]->show();
    }
    // Dropping a selection past the end is silent: selectionDidChange is not called here.
    if (selectedRow_ >= count) {
        selectedRow_ = -1;
    }
}

void HomeListView::reloadRow(int row) {
    if (row < 0 || row >= numberOfRows()) {
        return;
    }
    source_.configure(rows_[static_cast<size_t>(row)], row);
}

QWidget* HomeListView::viewAtRow(int row) const {
    return row >= 0 && row < numberOfRows() ? rows_[static_cast<size_t>(row)] : nullptr;
}

void HomeListView::selectRowIndexes(int row) {
    selectedRow_ = row >= 0 && row < numberOfRows() ? row : -1;
    if (source_.selectionDidChange) {
        source_.selectionDidChange();
    }
}

int HomeListView::rowAt(QPoint documentPoint) const {
    for (int row = 0; row < numberOfRows(); ++row) {
        if (rows_[static_cast<size_t>(row)]->geometry().contains(documentPoint)) {
            return row;
        }
    }
    return -1;
}

void HomeListView::layoutRows() {
    int y = 0;
    const int width = viewport()->width();
    for (int row = 0; row < numberOfRows(); ++row) {
        // Heights of 128, 128 and 46 give tops of 0, 128 and 256 and a content height of 302.
        const int height = source_.heightOfRow ? source_.heightOfRow(row) : 128;
        rows_[static_cast<size_t>(row)]->setGeometry(0, y, width, height);
        y += height;
    }
    // Growing the document can bring in the vertical scroll bar; the narrower viewport then comes
    // back through resizeEvent() and the rows are laid out again.
    document_->resize(width, std::max(y, viewport()->height()));
}

void HomeListView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutRows();
}

bool HomeListView::eventFilter(QObject* watched, QEvent* event) {
    // Parts a row makes later (its animation, for one) take clicks too.
    if (event->type() == QEvent::ChildAdded) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
            child->installEventFilter(this);
        }
    }
    // A press that no part of a row took stops at the row: passed on, it would reach the window,
    // which starts moving itself with the pointer, and the window manager would keep the
    // release that selects the row.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        std::find(rows_.begin(), rows_.end(), watched) != rows_.end()) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && widget) {
            // The release goes to the widget that was pressed, so the row is found from the
            // pointer's position and not from the watched widget: dragging onto another row
            // selects that one.
            const int row = rowAt(widget->mapTo(document_, mouse->position().toPoint()));
            if (row >= 0) {
                setFocus();
                selectRowIndexes(row);
            }
        }
    }
    // QScrollArea watches the document through this same filter and needs its resize events to
    // update the scroll range.
    return QScrollArea::eventFilter(watched, event);
}

void HomeListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        platform::NotificationCenter::defaultCenter().post(kEscKeyDownNotificationName);
        return;
    }
    QScrollArea::keyPressEvent(event);
}
