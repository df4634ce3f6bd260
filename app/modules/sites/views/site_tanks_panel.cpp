/*
 * Lists the diesel tanks the controller holds for one site and runs the dialogs that add, edit or
 * end one. The controller's tank and error signals queue a render, which matches the new list to
 * the existing rows by tank id and makes or refreshes rows as needed. A button starts a flow:
 * _edit or _end opens a dialog, waits for its answer and hands the write to the controller through
 * afterWrites. The flows don't touch the rows themselves; a change reaches the screen when the
 * controller signals it. Since a dialog can outlast the controller or the page, the flows hold
 * weak pointers and check them after each wait.
 */
#include "app/modules/sites/views/site_tanks_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/components/common/app_dialog.h"
#include "app/components/common/ledger.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/futures.h"
#include "app/modules/diesel/diesel_entry_rules.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/site_tanks_rules.h"
#include "app/modules/sites/views/site_view_parts.h"
#include "app/theme/app_theme.h"

namespace qrd {

using namespace site_tanks_panel;

namespace {

// Climbs from the widget itself to the nearest AppDialog and refits it if it is open. A form calls
// this after an error line appears or goes, since that changes its height. Outside a dialog, or
// with a null widget, nothing happens.
void refitDialogOf(QWidget* w) {
    for (QWidget* up = w; up; up = up->parentWidget()) {
        if (auto* d = qobject_cast<AppDialog*>(up)) {
            if (d->isOpen()) d->refit();
            return;
        }
    }
}

// Enter, without a modifier, in a field of several lines presses `button`;
// Shift+Enter breaks the line.
class EnterPresses final : public QObject {
public:
    EnterPresses(QAbstractButton* button, QObject* parent) : QObject(parent), button_(button) {}

protected:
    // Returning false lets the field handle the key as usual; returning true swallows it. A plain
    // Enter is swallowed even when the button is disabled or gone, so it can't slip a line break
    // into the text.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() != Qt::NoModifier)
            return false;
        if (button_ && button_->isEnabled()) button_->click();
        return true;
    }

private:
    // Weak, because the filter doesn't own the button: once the button is destroyed this turns
    // null and the click is skipped.
    QPointer<QAbstractButton> button_;
};

}  // namespace

// ---- a row ----

QString _TankRow::keyOf(const DieselTank& t, bool mayManage) {
    // Joins the id, code, name, capacity text and the right (1 or 0) into one string, such as
    // a1|T3|Diesel Bay|...|1. setTank works it out again whenever the tank is replaced.
    return t.id + QLatin1Char('|') + t.code + QLatin1Char('|') + t.name + QLatin1Char('|') +
           site_tanks::capacityText(t.capacityL) + QLatin1Char('|') + QString::number(mayManage);
}

// The edit and end buttons are made here or not at all, so a row can't gain or lose them later;
// when the right changes, SiteTanksPanel::render deletes the row and makes a new one. setTank
// comes last because it writes into texts_, which must exist by then.
_TankRow::_TankRow(const DieselTank& tank, bool mayManage, std::function<void(const DieselTank&)> onEdit,
                   std::function<void(const DieselTank&)> onEnd, QWidget* parent)
    : QWidget(parent), tank_(tank), key_(keyOf(tank, mayManage)) {
    setObjectName(QStringLiteral("sites.tanks.") + tank.id);
    const AppThemeData& t = AppThemeContext::of(parent);
    AppTheme::setSurface(this, {t.scheme.surfaceContainerLow, t.scheme.outlineVariant, 12, 1});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    auto* pump = new ConIcon(QStringLiteral("assets/icons/nav/diesel.svg"), 20);
    AppTheme::setInk(pump, t.scheme.onSurfaceVariant);
    row->addWidget(pump, 0, Qt::AlignVCenter);
    texts_ = new site_parts::TwoLines(site_parts::TwoLines::First::strong, this);
    texts_->setObjectName(QStringLiteral("sites.tanks.texts"));
    row->addWidget(texts_, 1);
    if (mayManage) {
        auto* edit = new site_parts::IconButton(QStringLiteral("assets/icons/ui/edit.svg"), QStringLiteral("Edit"),
                                                QStringLiteral("sites.tanks.") + tank.id + QStringLiteral(".edit"), this);
        auto* end = new site_parts::IconButton(QStringLiteral("assets/icons/ui/minus_circle.svg"),
                                               QStringLiteral("End this tank"),
                                               QStringLiteral("sites.tanks.") + tank.id + QStringLiteral(".end"), this);
        // Reads tank_ at the click rather than capturing the constructor's tank, so after a
        // setTank the dialog opens on the newer figures. The end button does the same.
        connect(edit, &QAbstractButton::clicked, this, [this, onEdit] {
            if (onEdit) onEdit(tank_);
        });
        connect(end, &QAbstractButton::clicked, this, [this, onEnd] {
            if (onEnd) onEnd(tank_);
        });
        row->addWidget(edit, 0, Qt::AlignVCenter);
        row->addWidget(end, 0, Qt::AlignVCenter);
        edit_ = edit;
        end_ = end;
    }
    setTank(tank);
}

void _TankRow::setTank(const DieselTank& tank) {
    tank_ = tank;
    key_ = keyOf(tank, mayManage());
    const QString title = site_tanks::titleOf(tank);
    // Compared before setTexts below replaces the old title; the other way round the two would
    // already be equal and the tooltip would stay behind.
    if (texts_->first() != title) texts_->setToolTip(title.toHtmlEscaped());  // the whole of a cut title
    texts_->setTexts(title, site_tanks::capacityText(tank.capacityL));
}

QString _TankRow::titleText() const { return texts_->first(); }
QString _TankRow::capacityText() const { return texts_->second(); }

// ---- the add and edit dialog ----

_TankDialog::_TankDialog(const Site& site, const std::optional<DieselTank>& editing, SitesController& controller,
                         QWidget* parent)
    : QWidget(parent),
      site_(site),
      editing_(editing),
      controller_(&controller),
      codeText_(editing ? editing->code : QString()),
      nameText_(editing ? editing->name : QString()),
      capText_(editing && editing->capacityL ? diesel_entry_rules::dieselNumber(*editing->capacityL) : QString()) {
    // The three texts were filled in the initialiser list, before the fields that point at them
    // are made. A new tank starts with empty texts, and a tank without a capacity starts with that
    // field empty, which submit reads back as no capacity.
    setObjectName(QStringLiteral("sites.tank.form"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    code_ = new AppTextField({.label = QStringLiteral("Code"),
                              .controller = &codeText_,
                              .icon = FieldIcon::tag,
                              .onChanged =
                                  [this](const QString& typed) {
                                      // The clash follows the typing; the other checks wait for Save.
                                      std::optional<QString> clash;
                                      // When editing, the tank's own id goes along, so that its
                                      // unchanged code can be told from the same code on another
                                      // tank. A new tank has no id to send.
                                      if (controller_)
                                          clash = controller_->tankCodeClash(
                                              site_, typed, editing_ ? std::optional(editing_->id) : std::nullopt);
                                      // No clash clears the field's error, including one that Save
                                      // put there, such as for a code left empty.
                                      code_->setError(clash);
                                      refit();
                                  },
                              .supporting = QStringLiteral("What is painted on it: T3.")},
                             this);
    code_->setObjectName(QStringLiteral("sites.tank.code"));
    name_ = new AppTextField({.label = QStringLiteral("Name"),
                              .controller = &nameText_,
                              .onChanged =
                                  [this](const QString&) {
                                      // Typing takes away the error of the last Save but doesn't
                                      // check the name again. The dialog is refitted just when an
                                      // error was there to remove, not at each keystroke.
                                      if (name_->error()) {
                                          name_->setError(std::nullopt);
                                          refit();
                                      }
                                  },
                              .supporting = QStringLiteral("What people call it: Diesel Bay.")},
                             this);
    name_->setObjectName(QStringLiteral("sites.tank.name"));
    // Limits the characters, not their order: letters and a minus sign are kept out, but a text
    // like 1,,2. still matches. Whether it makes a number is left to capacityProblem on Save.
    auto* filter = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9., ]*")), this);
    cap_ = new AppTextField({.label = QStringLiteral("Capacity (L)"),
                             .controller = &capText_,
                             .keyboardType = KeyboardKind::decimal,
                             .onChanged =
                                 [this](const QString&) {
                                     if (cap_->error()) {
                                         cap_->setError(std::nullopt);
                                         refit();
                                     }
                                 },
                             .inputFilter = filter,
                             .supporting = QStringLiteral("Optional. The book warns when it says more.")},
                            this);
    cap_->setObjectName(QStringLiteral("sites.tank.capacity"));
    column->addWidget(code_);
    column->addWidget(name_);
    column->addWidget(cap_);
}

void _TankDialog::refit() { refitDialogOf(this); }

// Runs the checks on the trimmed texts and sets the three errors together, so one press of Save
// shows what is wrong in each field. Any error gives nullopt; otherwise the draft carries the
// trimmed texts.
std::optional<_TankDraft> _TankDialog::submit() {
    const QString code = codeText_.text().trimmed();
    const QString name = nameText_.text().trimmed();
    const QString cap = capText_.text().trimmed();
    std::optional<QString> codeError = site_tanks::codeProblem(code);
    // Looked up again although typing does it too: a form saved untouched may not have been
    // checked, and the tank list may have changed since the last keystroke. A code that already
    // has a problem of its own keeps that message instead.
    if (!codeError && controller_)
        codeError = controller_->tankCodeClash(site_, code, editing_ ? std::optional(editing_->id) : std::nullopt);
    const std::optional<QString> nameError = site_tanks::nameProblem(name);
    const std::optional<QString> capError = site_tanks::capacityProblem(cap);
    code_->setError(codeError);
    name_->setError(nameError);
    cap_->setError(capError);
    refit();
    if (codeError || nameError || capError) return std::nullopt;
    // An empty capacity is a valid answer and stays nullopt, so clearing the field while editing
    // hands on a tank without one.
    return _TankDraft{code, name, cap.isEmpty() ? std::nullopt : diesel_entry_rules::parseDieselNumber(cap)};
}

// Opens the dialog and returns at once; the draft arrives through the future. Callers must allow
// for a future that finishes without a result, which is how a dismissed dialog can end.
QFuture<std::optional<_TankDraft>> _TankDialog::ask(QWidget* context, SitesController& controller, const Site& site,
                                                     const std::optional<DieselTank>& editing) {
    auto* d = new AppDialog(editing ? QStringLiteral("Edit tank") : QStringLiteral("Add a diesel tank"), context);
    d->setObjectName(QStringLiteral("sites.tank.dialog"));
    ModalAnswer<_TankDraft> answer(d);
    auto* form = new _TankDialog(site, editing, controller, d);
    d->setContent(form);
    d->addAction(QStringLiteral("Cancel"), [d] { d->dismiss(); }, DialogActionStyle::text,
                 QStringLiteral("sites.tank.cancel"));
    // A form that fails its checks gives no answer, so the errors submit has just set stay in view
    // and Save can be pressed again.
    QPushButton* save = d->addAction(
        QStringLiteral("Save"),
        [answer, form] {
            if (auto draft = form->submit()) answer.give(*draft);
        },
        DialogActionStyle::filled, QStringLiteral("sites.tank.save"));
    d->setDefaultAction(save);
    d->open(form->codeField()->editor());
    return answer.future();
}

// ---- the end dialog ----

_EndDialog::_EndDialog(const DieselTank& tank, const std::optional<QString>& blocked, QWidget* parent)
    : QWidget(parent), blocked_(blocked.has_value()) {
    // Builds one of two forms: with a block, the explanation and a notice; without one, the
    // explanation and a field for the reason.
    setObjectName(QStringLiteral("sites.tank.end.form"));
    setAccessibleName(QStringLiteral("End ") + tank.code);
    const AppThemeData& t = AppThemeContext::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(site_parts::label(this,
                                        QStringLiteral("The tank leaves the Diesel page. Its sheets and fills stay on "
                                                       "record with its name on them."),
                                        t.textTheme.bodyMedium, t.scheme.onSurfaceVariant,
                                        QStringLiteral("sites.tank.end.text")));
    // The reason field isn't made here, so reason_ may not be used on a blocked form; submit
    // checks for that.
    if (blocked) {
        auto* notice = new GridNotice(*blocked, {}, this);
        notice->setObjectName(QStringLiteral("sites.tank.end.blocked"));
        column->addWidget(notice);
        return;
    }
    reason_ = new AppTextField({.label = QStringLiteral("Reason"),
                                .controller = &reasonText_,
                                .maxLines = 2,
                                .onChanged =
                                    [this](const QString&) {
                                        if (reason_->error()) {
                                            reason_->setError(std::nullopt);
                                            refitDialogOf(this);
                                        }
                                    }},
                               this);
    reason_->setObjectName(QStringLiteral("sites.tank.end.reason"));
    column->addWidget(reason_);
}

// Gives the trimmed reason, or nullopt when there is none. A reason of blanks counts as missing: "
// " trims to an empty text and the field shows kNoReason.
std::optional<QString> _EndDialog::submit() {
    if (blocked_ || !reason_) return std::nullopt;
    const QString reason = reasonText_.text().trimmed();
    if (reason.isEmpty()) {
        reason_->setError(site_tanks::kNoReason);
        refitDialogOf(this);
        return std::nullopt;
    }
    return reason;
}

// Asks for the reason to end the tank. With a block the dialog has just a Close button and nothing
// that gives an answer, so the caller sees the same outcome as after Cancel and ends nothing.
QFuture<std::optional<QString>> _EndDialog::ask(QWidget* context, const DieselTank& tank,
                                                 const std::optional<QString>& blocked) {
    auto* d = new AppDialog(QStringLiteral("End ") + tank.code, context);
    d->setObjectName(QStringLiteral("sites.tank.end"));
    // The title holds the tank's code, which is typed by people. As plain text, a code with angle
    // brackets shows as written instead of being read as markup.
    d->titleLabel()->setTextFormat(Qt::PlainText);
    ModalAnswer<QString> answer(d);
    auto* form = new _EndDialog(tank, blocked, d);
    d->setContent(form);
    if (blocked) {
        QPushButton* close = d->addAction(QStringLiteral("Close"), [d] { d->dismiss(); }, DialogActionStyle::text,
                                          QStringLiteral("sites.tank.end.close"));
        d->setDefaultAction(close);
        d->open(close);
        return answer.future();
    }
    d->addAction(QStringLiteral("Cancel"), [d] { d->dismiss(); }, DialogActionStyle::text,
                 QStringLiteral("sites.tank.end.cancel"));
    // The danger button stands in the foot beside Cancel.
    auto* confirm = new LedgerDangerButton(QStringLiteral("End this tank"), [answer, form] {
        // An empty reason gives no answer; submit has then marked the field and the dialog waits.
        if (auto reason = form->submit()) answer.give(*reason);
    });
    confirm->setObjectName(QStringLiteral("sites.tank.end.confirm"));
    confirm->setMinimumWidth(132);
    // Cancel is the sole action added so far, so it is the first in the list; value(0) gives null
    // rather than failing if the list is empty. The loop looks for the layout that holds it:
    // indexOf is -1 for the others, and with Cancel at 1 the danger button goes in at 2.
    if (QPushButton* cancel = d->actions().value(0)) {
        for (QBoxLayout* foot : d->findChildren<QBoxLayout*>()) {
            const int at = foot->indexOf(cancel);
            if (at < 0) continue;
            foot->insertWidget(at + 1, confirm);
            break;
        }
    }
    // The button was made without a parent and gets one from the layout that takes it in. If no
    // layout did, it goes under the reason field instead; otherwise it would belong to no window.
    // The cast holds because the form's constructor gives it a QVBoxLayout.
    if (!confirm->parentWidget()) static_cast<QBoxLayout*>(form->layout())->addWidget(confirm, 0, Qt::AlignRight);
    d->setDefaultAction(confirm);
    // The reason field has two lines, where Enter would otherwise break the line instead of
    // confirming. The filter belongs to the dialog and goes with it.
    form->reasonField()->editor()->installEventFilter(new EnterPresses(confirm, d));
    d->open(form->reasonField()->editor());
    return answer.future();
}

// Adds a tank when none is passed, otherwise edits that one. The returned future covers the whole
// flow, from opening the dialog to the end of the save, and also finishes when the dialog is
// dismissed. The promise is shared because a QPromise can't be copied and both nested callbacks
// need it.
QFuture<void> site_tanks_panel::_edit(QWidget* context, SitesController& controller, const Site& site,
                                      const std::optional<DieselTank>& tank) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> out = done->future();
    QPointer<SitesController> c(&controller);
    whenFinished(
        &controller, _TankDialog::ask(context, controller, site, tank),
        [c, site, tank, done](QFuture<std::optional<_TankDraft>> f) {
            // resultCount is asked first, since result() may not be called on a future that
            // finished empty. No result and an empty result both mean there is nothing to save.
            const std::optional<_TankDraft> draft = f.resultCount() ? f.result() : std::nullopt;
            if (!draft || !c) return done->finish();
            // The save is passed as a function, not started here, so afterWrites decides when it
            // runs. Its bool isn't read: the flow finishes either way, and the panel shows
            // whatever text controller_.error holds.
            whenFinished(
                c.data(),
                // Run only while the controller (its context) lives.
                c->afterWrites(c.data(),
                               [c, site, tank, d = *draft] {
                                   return c->saveTank(site, tank, d.code, d.name, d.capacityL);
                               }),
                [done](QFuture<bool>) { done->finish(); }, QStringLiteral("site tank save"));
        },
        QStringLiteral("site tank dialog"));
    return out;
}

// Ends a tank in four steps, each started when the one before has finished: read the running
// sheet, work out the block, ask for the reason, file the end. The returned future finishes at
// whichever step the flow stops.
QFuture<void> site_tanks_panel::_end(QWidget* context, SitesController& controller, const Site& site,
                                     const DieselTank& tank) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> out = done->future();
    QPointer<SitesController> c(&controller);
    QPointer<QWidget> page(context);
    // The server's word on the running shift's sheet first; the block is
    // worked out from the lists as they then stand.
    whenFinished(
        &controller, controller.readRunningSheet(tank, site),
        [c, page, site, tank, done](QFuture<void>) {
            // The page may have been closed or hidden while the sheet was being read. The flow
            // then stops quietly, so no dialog opens over a page the user has left.
            if (!c || !page || !page->isVisible()) return done->finish();
            whenFinished(
                c.data(), _EndDialog::ask(page, tank, c->tankEndBlock(tank, site)),
                [c, site, tank, done](QFuture<std::optional<QString>> f) {
                    const std::optional<QString> reason = f.resultCount() ? f.result() : std::nullopt;
                    // A blocked tank stops here as well, since its dialog can give no reason.
                    if (!reason || !c) return done->finish();
                    whenFinished(
                        c.data(),
                        c->afterWrites(c.data(),
                                       [c, site, tank, why = *reason] { return c->endTank(tank, site, why); }),
                        [done](QFuture<bool>) { done->finish(); },
                        QStringLiteral("site tank end"));
                },
                QStringLiteral("site tank end dialog"));
        },
        QStringLiteral("site tank sheet"));
    return out;
}

// ---- the panel ----

SiteTanksPanel::SiteTanksPanel(SitesController& controller, const Site& site, QWidget* parent)
    : QWidget(parent), controller_(controller), site_(site) {
    // Makes the fixed parts once, including those that exclude each other, such as the add button
    // and the line about the missing right. render then picks which of them show, so it runs at
    // the end, when they all exist.
    setObjectName(QStringLiteral("sites.tanks"));
    const AppThemeData& t = AppThemeContext::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(site_parts::label(this, QStringLiteral("Diesel tanks"), t.textTheme.titleMedium, t.scheme.onSurface,
                                        QStringLiteral("sites.tanks.heading")));
    column->addWidget(site_parts::label(this, kLine, t.textTheme.bodySmall, t.scheme.onSurfaceVariant,
                                        QStringLiteral("sites.tanks.line")));
    none_ = site_parts::label(this, QStringLiteral("None yet."), t.textTheme.bodySmall, t.scheme.onSurfaceVariant,
                              QStringLiteral("sites.tanks.none"));
    column->addWidget(none_);
    rowsHolder_ = new QVBoxLayout;
    rowsHolder_->setSpacing(8);
    column->addLayout(rowsHolder_);
    add_ = site_parts::addButton(this, QStringLiteral("Add a tank"), QStringLiteral("sites.tanks.add"));
    // lastFlow_ keeps just the latest flow. Replacing it doesn't stop an earlier one, whose
    // promise is held by its own callbacks.
    connect(add_, &QPushButton::clicked, this, [this] { lastFlow_ = _edit(this, controller_, site_, std::nullopt); });
    column->addWidget(add_, 0, Qt::AlignLeft);
    noPermission_ = site_parts::label(this, site_tanks::kNeedsRight, t.textTheme.bodySmall, t.scheme.onSurfaceVariant,
                                      QStringLiteral("sites.tanks.no_permission"));
    column->addWidget(noPermission_);
    error_ = site_parts::label(this, QString(), t.textTheme.bodyMedium, t.colors.danger, QStringLiteral("sites.tanks.error"));
    error_->hide();
    column->addWidget(error_);
    // Both signals lead to the same queued render, so a tank list and an error that change
    // together are drawn once.
    for (const ObservableSignal* s : {controller_.tanks.signal(), controller_.error.signal()})
        connect(s, &ObservableSignal::changed, this, [this] { scheduleRender(); });
    render();
}

// Queues one render on the event loop however many signals come before it runs; pending_ marks
// that one is waiting. Queuing also keeps render, which can delete rows, from running in the
// middle of whatever raised the signal. With the panel as context, the call is dropped if the
// panel is destroyed first.
void SiteTanksPanel::scheduleRender() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

// Draws at once, without waiting for the event loop. A render already queued isn't cancelled and
// runs again later.
void SiteTanksPanel::renderNow() { render(); }

// Follows order_, because the hash that holds the rows has no order of its own.
QList<_TankRow*> SiteTanksPanel::rows() const {
    QList<_TankRow*> out;
    for (const QString& id : order_) out.append(rows_.value(id));
    return out;
}

// Brings the rows, the add button or refusal line, and the error into step with the controller.
// Rows that still fit are kept and updated in place rather than rebuilt. pending_ is cleared
// first, so a signal raised while this runs queues another render.
void SiteTanksPanel::render() {
    pending_ = false;
    const QList<DieselTank> open = controller_.tanksFor(site_.id);
    const bool may = controller_.canManageTanksAt(site_.id);
    // isVisibleTo asks whether the label would show if the panel did. isVisible would be false for
    // as long as the panel itself is hidden, and the comparison would go wrong.
    if (none_->isVisibleTo(this) != open.isEmpty()) none_->setVisible(open.isEmpty());

    bool parts = false;
    QHash<QString, _TankRow*> kept;
    QStringList order;
    for (const DieselTank& tank : open) {
        // Taking the row out leaves in rows_ the rows whose tanks are no longer listed. With rows
        // for A and B and a list of B and C, B is taken over, C is made and A is left behind for
        // placeRows.
        _TankRow* row = rows_.take(tank.id);
        // The buttons are fixed when a row is made, so a changed right needs a new row; the null
        // pointer leads to the branch that makes one.
        if (row && row->mayManage() != may) {
            delete row;
            row = nullptr;
        }
        // New figures for a known tank go into the same row, which leaves its buttons in place and
        // doesn't count as a change of parts.
        if (row && !(row->tank() == tank)) row->setTank(tank);
        if (!row) {
            parts = true;
            QPointer<SiteTanksPanel> self(this);
            row = new _TankRow(
                tank, may,
                [self](const DieselTank& shown) {
                    // The row passes the tank it shows at that moment, which may be newer than the
                    // one it was made with.
                    if (self) self->lastFlow_ = _edit(self, self->controller_, self->site_, shown);
                },
                [self](const DieselTank& shown) {
                    if (self) self->lastFlow_ = _end(self, self->controller_, self->site_, shown);
                },
                this);
        }
        kept.insert(tank.id, row);
        order.append(tank.id);
    }
    // The call stands before the || on purpose: with parts first, a true value would skip it and
    // the rows wouldn't be placed. The same goes for showAddOrRefusal below.
    parts = site_parts::placeRows(rowsHolder_, rows_, std::move(kept), order, this) || parts;
    order_ = order;
    parts = site_parts::showAddOrRefusal(this, add_, noPermission_, may) || parts;
    const QString error = controller_.error().value_or(QString());
    if (error_->text() != error) error_->setText(error);
    // True when the label shows without a text or is hidden with one, the two cases where its
    // visibility has to change.
    if (error_->isVisibleTo(this) == error.isEmpty()) error_->setVisible(!error.isEmpty());
    // Comes last, so the listener finds the new rows and buttons in place. A render that changes
    // nothing but texts doesn't call it.
    if (parts && onParts_) onParts_();
}

}  // namespace qrd
