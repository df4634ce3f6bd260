/*
 * Builds a column of framed cards, one for each refusal parent in list order. The constructor
 * keeps its own copy of the list and calls card() once per entry. card() lays its content on one
 * four-column grid with a single running row counter, so the title, the cell table and the notes
 * follow each other down the card. The text helpers turn a cell's numbers into strings and touch
 * no widgets. Colours and text styles are read from the theme while a card is being built.
 */
#include "app/modules/audit/views/refusal_preview_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/components/common/layout_builders.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace refusal_preview_view {

namespace {
// Only the exact unit "L" is written out, after a blank; a cell with another unit gets the bare
// figure.
QString withUnit(const RefusalCell& cell, const QString& figure) {
    return cell.unit == QLatin1String("L") ? figure + QStringLiteral(" L") : figure;
}
}  // namespace

QList<QString> headers(bool diesel) {
    // The order must match the columns card() fills: the label in 0, then nowText, lateText and
    // afterText in 1 to 3.
    return {diesel ? QStringLiteral("Machine") : QStringLiteral("Truck \u00B7 hour"),
            diesel ? QStringLiteral("On sheet") : QStringLiteral("Approved"), QStringLiteral("Late"),
            QStringLiteral("After")};
}

QString nowText(const RefusalCell& cell) { return withUnit(cell, Fmt::fixed(cell.now, 0)); }

QString lateText(const RefusalCell& cell) {
    // Returns before withUnit, so nothing added reads "—" for litres too, not "— L".
    if (cell.adds == 0) return QString(QChar(0x2014));
    return withUnit(cell, Fmt::signedChange(cell.adds, 0));
}

// Adds first and formats once: 12 now and 2 added in litres give "14 L".
QString afterText(const RefusalCell& cell) { return withUnit(cell, Fmt::fixed(cell.now + cell.adds, 0)); }

QString noteIcon(const QString& kind) {
    if (kind == QLatin1String("comment")) return shellIconAsset(QStringLiteral("comment"));
    if (kind == QLatin1String("stop")) return shellIconAsset(QStringLiteral("pause_circle"));
    if (kind == QLatin1String("reading")) return shellIconAsset(QStringLiteral("speedometer"));
    if (kind == QLatin1String("rollover")) return shellIconAsset(QStringLiteral("redo"));
    // A complete asset path, not a shell icon name, so it does not go through shellIconAsset.
    if (kind == QLatin1String("sheet")) return QStringLiteral("assets/icons/nav/diesel.svg");
    // Any other kind, the empty one included, ends here, so a note of an unlisted kind still has
    // an icon.
    return shellIconAsset(QStringLiteral("edit_note"));
}

}  // namespace refusal_preview_view

using namespace refusal_preview_view;

namespace {

// The chip starts without a parent; the layout it is put into by tagged() gives it one.
TagChip* tag(const QString& text) {
    auto* chip = new TagChip(text);
    chip->setObjectName(QStringLiteral("audit.preview.tag"));
    return chip;
}

// The label of a cell or note with its tags after it.
QWidget* tagged(QLabel* label, const QList<QWidget*>& tags) {
    // Without tags the label itself is returned, with no wrapper around it.
    if (tags.isEmpty()) return label;
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    // The stretch gives spare width to the label, so the chips sit at the right end of the row.
    h->addWidget(label, 1);
    for (QWidget* t : tags) h->addWidget(t, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace

RefusalPreview::RefusalPreview(const QList<RefusalParent>& parents, QWidget* parent)
    : QWidget(parent), parents_(parents) {
    setObjectName(QStringLiteral("audit.preview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (int i = 0; i < parents_.size(); ++i) column->addWidget(card(parents_[i], i));
}

// Works from top to bottom: title, headings and cells if there are cells, then notes. A parent
// with neither cells nor notes yields a card with only its title.
QWidget* RefusalPreview::card(const RefusalParent& p, int index) {
    const AppThemeData& t = AppThemeContext::of(this);
    const QColor ink = t.scheme.onSurface;
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Column 0 takes the spare width. The other three hold labels of fixed width, which keeps the
    // figures in line from one card to the next.
    grid->setColumnStretch(0, 1);
    int row = 0;

    auto* title = plainLabel(p.name, t.textTheme.titleSmall, ink);
    title->setObjectName(QStringLiteral("audit.preview.title"));
    grid->addWidget(title, row++, 0, 1, 4);

    if (!p.cells.isEmpty()) {
        const QList<QString> heads = headers(p.isDiesel);
        for (int c = 0; c < heads.size(); ++c) {
            auto* head = plainLabel(heads[c], t.textTheme.labelSmall, muted, false);
            head->setObjectName(QStringLiteral("audit.preview.head"));
            if (c > 0) {
                head->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                head->setFixedWidth(kFigureWidth);
            }
            grid->addWidget(head, row, c);
        }
        // The four heads share a row, so the counter moves only after their loop; the three
        // figures below are handled alike.
        ++row;
        for (const RefusalCell& cell : p.cells) {
            auto* label = plainLabel(refusalCellLabel(cell), t.textTheme.bodySmall, ink);
            label->setObjectName(QStringLiteral("audit.preview.cell"));
            // Both tags may appear on one cell, "truck added" first.
            QList<QWidget*> tags;
            if (cell.truckAdded) tags.append(tag(QStringLiteral("truck added")));
            if (cell.allRestored) tags.append(tag(QStringLiteral("restored")));
            grid->addWidget(tagged(label, tags), row, 0);
            const QString figures[3] = {nowText(cell), lateText(cell), afterText(cell)};
            for (int c = 0; c < 3; ++c) {
                TextStyle style = t.text.bodyFigure;
                // Only a late figure that changes something is emphasised, not the dash. The style
                // is a fresh copy for each figure, so the weight does not carry over to the next
                // column.
                if (c == 1 && cell.adds != 0) style.weight = 600;
                auto* figure = plainLabel(figures[c], style, ink, false);
                figure->setObjectName(c == 0 ? QStringLiteral("audit.preview.now")
                                             : c == 1 ? QStringLiteral("audit.preview.late")
                                                      : QStringLiteral("audit.preview.after"));
                figure->setAlignment(Qt::AlignRight | Qt::AlignTop);
                figure->setFixedWidth(kFigureWidth);
                // c counts figures, and column 0 is the label's, hence c + 1. Top alignment keeps
                // the figure level with the start of a taller label.
                grid->addWidget(figure, row, c + 1, Qt::AlignTop);
            }
            ++row;
            for (const QString& line : cell.lines) {
                auto* l = plainLabel(line, t.textTheme.bodySmall, muted);
                l->setObjectName(QStringLiteral("audit.preview.line"));
                grid->addWidget(l, row++, 0, 1, 4);
            }
        }
    }

    for (const RefusalNote& note : p.notes) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("audit.preview.note"));
        // Lets the kind be read back from the finished widget with property("kind").
        line->setProperty("kind", note.kind);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* icon = new ConIcon(noteIcon(note.kind), 16);
        icon->setObjectName(QStringLiteral("audit.preview.icon"));
        AppTheme::setInk(icon, muted);
        h->addWidget(icon, 0, Qt::AlignTop);
        auto* text = plainLabel(note.text, t.textTheme.bodySmall, ink);
        text->setObjectName(QStringLiteral("audit.preview.text"));
        // Both branches spell out the list type because a bare braced list cannot stand in a
        // conditional expression.
        h->addWidget(tagged(text, note.restored ? QList<QWidget*>{tag(QStringLiteral("restored"))} : QList<QWidget*>{}), 1);
        grid->addWidget(line, row++, 0, 1, 4);
    }

    PanelCardOptions frame;
    frame.inset = 12;
    frame.fill = t.scheme.surfaceContainerLow;
    auto* card = new PanelCard(body, frame);
    // Named by position, "audit.preview.0" for the first parent, so the name follows list order
    // and not the parent's identity.
    card->setObjectName(QStringLiteral("audit.preview.") + QString::number(index));
    return card;
}

}  // namespace qrd
