// Ties widgets to a controller's observable values for as long as the widget lives: the
// watches are removed when the widget goes, so a controller may outlive its screen.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QObject>
#include <string>

#include "desktop/core/Observable.h"

namespace nimbrel {

// Runs `apply` with the value now and at every change, until `owner` is destroyed.
template <class T, class F>
void bindValue(QObject* owner, Observable<T>& value, F apply) {
    apply(value.get());
    const int id = value.watch([apply](const T& v) { apply(v); });
    QObject::connect(owner, &QObject::destroyed, [&value, id] { value.unwatch(id); });
}

// Two ways: the field shows the text, and what the user types becomes the text.
inline void bindText(QLineEdit* field, Observable<std::string>& text) {
    bindValue(field, text, [field](const std::string& v) {
        const QString shown = QString::fromStdString(v);
        if (field->text() != shown) {
            field->setText(shown);
        }
    });
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [&text](const QString& typed) { text.set(typed.toStdString()); });
}

}  // namespace nimbrel
