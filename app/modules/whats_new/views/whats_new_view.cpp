/*
 * Draws the what's-new page from the controller's observables and keeps no copy of the data. A
 * change in the update service or in the notes, loading or error values runs render(), which
 * empties the column and builds every card afresh, so a card carries no state from one pass to the
 * next. render() chooses which cards appear, while updateCard() and noteCards() build them. The
 * install button leads back to the controller, and the progress it causes returns here through the
 * same subscriptions.
 */
#include "app/modules/whats_new/views/whats_new_view.h"

#include <QEvent>
#include <QLabel>

#include "app/components/common/layout_builders.h"
#include "app/components/common/release_note_body.h"
#include "app/components/common/section_card.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/status_pill.h"
#include "app/components/icons/app_icons.h"
#include "app/data/services/update_service.h"
#include "app/modules/whats_new/controllers/whats_new_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {
namespace {

// Falls back to onSurface when the theme leaves onSurfaceVariant unset. The label has no parent
// yet, so the caller must place it in a card that takes it over.
QLabel* plainText(const QString& text, const AppThemeData& theme) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    const QColor c = theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
    AppTheme::styleText(label, theme.textTheme.bodyMedium, c);
    return label;
}

// Hands back the same pointer, so a widget can be named inside the expression that builds a card.
QWidget* named(QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

// The column is built before the subscriptions are made, because render() works on column_
// whenever one of them fires.
WhatsNewView::WhatsNewView(WhatsNewController& controller, QWidget* parent)
    : QScrollArea(parent), controller_(controller), workers_(Scheduler::system(), QStringLiteral("whats new")) {
    setObjectName(QStringLiteral("whats_new"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("whats_new.content"));
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(20, 16, 20, 32);
    column_->setSpacing(0);
    setWidget(content_);

    // Without an update service there is nothing to watch here, and the page follows the notes
    // alone.
    if (UpdateService* u = controller_.updates())
        workers_.everAll(u->ready, u->offered, u->applying, u->installed, [this] { render(); });
    workers_.subscribeAll(controller_.notes, controller_.loading, controller_.error, [this] { render(); });
}

// Layout items that hold no widget are passed over, so indexes in the result are not indexes in
// column_.
QList<QWidget*> WhatsNewView::cards() const {
    QList<QWidget*> found;
    for (int i = 0; i < column_->count(); ++i) {
        if (QWidget* w = column_->itemAt(i)->widget()) found.append(w);
    }
    return found;
}

void WhatsNewView::render() {
    // takeAt() hands over the layout item, which must be deleted by hand, but not its widget. The
    // widget goes through deleteLater(), so a card whose own button led to this call is not
    // destroyed while its handler still runs.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const AppThemeData& theme = AppThemeContext::of(this);
    const QList<ReleaseNote>& notes = controller_.notes();
    const std::optional<QString> waiting = controller_.waiting();
    const std::optional<QString> installed = controller_.installed();

    // An error counts only when there are no notes to show: with three notes and a failed read,
    // the three notes stay and no error card appears. With no notes and no error, the empty card
    // waits until loading ends, so the page does not claim that nothing is published too early.
    const bool failed = controller_.error() && notes.isEmpty();
    Column{
        If(waiting.has_value(), [&] { return Items{updateCard(*waiting, theme), Spacing{16}}; }),
        If(failed, [&] {
            return named(new SectionCard(kUnavailable, {plainText(*controller_.error(), theme)}), "whats_new.error");
        }),
        If(!failed && notes.isEmpty() && !controller_.loading(), [&] {
            return named(new SectionCard(kNothingYet, {plainText(kNothingYetText, theme)}), "whats_new.empty");
        }),
        noteCards(notes, installed, waiting, theme),
        Stretch{1},
    }.fill(column_);
}

// Needs a controller with an update service, as updates() is used unchecked; render() calls this
// only when a version is waiting.
QWidget* WhatsNewView::updateCard(const QString& version, const AppThemeData& theme) {
    const bool applying = controller_.updates()->applying();
    // The icon is drawn for the pixel ratio and theme colour of this pass.
    const QIcon restart(QPixmap::fromImage(renderTintedIcon(QStringLiteral("assets/icons/app/restart.svg"), 16,
                                                            theme.scheme.onPrimary, devicePixelRatioF())));
    // No action while the update is applying; the button is busy until
    // the install returns.
    AsyncButton::Action install;
    if (!applying) install = [this] { return controller_.installAndRestart(); };
    auto* button = new AsyncButton(update_texts::installAndRestart, install, true, restart);
    button->setObjectName(QStringLiteral("whats_new.install"));
    button->setEnabled(!applying);
    auto* icon = new ConIcon(QStringLiteral("assets/icons/app/system_update.svg"), 18, theme.colors.good);
    auto* action = new QWidget;
    action->setLayout(Row{button, Stretch{}}.build());
    return named(new SectionCard(QStringLiteral("QRD %1 is ready to install").arg(version), {action},
                                 applying ? kDownloading : kRestartNote, icon),
                 "whats_new.update");
}

Items WhatsNewView::noteCards(const QList<ReleaseNote>& notes, const std::optional<QString>& installed,
                              const std::optional<QString>& waiting, const AppThemeData& theme) {
    Items cards;
    for (const ReleaseNote& note : notes) {
        QWidget* tag = nullptr;
        // Installed is tested first, so a note matching both versions gets that tag. With 1.4.0
        // installed and 1.4.1 waiting, the 1.4.1 note reads Ready, the 1.4.0 note Installed, and a
        // 1.3.0 note has no tag.
        if (installed && note.version == *installed) {
            tag = new TagChip(QStringLiteral("Installed"));
        } else if (waiting && note.version == *waiting) {
            TagChipOptions ready;
            ready.fill = Paint::withOpacity(theme.colors.good, 0.14);
            ready.textColor = theme.colors.good;
            tag = new TagChip(QStringLiteral("Ready"), ready);
        }
        if (tag) tag->setObjectName(QStringLiteral("whats_new.tag"));
        cards.push_back(named(new SectionCard(note.title, {new ReleaseNoteBody(note.bodyMd)},
                                              WhatsNewController::subtitleOf(note), tag),
                              "whats_new.note"));
        cards.push_back(Spacing{12});
    }
    return cards;
}

void WhatsNewView::changeEvent(QEvent* e) {
    // Colours are fixed into labels, chips and icons when they are built, so a new palette or
    // style needs new cards.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) render();
    QScrollArea::changeEvent(e);
}

}  // namespace qrd
