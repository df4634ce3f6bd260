/*
 * Builds a card of text lines and buttons from the streams the controller reports as behind plan,
 * and replaces that card as a whole when its content changes. Changed signals go to schedule(),
 * which queues one flush() on the event loop. flush() compares keyNow() with key_, the key of what
 * is on screen, and calls rebuild() when they differ. The buttons just call the controller; the
 * new state comes back through its signals by the same path.
 */
#include "app/modules/tracker/views/tracker_respread_notice.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/data/app_data_grid.h"
#include "app/components/icons/app_icons.h"
#include "app/core/fmt.h"
#include "app/core/reactive/guard.h"
#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/modules/tracker/tracker_page_rules.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// The label has no parent yet, so the caller must put it into a layout. An empty key leaves the
// object name unset, as for the card's heading.
QLabel* plainLabel(const QString& text, const TextStyle& style, const QColor& color, const QString& key) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);  // stream names are record texts
    l->setWordWrap(true);
    if (!key.isEmpty()) l->setObjectName(key);
    AppTheme::styleText(l, style, color);
    return l;
}

}  // namespace

TrackerRespreadNotice::TrackerRespreadNotice(TrackerController& controller, QWidget* parent)
    : QWidget(parent), c_(controller) {
    setObjectName(QStringLiteral("tracker.respread.host"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // A value newly read by keyNow() or rebuild() needs its signal in this list, or the card stays
    // stale until another signal fires.
    for (const auto* o : {c_.stored.signal(), c_.drafts.signal(), c_.noteDrafts.signal(), c_.targets.signal(),
                          c_.targetDrafts.signal(), c_.monthRows.signal(), c_.monthRead.signal(),
                          c_.monthFailed.signal(), c_.signedDays.signal(), c_.sites.signal(), c_.siteId.signal(),
                          c_.materials.signal(), c_.month.signal(), c_.factors.signal()}) {
        connect(o, &ObservableSignal::changed, this, [this] { schedule(); });
    }
    rebuild();
}

void TrackerRespreadNotice::schedule() {
    // A burst of signals costs one timer: while pending_ is set, further calls return here.
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

void TrackerRespreadNotice::flush() {
    // The owner may call flush() ahead of the timer, which then finds pending_ false and does
    // nothing. The flag is cleared before the work, so a signal raised during a rebuild can queue
    // another pass.
    if (!pending_) return;
    pending_ = false;
    guard(QStringLiteral("tracker respread"), [this] {
        if (keyNow() != key_) rebuild();
    });
}

// The key has to hold whatever rebuild() shows per stream, since a value left out would change
// without a new card. An empty key means nothing to show. "offline" cannot be mistaken for a
// stream list, because a list starts with "edit" or "read".
QString TrackerRespreadNotice::keyNow() const {
    const auto behind = c_.behindStreams();
    if (behind.isEmpty()) {
        return c_.respreadOn() && !c_.monthRead() && c_.monthFailed() ? QStringLiteral("offline") : QString();
    }
    QStringList parts{c_.canEdit() ? QStringLiteral("edit") : QStringLiteral("read")};
    for (const BehindStream& b : behind) {
        parts << b.materialId << b.name << QString::number(b.behind) << QString::number(b.days)
              << QString::number(b.each) << QString::number(b.now) << c_.unitOf(b.materialId)
              << (c_.respreadApplied(b.materialId) ? "a" : "-") << (c_.respreadPending(b.materialId) ? "p" : "-");
    }
    // The separator keeps neighbouring numbers apart: without it 1 and 20 would join to the same
    // "120" as 12 and 0.
    return parts.join(u'\x1f');
}

void TrackerRespreadNotice::rebuild() {
    ++builds_;
    key_ = keyNow();
    if (body_) {
        layout()->removeWidget(body_);
        // Deleting the widget also clears the QPointer, so body_ is null from here until a new
        // part is stored.
        delete body_.data();
    }
    const auto behind = c_.behindStreams();
    const AppThemeData& t = AppThemeContext::of(this);
    if (behind.isEmpty()) {
        if (key_ == QStringLiteral("offline")) {
            auto* notice = new GridNotice(QStringLiteral("Pace needs a connection. Re-spread will appear once actuals are read."));
            notice->setObjectName(QStringLiteral("tracker.respread.offline"));
            body_ = notice;
            layout()->addWidget(notice);
        }
        // body_ is still null when the key is empty, which hides the whole host; with the offline
        // notice it shows.
        setVisible(body_ != nullptr);
        emit rebuilt();
        return;
    }
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("tracker.respread"));
    card->setProperty("card", true);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(8);
    {
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(new ConIcon(QStringLiteral("assets/icons/ui/arrow_down_left.svg"), 18, t.colors.warn));
        head->addWidget(plainLabel(QStringLiteral("BEHIND PLAN"), t.text.fieldLabel, t.scheme.onSurfaceVariant, {}));
        head->addStretch(1);
        v->addLayout(head);
    }
    const bool edit = c_.canEdit();
    int waiting = 0;
    for (const BehindStream& b : behind) {
        const QString unit = c_.unitOf(b.materialId);
        const bool applied = c_.respreadApplied(b.materialId);
        const bool pending = c_.respreadPending(b.materialId);
        // Counts the streams a respread can still help. With three behind, one already applied and
        // one without a planned day, waiting is 1 and no "Re-spread all" is made.
        if (b.days >= 1 && !applied) ++waiting;
        auto* line = new QWidget;
        auto* lv = new QHBoxLayout(line);
        lv->setContentsMargins(0, 0, 0, 0);
        lv->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // One arg() call fills the three places at once, so a stream name that itself contains
        // "%2" is not filled in again.
        QString first = QStringLiteral("%1: %2 %3 behind plan to date · ").arg(b.name, Fmt::loads(b.behind), unit);
        first += b.days >= 1 ? tracker_page::countOf(b.days, QStringLiteral("planned day left"),
                                                      QStringLiteral("planned days left"))
                             : QStringLiteral("no planned day left. The Month tab shows the rate needed.");
        texts->addWidget(plainLabel(first, t.textTheme.bodyMedium, t.scheme.onSurface,
                                    QStringLiteral("tracker.respread.line.") + b.materialId));
        if (b.days >= 1) {
            const QString n = tracker_page::daysText(b.days);
            QString what;
            // Applied and pending means the figures sit in the draft; applied alone means they are
            // on file. Otherwise the line offers the new figure next to the present one.
            if (applied && pending) {
                what = QStringLiteral("Re-spread into the draft: %1 at %2 %3. Save plan to file it.")
                           .arg(n, Fmt::loads(b.each), unit);
            } else if (applied) {
                what = QStringLiteral("Re-spread on file: %1 at %2 %3.").arg(n, Fmt::loads(b.each), unit);
            } else {
                what = QStringLiteral("Re-spread sets each to %1 %2 (now %3)")
                           .arg(Fmt::loads(b.each), unit, Fmt::loads(b.now));
            }
            texts->addWidget(plainLabel(what, t.text.caption, t.scheme.onSurfaceVariant,
                                        QStringLiteral("tracker.respread.what.") + b.materialId));
        }
        lv->addLayout(texts, 1);
        if (edit && b.days >= 1 && !applied) {
            auto* button = new QPushButton(QStringLiteral("Re-spread ") + tracker_page::daysText(b.days));
            button->setObjectName(QStringLiteral("tracker.respread.") + b.materialId);
            button->setProperty("variant", QStringLiteral("text"));
            // The id is copied because b refers into the local list, which is gone when the button
            // is clicked.
            const QString id = b.materialId;
            connect(button, &QPushButton::clicked, this, [this, id] { c_.respreadStream(id); });
            lv->addWidget(button, 0, Qt::AlignVCenter);
        }
        v->addWidget(line);
    }
    // With a single waiting stream its own button does the same job, so the joint one starts at
    // two.
    if (edit && waiting >= 2) {
        auto* all = new QPushButton(QStringLiteral("Re-spread all"));
        all->setObjectName(QStringLiteral("tracker.respread.all"));
        all->setProperty("variant", QStringLiteral("outlined"));
        connect(all, &QPushButton::clicked, this, [this] { c_.respreadAll(); });
        v->addWidget(all, 0, Qt::AlignLeft);
    }
    v->addWidget(plainLabel(QStringLiteral("Signed days are never changed. Nothing is filed until Save plan."),
                            t.text.caption, t.scheme.onSurfaceVariant, QStringLiteral("tracker.respread.foot")));
    body_ = card;
    layout()->addWidget(card);
    setVisible(true);
    emit rebuilt();
}

}  // namespace qrd
