#pragma once
// What the home window's camera and group rows share: a white rounded card with a soft shadow
// under it, a picture across its top, a 28-point footer with a bold name, and over the picture a
// dimming layer with a looping "playing" animation that marks the selected row.

#include <QLabel>
#include <QWidget>

namespace platform::ui {
class AnimationView;
}

class HomeRowCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 128;

    explicit HomeRowCard(QWidget* parent = nullptr);

    QWidget* cellBackground() const { return cellBackground_; }
    QLabel* cameraName() const { return cameraName_; }
    QWidget* playShaowView() const { return playShaowView_; }
    platform::ui::AnimationView* AnimationView();

    // The selected look: name in the main colour, picture dimmed, animation playing.
    void showSelected(bool selected);

  protected:
    // The row's picture view, laid on the card; the dimming layer lies on it.
    void attachPicture(QWidget* picture);
    // Places the picture and the name; `nameRightInset` is the room right of the name.
    void placeCard(QWidget* picture, int nameRightInset);

  private:
    QWidget* shadowStrip_ = nullptr;
    QWidget* cellBackground_ = nullptr;
    QLabel* cameraName_ = nullptr;
    QWidget* playShaowView_ = nullptr;
    platform::ui::AnimationView* animationView_ = nullptr;
};
