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

QLabel* plainText(const QString& text, const AppThemeData& theme) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    const QColor c = theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
    AppTheme::styleText(label, theme.textTheme.bodyMedium, c);
    return label;
}

}  // namespace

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

    std::initializer_list<const ObservableSignal*> sources{controller_.notes.signal(), controller_.loading.signal(),
                                                           controller_.error.signal()};
    workers_.everAll(sources, [this] { render(); });
    if (UpdateService* u = controller_.updates()) {
        workers_.everAll({u->ready.signal(), u->offered.signal(), u->applying.signal(), u->installed.signal()},
                         [this] { render(); });
    }
    render();
}

QList<QWidget*> WhatsNewView::cards() const {
    QList<QWidget*> found;
    for (int i = 0; i < column_->count(); ++i) {
        if (QWidget* w = column_->itemAt(i)->widget()) found.append(w);
    }
    return found;
}

void WhatsNewView::render() {
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const AppThemeData& theme = AppThemeContext::of(this);
    const QList<ReleaseNote>& notes = controller_.notes();
    const std::optional<QString> waiting = controller_.waiting();
    const std::optional<QString> installed = controller_.installed();

    if (waiting) {
        const bool applying = controller_.updates()->applying();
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
        auto* card = new SectionCard(QStringLiteral("QRD %1 is ready to install").arg(*waiting), {action},
                                     applying ? kDownloading : kRestartNote, icon);
        card->setObjectName(QStringLiteral("whats_new.update"));
        column_->addWidget(card);
        column_->addSpacing(16);
    }

    if (controller_.error() && notes.isEmpty()) {
        auto* card = new SectionCard(kUnavailable, {plainText(*controller_.error(), theme)});
        card->setObjectName(QStringLiteral("whats_new.error"));
        column_->addWidget(card);
    } else if (notes.isEmpty() && !controller_.loading()) {
        auto* card = new SectionCard(kNothingYet, {plainText(kNothingYetText, theme)});
        card->setObjectName(QStringLiteral("whats_new.empty"));
        column_->addWidget(card);
    }

    for (const ReleaseNote& note : notes) {
        QWidget* tag = nullptr;
        if (installed && note.version == *installed) {
            tag = new TagChip(QStringLiteral("Installed"));
        } else if (waiting && note.version == *waiting) {
            TagChipOptions ready;
            ready.fill = Paint::withOpacity(theme.colors.good, 0.14);
            ready.textColor = theme.colors.good;
            tag = new TagChip(QStringLiteral("Ready"), ready);
        }
        if (tag) tag->setObjectName(QStringLiteral("whats_new.tag"));
        auto* card = new SectionCard(note.title, {new ReleaseNoteBody(note.bodyMd)}, WhatsNewController::subtitleOf(note),
                                     tag);
        card->setObjectName(QStringLiteral("whats_new.note"));
        column_->addWidget(card);
        column_->addSpacing(12);
    }
    column_->addStretch(1);
}

void WhatsNewView::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) render();
    QScrollArea::changeEvent(e);
}

}  // namespace qrd
