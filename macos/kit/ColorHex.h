#pragma once
// Colours from 0xRRGGBB (or 0xAARRGGBB) values, the program's main colour, and a snapshot of a
// view as an image. Each 8-bit component is divided by 255 in single precision.

#include <QColor>
#include <QImage>
#include <cstdint>

class QWidget;

QColor colorWithRGB(std::uint32_t rgb);
QColor colorWithRGB(std::uint32_t rgb, double alpha);
QColor colorWithRGBA(std::uint32_t argb);
// 0x68BF39, opaque.
QColor mainColor();
QColor mainColorWithAlpha(double alpha);
QColor blackTextColor();

// The view's bounds rendered into an image; a hidden view is shown for the rendering and
// hidden again afterwards.
QImage imageRepresentation(QWidget* view);
