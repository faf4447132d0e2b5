#pragma once
// The empty view meant for an account without cameras: a picture and a line of text.

#include <QLabel>
#include <QWidget>

class ZQNoDataView : public QWidget {
    Q_OBJECT
  public:
    explicit ZQNoDataView(QWidget* parent = nullptr);
    QLabel* infoLabel() const { return info_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QLabel* picture_ = nullptr;
    QLabel* info_ = nullptr;
};
