#pragma once
// What refused captures would change, drawn: one framed card per logsheet
// line or diesel sheet, its cells as rows of a four-column table (the truck
// and hour or the machine, what the server holds, what the refused rows add,
// what it would then hold) and its other rows as notes with an icon of
// their kind. Every text is shown as written, never as markup.
//
//   auto* preview = new RefusalPreview(refusalParents(refusalItems(rows)));
#include <QList>
#include <QString>
#include <QWidget>

#include "app/modules/audit/refusal_preview.h"

namespace qrd {

namespace refusal_preview_view {

inline constexpr int kFigureWidth = 72;

// The four column heads of a parent's cells.
QList<QString> headers(bool diesel);
// "12", "+2" (or "—" when nothing is added) and "14", each with " L" for litres.
QString nowText(const RefusalCell& cell);
QString lateText(const RefusalCell& cell);
QString afterText(const RefusalCell& cell);
// The icon asset of a note's kind.
QString noteIcon(const QString& kind);

}  // namespace refusal_preview_view

class RefusalPreview : public QWidget {
public:
    explicit RefusalPreview(const QList<RefusalParent>& parents, QWidget* parent = nullptr);
    const QList<RefusalParent>& parents() const { return parents_; }

private:
    QWidget* card(const RefusalParent& parent, int index);

    QList<RefusalParent> parents_;
};

}  // namespace qrd
