// The label of an outlined text field. While the field is empty and without focus the label
// rests inside it, in the field's own font, where the text will go; once the field has focus or
// text, the label floats onto the field's top border in a small font, on the page's ground, so
// what the field holds stays named while it is typed into.
#pragma once

#include <QColor>
#include <QLabel>

class QLineEdit;

namespace nimbrel {

class FloatingLabel : public QLabel {
    Q_OBJECT
  public:
    // A label for `field`, shown beside it in the field's parent; `ground` is the colour behind
    // the field (the floated label covers the border with it).
    FloatingLabel(QLineEdit* field, const QString& text, QColor ground = Qt::white);
    bool floating() const { return floating_; }
    // Places the label again (after the field's font or size changed).
    void place();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* field_;  // null once the field is gone
    QColor ground_;
    bool floating_ = false;
};

}  // namespace nimbrel
