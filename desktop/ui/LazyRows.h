// The rows of a list that can be long (an account's cameras, the alert survey, a day's alerts,
// the edit grid), made only around what is in view: the list keeps its whole length (every row
// has the extent of the first one made), and as it scrolls the rows coming near the view are
// made while those far from it are deleted, with their pictures. Showing or scrolling a list
// of thousands costs a few dozen widgets, so the screen answers at once and memory stays
// bounded.
#pragma once

#include <QObject>
#include <deque>
#include <functional>

class QBoxLayout;
class QScrollArea;
class QScrollBar;
class QSpacerItem;
class QWidget;

namespace nimbrel {

class LazyRows : public QObject {
    Q_OBJECT
  public:
    using Factory = std::function<QWidget*(int index)>;
    // Rows made at first, and made beyond the view on either side as it scrolls; rows further
    // than twice that from the view are deleted.
    static constexpr int kBatch = 40;

    // The rows go into `layout` (inside `scroll`'s widget) from its first position on, before
    // anything it holds already (a closing stretch).
    LazyRows(QScrollArea* scroll, QBoxLayout* layout, Qt::Orientation orientation);

    // Deletes the rows made and makes the first batch of `count` rows by `factory`.
    void reset(int count, Factory factory);
    // Measures the rows again (after their extent changed) and places them anew.
    void relayout();

    int count() const { return count_; }
    // The row of `index`, when it is made now; nullptr otherwise.
    QWidget* rowAt(int index) const;
    // Calls `visit` with each row made now and its index, in order.
    void forEachMade(const std::function<void(int index, QWidget* row)>& visit) const;

  private:
    struct Window {
        int makeLow = 0, makeHigh = 0, keepLow = 0, keepHigh = 0;
    };
    Window windowAt(int step) const;
    void makeRange(int from, int to);
    void dropRows(int from, int to);
    void follow();
    void schedule();
    void placeSpacers();
    int measure();
    QScrollBar* bar() const;

    QScrollArea* scroll_;
    QBoxLayout* layout_;
    Qt::Orientation orientation_;
    QSpacerItem* before_;
    QSpacerItem* after_;
    int count_ = 0;
    Factory factory_;
    int first_ = 0;  // index of rows_.front()
    std::deque<QWidget*> rows_;
    int step_ = 0;  // a row's extent and the spacing after it
    bool queued_ = false;
};

}  // namespace nimbrel
