// The "playing" mark: the animation "images/ostrevanlive/playing.gif", 24 x 24 design units,
// centred over the picture of the row or card that plays. It runs only while shown.
#pragma once

#include <QLabel>

class QMovie;

namespace nimbrel {

class PlayingMark : public QLabel {
    Q_OBJECT
  public:
    static constexpr const char* kName = "images/ostrevanlive/playing.gif";

    explicit PlayingMark(QWidget* parent);
    // Places the mark in the middle of `area` (the parent's coordinates).
    void centreIn(const QRect& area);
    QMovie* animation() const { return movie_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QMovie* movie_ = nullptr;
};

}  // namespace nimbrel
