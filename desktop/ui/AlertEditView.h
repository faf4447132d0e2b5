// Edit mode of the device-alerts pane: a grid of the shown alerts, each with its selection
// mark, and a bar with "Select all", download and delete. The grid exists only in edit mode,
// and only around what is in view: its rows of four are made as they scroll near the view
// and deleted far from it, so a day of thousands of alerts costs a few dozen cells.
#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace nimbrel {

class AlertLiveController;

class AlertEditView : public QWidget {
    Q_OBJECT
  public:
    explicit AlertEditView(AlertLiveController* live, QWidget* parent = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    // Four columns share the visible width; each cell keeps its 8:7 shape.
    void fitCells();
    int cellHeight() const;
    QWidget* makeRow(int row);
    AlertLiveController* live_;
    QScrollArea* scroll_;
    QWidget* grid_;
    QVBoxLayout* rows_;
    class LazyRows* rowsMade_;
};

}  // namespace nimbrel
