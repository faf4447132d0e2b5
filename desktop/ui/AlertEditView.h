// Edit mode of the device-alerts pane: a grid of the shown alerts, each with its selection
// mark, and a bar with "Select all", download and delete.
#pragma once

#include <QWidget>
#include <vector>

class QGridLayout;
class QScrollArea;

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
    AlertLiveController* live_;
    QScrollArea* scroll_;
    QWidget* grid_;
    QGridLayout* cells_;
    std::vector<QWidget*> items_;
};

}  // namespace nimbrel
