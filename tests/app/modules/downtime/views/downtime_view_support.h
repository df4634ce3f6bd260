#pragma once
// What the downtime page's and dialogs' tests share: the widgets that still
// hold a style sheet of their own.
#include <QStringList>
#include <QWidget>

#include "support/page_sheets.h"


namespace qrd::test {

// The widgets under root holding a sheet of their own (support/page_sheets.h).
inline QString ownSheets(const QWidget* root) { return ::qrd::test::ownSheetsOutsideSharedParts(root); }
}  // namespace qrd::test
