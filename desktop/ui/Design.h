// The design canvas: every size of the screens is given in units of a 960 x 540 canvas scaled
// to the window. A width unit is the window's width / 960, a height unit its height / 540, a
// radius unit the smaller of the two, and a text unit equals a width unit. Screens lay
// themselves out again whenever the canvas changes.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QSize>

namespace nimbrel {

class Design : public QObject {
    Q_OBJECT
  public:
    static Design& instance();
    static void setWindowSize(QSize size);
    static QSize windowSize();

    static int w(double units);
    static int h(double units);
    static int r(double units);
    static int sp(double units);
    // A font of `units` text units (pixel size, never points).
    static QFont font(double units, QFont::Weight weight = QFont::Normal);

  signals:
    void changed();

  private:
    QSize size_{960, 540};
};

// The theme's colours.
namespace theme {
inline const QColor kGreen{0x00, 0xAA, 0x4F};
inline const QColor kTabGrey = QColor::fromRgba(0xCC95A5ADu);
inline const QColor kToastGround{0x37, 0x47, 0x4F};
inline const QColor kDarkGreen{0x00, 0x59, 0x1B};
}  // namespace theme

}  // namespace nimbrel
