#pragma once
// The reason dialog: one text field under a title, "Cancel" and "Save".
// Save answers the trimmed text and does nothing while the text is blank;
// Cancel, Escape and a press outside answer nothing. An optional danger
// button ("Remove this note") runs its callback, then closes the dialog
// without an answer.
//
//   logsheet_widgets::askReason(this, QStringLiteral("Why nothing was hauled"),
//                               QStringLiteral("EX01 · no loads 09:00 – 10:00"),
//                               {.initial = QStringLiteral("No loads this hour")})
//       .then(&controller, [](std::optional<QString> reason) { ... });
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qrd::logsheet_widgets {

struct ReasonOptions {
    QString initial{};
    QString label = QStringLiteral("Reason");
    std::optional<QString> subtitle{};
    // Both given: the danger button, which calls onRemove, then closes.
    std::optional<QString> removeLabel{};
    std::function<void()> onRemove{};
};

// The text Save answers: trimmed, or none while it is blank.
std::optional<QString> savableReason(const QString& text);

QFuture<std::optional<QString>> askReason(QWidget* context, const QString& hint, const QString& title,
                                          ReasonOptions options = {});

}  // namespace qrd::logsheet_widgets
