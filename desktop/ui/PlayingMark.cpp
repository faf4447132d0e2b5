/*
 * A label that plays an animation while it is visible and lets mouse events through to what lies
 * beneath.
 */
#include "desktop/ui/PlayingMark.h"

#include <QMovie>

#include "desktop/ui/Artwork.h"
#include "desktop/ui/Design.h"

namespace nimbrel {

PlayingMark::PlayingMark(QWidget* parent) : QLabel(parent) {
    setObjectName("playingMark");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAlignment(Qt::AlignCenter);
    // Without the file movie_ stays null and the label stays empty, which is why later uses test
    // the pointer.
    if (const auto path = artwork::file(kName)) {
        movie_ = new QMovie(QString::fromStdString(path->string()), QByteArray(), this);
        movie_->setCacheMode(QMovie::CacheAll);
        setMovie(movie_);
    }
    centreIn(QRect(QPoint(0, 0), parent ? parent->size() : QSize()));
}

void PlayingMark::centreIn(const QRect& area) {
    const QSize side(Design::r(24), Design::r(24));
    if (movie_) {
        movie_->setScaledSize(side);
    }
    // For an area of 100 x 100 at the origin, center() is (49, 49), so a side of 24 starts at (37,
    // 37).
    setGeometry(QRect(area.center() - QPoint(side.width() / 2, side.height() / 2), side));
}

void PlayingMark::showEvent(QShowEvent*) {
    if (movie_) {
        movie_->start();
    }
}

void PlayingMark::hideEvent(QHideEvent*) {
    if (movie_) {
        movie_->stop();
    }
}

}  // namespace nimbrel
