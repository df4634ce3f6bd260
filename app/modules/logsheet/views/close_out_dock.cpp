/*
 * Builds the strip that closes out a shift and runs the close-out behind its button. Each build
 * reads the phase from the controller and shows either the advisories with the button or the row
 * of a signed shift. A press starts `runCloseOut`, which chains the meter round, a refresh of the
 * readings, the confirmation, the sign-off and the move to the next shift, each begun when the
 * future before it finishes. One shared `Run` carries the shift id, the origin and the promise
 * through these steps. Its `finish` settles the promise and takes the shift out of the
 * controller's running set, so that it can be started again.
 */
#include "app/modules/logsheet/views/close_out_dock.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/common/filled_face.h"
#include "app/components/common/progress_ring.h"
#include "app/components/common/status_pill.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/breakpoints.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/registry.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/logsheet_panel_rules.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_chain::localOf;
using logsheet_views::plainLabel;
namespace lp = logsheet_panel;

namespace {

// The dock's button: while busy it keeps the primary colours although it
// is disabled; a press on it while disabled (not busy) says why.
class DockButton : public EnterButton {
public:
    DockButton(bool busy, std::function<void()> whyNot) : busy_(busy), whyNot_(std::move(whyNot)) {
        setMinimumHeight(AppMetrics::control(FormFactor::desktop));
        // Reached by Tab even while disabled, so a key press can say why.
        setFocusPolicy(Qt::StrongFocus);
    }
    bool busy() const { return busy_; }
    void setRing(QWidget* ring) {
        ring_ = ring;
        placeRing();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QPushButton::resizeEvent(e);
        placeRing();
    }
    bool event(QEvent* e) override {
        // A disabled button gets no mouse or key events of its own.
        if (!isEnabled() && !busy_ && whyNot_) {
            // Answering on the release gives one answer per click. While busy the event goes on to
            // QPushButton, which ignores it because the button is disabled, so a running close-out
            // gives no reason.
            if (e->type() == QEvent::MouseButtonRelease) {
                whyNot_();
                return true;
            }
        }
        return QPushButton::event(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = paintFilledFace(p, *this, isEnabled() || busy_);
        // The label, after the icon or the ring.
        const QString label = shownLabel();
        // The ring is 16 wide and the icon 18. `labelStart` and `placeRing` use the same sizes and
        // the same gap of 10, so they have to change together or the ring leaves its place beside
        // the label.
        const int iconW = busy_ ? 16 : 18;
        const int gap = 10;
        const int w = iconW + gap + QFontMetrics(font()).horizontalAdvance(label);
        const int x = labelStart();
        if (!busy_ && !icon().isNull()) icon().paint(&p, QRect(x, (height() - iconW) / 2, iconW, iconW));
        p.setPen(ink);
        p.setFont(font());
        // The 2 extra pixels are slack over the measured width, since drawText clips to its
        // rectangle.
        p.drawText(QRect(x + iconW + gap, 0, w - iconW - gap + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }

private:
    QString shownLabel() const {
        // 28 is the wider mark of 18 plus the gap of 10, and 32 leaves 16 at each side. A button
        // 300 wide gives the label 240; a full label then starts its icon at (300 - 268) / 2 = 16.
        // A button narrower than 60 gets room 0, not a negative width.
        const int room = width() - 32 - 28;
        return QFontMetrics(font()).elidedText(text(), Qt::ElideRight, std::max(0, room));
    }
    // Where the icon (or the ring) starts: the icon, a gap and the label centred.
    int labelStart() const {
        // In a button 300 wide with a label of 100, the icon starts at (300 - 128) / 2 = 86 and
        // the ring at (300 - 126) / 2 = 87.
        const int iconW = busy_ ? 16 : 18;
        return (width() - (iconW + 10 + QFontMetrics(font()).horizontalAdvance(shownLabel()))) / 2;
    }
    void placeRing() {
        if (ring_) ring_->move(labelStart(), (height() - 16) / 2);
    }
    bool busy_;
    std::function<void()> whyNot_;
    QPointer<QWidget> ring_;
};

QWidget* dot(const QColor& colour) { return new Dot(8, colour); }

}  // namespace

CloseOutDock::CloseOutDock(LogsheetController& controller, std::shared_ptr<PanelFlows> flows, QWidget* parent)
    : PanelView(controller, parent), flows_(std::move(flows)) {
    setObjectName(QStringLiteral("logsheet.close_out"));
    watchSheet();
    // The advisories depend on the shell's sync state and pending writes, so both redraw the dock.
    // The shell may be absent, and then only the sheet does.
    if (auto* shell = Registry::instance().tryFind<ShellController>()) {
        const auto again = [this](const auto&) { refresh(); };
        shell->syncState.watch(this, again);
        shell->pendingWrites.watch(this, again);
    }
    // `build` is virtual, so the first build belongs in this constructor: during the base class's
    // constructor the override would not be reached yet.
    rebuildNow();
}

// Gives null, and so no strip, to a user who may not close out. The phase is read once, so the
// choice of row and the row's content agree.
QWidget* CloseOutDock::build() {
    auto& c = c_;
    if (!c.mayCloseOut()) return nullptr;
    auto* strip = new QFrame;
    strip->setObjectName(QStringLiteral("logsheet.close_out.strip"));
    const auto& s = AppThemeContext::scheme(this);
    AppTheme::setSurface(strip, {QColor(), s.outlineVariant, 0, 1, Qt::TopEdge});
    auto* v = new QVBoxLayout(strip);
    v->setContentsMargins(16, 14, 16, 16);
    v->setSpacing(0);
    const CloseOutPhase phase = c.closeOutPhase();
    v->addWidget(lp::isResolved(phase) ? resolvedRow(phase) : action(phase));
    return strip;
}

QWidget* CloseOutDock::action(CloseOutPhase phase) {
    auto& c = c_;
    const auto& t = AppThemeContext::of(this);
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* shell = Registry::instance().tryFind<ShellController>();
    // Without a shell the flag is false, and synced with 0 writes merely fill the remaining
    // arguments.
    const QList<lp::Advisory> advisories = lp::advisories(
        close_out_dock::notSentUpByCrew(c), shell != nullptr, shell ? shell->syncState() : shell::SyncState::synced,
        shell ? shell->pendingWrites() : 0);
    for (const lp::Advisory& a : advisories) {
        auto* row = new QWidget;
        row->setObjectName(a.key);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        // The fixed slot keeps the titles in one column whether the mark is the dot of 8 or an
        // icon of 16.
        auto* slot = new QWidget;
        slot->setFixedSize(20, 18);
        auto* sl = new QHBoxLayout(slot);
        sl->setContentsMargins(0, 0, 0, 0);
        sl->setAlignment(Qt::AlignCenter);
        if (a.mark == lp::AdvisoryMark::warningDot) {
            QWidget* d = dot(t.colors.warn);
            d->setObjectName(QStringLiteral("logsheet.close_out.dot"));
            sl->addWidget(d);
        } else {
            auto* icon = new QLabel;
            icon->setPixmap(shellIcon(a.mark == lp::AdvisoryMark::offline ? QStringLiteral("cloud_off")
                                                                         : QStringLiteral("cloud_upload"),
                                      16, t.scheme.onSurfaceVariant)
                                .pixmap(16, 16));
            sl->addWidget(icon);
        }
        h->addWidget(slot, 0, Qt::AlignTop);
        auto* words = new QWidget;
        auto* wv = new QVBoxLayout(words);
        wv->setContentsMargins(0, 0, 0, 0);
        wv->setSpacing(2);
        TextStyle title = t.textTheme.bodySmall;
        title.weight = 600;
        wv->addWidget(plainLabel(a.title, title, t.scheme.onSurface));
        if (a.detail) wv->addWidget(plainLabel(*a.detail, t.textTheme.labelSmall, t.scheme.onSurfaceVariant));
        h->addWidget(words, 1);
        v->addWidget(row);
        v->addSpacing(10);
    }

    const bool approve = c.canApprove();
    const bool busy = c.closeOutBusy();
    // The origin of a run is the dock and not the button, because each build makes a new button
    // while the dock stays. The handlers hold the dock weakly and share ownership of the flows;
    // the controller is held by reference and must outlive them.
    QPointer<QWidget> self = this;
    const auto flows = flows_;
    auto* button = new DockButton(busy, [self, flows, &c] {
        if (!self || !flows->sayWhy) return;
        // The reason is asked for at the press, not at the build, so the sentence fits the present
        // state of the sheet.
        if (const auto why = c.closeOutBlock()) flows->sayWhy(self, *why);
    });
    button->setObjectName(approve ? QStringLiteral("logsheet.approve") : QStringLiteral("logsheet.submit"));
    button->setText(lp::dockLabel(approve, busy));
    button->setAccessibleName(button->text());
    TextStyle label = t.textTheme.labelLarge;
    button->setFont(label.font());
    if (busy) {
        auto* ring = new ProgressRing(16, 2, t.scheme.onPrimary, button);
        ring->setObjectName(QStringLiteral("logsheet.close_out.ring"));
        // The ring's place is worked out from the text and font, so both are set before this.
        // Afterwards only a resize moves it.
        button->setRing(ring);
    } else {
        button->setIcon(shellIcon(lp::dockIcon(phase, approve), 18, t.scheme.onPrimary));
    }
    // Disabled has two meanings here: closed by the gate, where a click gives the reason, and
    // busy, where it gives none.
    button->setEnabled(c.closeOutEnabled() && !busy);
    QObject::connect(button, &QPushButton::clicked, button, [self, flows, &c] {
        if (!self) return;
        logsheet_panel::fire(QStringLiteral("logsheet.close_out"),
                             [self, flows, &c] { return close_out_dock::runCloseOut(self, c, *flows); });
    });
    v->addWidget(button);
    const QString hint = lp::dockHint(phase, busy, approve, c.closeOutBlock());
    if (!hint.isEmpty()) {
        v->addSpacing(8);
        auto* helper = plainLabel(hint, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
        helper->setAlignment(Qt::AlignCenter);
        helper->setObjectName(QStringLiteral("logsheet.close_out.helper"));
        v->addWidget(helper);
    }
    return box;
}

QWidget* CloseOutDock::resolvedRow(CloseOutPhase phase) {
    auto& c = c_;
    const auto& t = AppThemeContext::of(this);
    const std::optional<Shift> shift = c.shift();
    std::optional<QString> approver;
    std::optional<Instant> approvedAt;
    // Name and time are each passed on only when the shift carries them; otherwise `resolved` gets
    // an empty value and words the row without it.
    if (shift && shift->supervisorId) approver = c.personName(shift->supervisorId);
    if (shift && shift->approvedAt) approvedAt = shift->approvedAt->toLocal();
    const lp::Resolved r = lp::resolved(phase, approver, approvedAt);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("logsheet.close_out.status"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    const QColor ink = r.success ? t.colors.good : t.scheme.onSurfaceVariant;
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("logsheet.close_out.status.icon"));
    icon->setPixmap(shellIcon(r.icon, 22, ink).pixmap(22, 22));
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* words = new QWidget;
    auto* wv = new QVBoxLayout(words);
    wv->setContentsMargins(0, 0, 0, 0);
    wv->setSpacing(2);
    TextStyle title = t.textTheme.bodyMedium;
    title.weight = 600;
    auto* titleLabel = plainLabel(r.title, title, r.success ? t.colors.good : t.scheme.onSurface);
    titleLabel->setObjectName(QStringLiteral("logsheet.close_out.status.title"));
    wv->addWidget(titleLabel);
    if (!r.detail.isEmpty()) {
        auto* detail = plainLabel(r.detail, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
        detail->setObjectName(QStringLiteral("logsheet.close_out.status.detail"));
        wv->addWidget(detail);
    }
    h->addWidget(words, 1);
    if (r.next) {
        auto* next = lp::stepButton(QStringLiteral("logsheet.close_out.next"), QStringLiteral("Next shift"), this);
        QObject::connect(next, &QPushButton::clicked, next, [&c] { c.goToNextShift(); });
        h->addWidget(next, 0, Qt::AlignVCenter);
    }
    return row;
}

namespace close_out_dock {

bool notSentUpByCrew(LogsheetController& c) {
    // Both times are made local before the rule gets them, so they are on the same clock.
    return lp::notSentUpByCrew(c.canApprove(), c.status(), c.hourNow().toLocal(), localOf(c.window().end));
}

namespace {

// One run: its shift, its origin and how it ends.
struct Run {
    LogsheetController& c;
    // A copy, because the steps go on after `runCloseOut` has returned and its reference parameter
    // may be gone.
    const PanelFlows flows;
    // Turns null when the widget is destroyed; the steps test it after each wait for the user or
    // the readings.
    QPointer<QWidget> origin;
    QString shiftId;
    // Fixed when the run starts, so the question, the sign-off and the status expected afterwards
    // all speak of the same act.
    bool approve = false;
    QPromise<void> done;

    void say(const QString& text) {
        if (flows.sayWhy && origin) flows.sayWhy(origin, text);
    }
    // Every way out: the shift leaves the running set, the busy mark goes.
    void finish(std::exception_ptr error = nullptr) {
        // A second call does nothing, since the promise is already settled.
        if (done.future().isFinished()) return;
        c.closeOutRunning.remove(shiftId);
        // Cleared only while it still names this shift: if a run for shift B has set it meanwhile,
        // the end of the run for A leaves B's mark. Both marks go before the promise finishes, so
        // whoever waits on the future can start the shift again at once.
        if (c.closingShiftId() && *c.closingShiftId() == shiftId) c.closingShiftId = std::nullopt;
        // The error has to be stored before `finish`, as a finished promise takes no more.
        if (error) done.setException(error);
        done.finish();
    }
};

// Marks the shift as closing, then signs. An error thrown by the call itself and one carried by
// its future both end in `Run::finish`, so the marks are removed either way.
void signOff(const std::shared_ptr<Run>& run) {
    LogsheetController& c = run->c;
    c.closingShiftId = run->shiftId;
    QFuture<void> sign;
    try {
        sign = run->approve ? c.approveShift() : c.submitForApproval();
    } catch (...) {
        run->finish(std::current_exception());
        return;
    }
    whenFinished(&c, sign, [run](QFuture<void> f) {
        try {
            finishOf(f);
        } catch (...) {
            run->finish(std::current_exception());
            return;
        }
        LogsheetController& c = run->c;
        // Read before `goToNextShift` changes the sheet. A sign-off that ends without an error but
        // leaves another status keeps the user on this shift.
        const auto status = c.status();
        const ShiftStatus wanted = run->approve ? ShiftStatus::approved : ShiftStatus::pending_approval;
        // The run ends before the sheet moves on, so the next shift does not open with this one
        // still marked as closing.
        run->finish();
        if (status == wanted) c.goToNextShift();
    });
}

void confirmThenSign(const std::shared_ptr<Run>& run) {
    LogsheetController& c = run->c;
    // The gate is asked again although `runCloseOut` has passed it, because the meter round and
    // the fresh readings may have changed the answer.
    if (const auto block = c.closeOutBlock()) {
        run->say(*block);
        run->finish();
        return;
    }
    // With no way to ask, the run ends unsigned: nothing is signed without a yes.
    if (!run->flows.confirm) {
        run->finish();
        return;
    }
    CloseOutConfirm words;
    words.title = lp::confirmTitle(run->approve);
    // Taken here, after any meter round, so the question shows the totals the user is about to
    // sign.
    const ShiftSummary summary = c.shiftSummary();
    words.body = lp::confirmBody(c.shiftLabel(), summary.loads, summary.bcm, c.readingProgress(), run->approve);
    const Instant end = localOf(c.window().end);
    // The early and the crew warning are independent, and one question can carry both.
    if (logsheet_rules::inEarlyCloseOut(c.hourNow().toLocal(), end)) words.early = lp::earlyWarning(end);
    if (run->approve && notSentUpByCrew(c)) words.crew = lp::crewWarning();
    words.action = lp::confirmAction(run->approve);
    whenFinished(&c, run->flows.confirm(run->origin, words), [run](QFuture<bool> f) {
        // A question closed without an answer may leave no result, and reading one would then be
        // invalid. The count is tested first, and no result means no.
        const bool yes = f.isValid() && f.resultCount() > 0 && f.result();
        // A yes is dropped as well when the origin has gone in the meantime.
        if (!yes || !run->origin) {
            run->finish();
            return;
        }
        signOff(run);
    });
}

}  // namespace

QFuture<void> runCloseOut(QWidget* origin, LogsheetController& c, const PanelFlows& flows) {
    // A refusal returns a future that is already finished, so callers can wait on the outcome in
    // the same way in each case.
    if (!c.closeOutEnabled()) {
        if (const auto block = c.closeOutBlock(); block && flows.sayWhy) flows.sayWhy(origin, *block);
        return readyFuture();
    }
    const QString shiftId = c.shiftId();
    // A second start for the same shift ends quietly. The id is inserted before the first step, so
    // a press while a dialog is open is already turned away; another shift has its own entry and
    // can run.
    if (c.closeOutRunning.contains(shiftId)) return readyFuture();
    c.closeOutRunning.insert(shiftId);
    auto run = std::shared_ptr<Run>(new Run{c, flows, origin, shiftId, c.canApprove(), {}});
    run->done.start();
    // Taken before the steps begin, since a run can end inside them, for instance when the gate
    // refuses at once.
    QFuture<void> answer = run->done.future();
    try {
        // The round is skipped when no machine needs closing or no such flow is given, and the
        // confirmation follows directly.
        if (c.machinesNeedingClosing().isEmpty() || !flows.openCloseMeters) {
            confirmThenSign(run);
            return answer;
        }
        whenFinished(&c, flows.openCloseMeters(origin, shiftId), [run](QFuture<QVariant> round) {
            if (!run->origin) {
                run->finish();
                return;
            }
            // A round closed without a result counts as unfinished, the same as an explicit false.
            const bool finished = round.resultCount() > 0 && round.result().toBool();
            LogsheetController& c = run->c;
            // The readings are refreshed after an unfinished round too, so the gate's sentence
            // below takes account of what was entered before the user left it.
            whenFinished(&c, c.refreshReadings(), [run, finished](QFuture<void>) {
                if (!run->origin) {
                    run->finish();
                    return;
                }
                if (!finished) {
                    // An unfinished round never leads to the confirmation. The user is told why
                    // only when the gate still has something to name.
                    if (const auto block = run->c.closeOutBlock()) run->say(lp::leftUnfinished(*block, run->approve));
                    run->finish();
                    return;
                }
                confirmThenSign(run);
            });
        });
    } catch (...) {
        // Catches what is thrown before this function returns, such as by opening the meter round.
        // The caller gets it through the future, and the shift does not stay in the running set.
        run->finish(std::current_exception());
    }
    return answer;
}

}  // namespace close_out_dock
}  // namespace qrd
