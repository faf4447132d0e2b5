// The rows of a list that can be long (an account's cameras, the alert survey, a day's alerts),
// made as they come into view rather than all at once: a first batch, then another each time
// the list is scrolled to within a page of the rows made so far, or while they do not fill the
// view. Showing a list of thousands costs one batch of widgets and one layout, so the screen
// answers at once; rows made stay until the next reset.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

class QBoxLayout;
class QScrollArea;
class QScrollBar;
class QWidget;

namespace nimbrel {

class LazyRows : public QObject {
  public:
    using Factory = std::function<QWidget*(int index)>;
    static constexpr int kBatch = 40;

    // The rows go into `layout` (inside `scroll`'s widget) from its first position on, before
    // anything it holds already (a closing stretch).
    LazyRows(QScrollArea* scroll, QBoxLayout* layout, Qt::Orientation orientation);

    // Deletes the rows made and makes the first batch of `count` rows by `factory`.
    void reset(int count, Factory factory);
    // Makes every row up to `index` (to show or select it).
    void makeThrough(int index);

    int count() const { return count_; }
    // The rows made so far, in order.
    const std::vector<QWidget*>& made() const { return rows_; }

  private:
    void makeBatch(int upTo);
    void fillIfNeeded();
    QScrollBar* bar() const;

    QScrollArea* scroll_;
    QBoxLayout* layout_;
    Qt::Orientation orientation_;
    int count_ = 0;
    Factory factory_;
    std::vector<QWidget*> rows_;
    bool fillQueued_ = false;
};

}  // namespace nimbrel
