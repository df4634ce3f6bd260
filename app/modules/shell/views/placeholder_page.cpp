/*
 * Builds a plain page from one title, used both as the heading and inside the note: "Fleet" gives
 * "Fleet is not available yet."
 */
#include "app/modules/shell/views/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qrd {

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setObjectName(QStringLiteral("shell.placeholder"));
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("shell.placeholder.title"));
    auto* note = new QLabel(QStringLiteral("%1 is not available yet.").arg(title), this);
    note->setObjectName(QStringLiteral("shell.placeholder.note"));
    note->setWordWrap(true);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 24, 24, 24);
    box->setSpacing(8);
    box->addWidget(heading);
    box->addWidget(note);
    // The stretch takes the spare height, which keeps both labels together at the top.
    box->addStretch(1);
}

}  // namespace qrd
