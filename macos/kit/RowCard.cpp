/*
 * Creates the widgets of a list row's card, styled but without geometry, all owned through Qt's
 * parent chain under the row.
 */
#include "macos/kit/RowCard.h"

#include <QGraphicsDropShadowEffect>

RowCardParts buildRowCard(QWidget* row) {
    RowCardParts parts;
    parts.shadowStrip = new QWidget(row);
    parts.shadowStrip->setStyleSheet("background: white; border-radius: 5px;");
    auto* shadow = new QGraphicsDropShadowEffect(parts.shadowStrip);
    shadow->setColor(QColor(0x26, 0x32, 0x38, 77));  // 0x263238 at 30 %
    shadow->setBlurRadius(3);
    shadow->setOffset(0, 4);
    parts.shadowStrip->setGraphicsEffect(shadow);

    // Created after the strip, because later siblings stack on top in Qt.
    parts.cellBackground = new QWidget(row);
    parts.cellBackground->setObjectName("cellBackground");
    // The id selector keeps this style off the name label inside, which a bare rule would reach.
    parts.cellBackground->setStyleSheet(
        "#cellBackground { background: white; border-radius: 5px; }");
    parts.cameraName = new QLabel(parts.cellBackground);
    QFont nameFont = parts.cameraName->font();
    nameFont.setPixelSize(13);
    nameFont.setBold(true);
    parts.cameraName->setFont(nameFont);
    return parts;
}
