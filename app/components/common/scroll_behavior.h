#pragma once
// Applies the application's scroll behaviour to scroll areas: any pointer,
// the mouse included, drags the content, and the content overscrolls with a
// bounce even when it fits.
#include <QAbstractScrollArea>
#include <QApplication>

namespace qrd::AppScrollBehavior {

void apply(QAbstractScrollArea* area);
// Applies it to every QScrollArea as it is shown. Item views and text edits
// keep the mouse for selection and are left alone.
void install(QApplication& app);

}  // namespace qrd::AppScrollBehavior
