#include "app/modules/whats_new/views/whats_new_view.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "app/components/common/layout_builders.h"
#include "app/components/common/release_note_body.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/futures.h"
#include "app/data/services/update_service.h"
#include "app/modules/whats_new/controllers/whats_new_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {
namespace {

// A titled card: title and subtitle at the start, a trailing element at the
// end, and its one child 12 px below.
class NoteCard : public QFrame {
public:
    NoteCard(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* child,
             const AppThemeData& theme) {
        auto* t = new QLabel(title);
        t->setObjectName(QStringLiteral("card.title"));
        t->setWordWrap(true);
        AppTheme::styleText(t, theme.textTheme.titleMedium, theme.scheme.onSurface);
        QLabel* s = nullptr;
        if (!subtitle.isEmpty()) {
            s = new QLabel(subtitle);
            s->setObjectName(QStringLiteral("card.subtitle"));
            s->setWordWrap(true);
            AppTheme::styleText(s, theme.textTheme.bodySmall, theme.scheme.onSurfaceVariant);
        }
        auto* head = new QVBoxLayout;
        head->setSpacing(2);
        head->addWidget(t);
        if (s) head->addWidget(s);
        auto* header = Row{Flex{head, 1}}.spacing(12).build();
        if (trailing) header->addWidget(trailing, 0, Qt::AlignTop);
        setLayout(Column{header, Spacing{12}, child}.margins(16).build());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Paint::card(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppThemeContext::of(this));
    }
};

QLabel* tagChip(const QString& text, const std::optional<QColor>& ink, const std::optional<QColor>& fill,
                const AppThemeData& theme) {
    auto* chip = new QLabel(text);
    chip->setObjectName(QStringLiteral("whats_new.tag"));
    const QColor textColor = ink.value_or(theme.scheme.onSurfaceVariant);
    const QColor back = fill.value_or(theme.scheme.surfaceContainerHighest);
    chip->setFont(theme.text.tag.font());
    chip->setStyleSheet(AppTheme::textRule(theme.text.tag, textColor) +
                        QStringLiteral(" background: %1; border-radius: %2px; padding: 2px 8px;")
                            .arg(back.name(QColor::HexArgb))
                            .arg(theme.metrics.chipRadius));
    return chip;
}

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
        auto* button = new QPushButton(update_texts::installAndRestart);
        button->setObjectName(QStringLiteral("whats_new.install"));
        button->setIcon(QIcon(QPixmap::fromImage(renderTintedIcon(QStringLiteral("assets/icons/app/restart.svg"), 16,
                                                                  theme.scheme.onPrimary, devicePixelRatioF()))));
        button->setEnabled(!applying);
        connect(button, &QPushButton::clicked, button, [this, button](bool) {
            guard(QStringLiteral("update could not be applied"), [&] {
                button->setEnabled(false);
                QPointer<QPushButton> held(button);
                whenFinished(button, controller_.installAndRestart(), [held](QFuture<void>) {
                    if (held) held->setEnabled(true);
                });
            });
        });
        auto* icon = new ConIcon(QStringLiteral("assets/icons/app/system_update.svg"), 18, theme.colors.good);
        auto* action = new QWidget;
        action->setLayout(Row{button, Stretch{}}.build());
        auto* card = new NoteCard(QStringLiteral("QRD %1 is ready to install").arg(*waiting),
                                  applying ? kDownloading : kRestartNote, icon, action, theme);
        card->setObjectName(QStringLiteral("whats_new.update"));
        column_->addWidget(card);
        column_->addSpacing(16);
    }

    if (controller_.error() && notes.isEmpty()) {
        auto* card = new NoteCard(kUnavailable, {}, nullptr, plainText(*controller_.error(), theme), theme);
        card->setObjectName(QStringLiteral("whats_new.error"));
        column_->addWidget(card);
    } else if (notes.isEmpty() && !controller_.loading()) {
        auto* card = new NoteCard(kNothingYet, {}, nullptr, plainText(kNothingYetText, theme), theme);
        card->setObjectName(QStringLiteral("whats_new.empty"));
        column_->addWidget(card);
    }

    for (const ReleaseNote& note : notes) {
        QWidget* tag = nullptr;
        if (installed && note.version == *installed) {
            tag = tagChip(QStringLiteral("Installed"), std::nullopt, std::nullopt, theme);
        } else if (waiting && note.version == *waiting) {
            tag = tagChip(QStringLiteral("Ready"), theme.colors.good, Paint::withOpacity(theme.colors.good, 0.14), theme);
        }
        auto* card = new NoteCard(note.title, WhatsNewController::subtitleOf(note), tag,
                                  new ReleaseNoteBody(note.bodyMd), theme);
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
