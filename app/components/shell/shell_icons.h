#pragma once
// The shell's line icons ("assets/icons/ui/<name>.svg"), tinted, as a
// widget or as a QIcon for buttons.
#include <QColor>
#include <QIcon>
#include <QString>

namespace qrd {

QString shellIconAsset(const QString& name);
QIcon shellIcon(const QString& name, int size, const QColor& color);

}  // namespace qrd
