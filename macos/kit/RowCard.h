#pragma once
// The white card of a list row (the home window's camera rows, the alerts pane's rows): a strip
// with a soft shadow under a rounded white background that carries the camera's name in bold.

#include <QLabel>
#include <QWidget>

struct RowCardParts {
    QWidget* shadowStrip = nullptr;
    QWidget* cellBackground = nullptr;
    QLabel* cameraName = nullptr;
};

// Builds the three parts as children of `row`; the caller places them.
RowCardParts buildRowCard(QWidget* row);
