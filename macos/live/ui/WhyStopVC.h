#pragma once
// The pop-over's content that explains why a live view stops: one text field in dark grey with
// the localised "countDown_msg".

#include <QLabel>
#include <QPointer>
#include <QWidget>

class WhyStopVC : public QWidget {
    Q_OBJECT
  public:
    explicit WhyStopVC(QWidget* parent = nullptr);
    QLabel* content() const { return content_; }

  private:
    void viewDidLoad();

    QPointer<QLabel> content_;
};
