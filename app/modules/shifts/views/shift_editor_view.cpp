/*
 * Lets a user open a new shift or change a stored one with its roster, and hands the result to the
 * controller. _ShiftEditorState keeps the draft and its rules; ShiftEditorView builds the widgets
 * once, their callbacks write into the draft, and render() copies what follows from it back to the
 * screen. Controller signals queue a render, while roster changes and saving render at once. New
 * or stored is settled at construction from the controller's `editing`, which must be set before.
 * Saving is asynchronous: success closes the editor, failure keeps the draft.
 */
#include "app/modules/shifts/views/shift_editor_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/common/keyboard_return.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/futures.h"
#include "app/core/shift_pattern.h"
#include "app/core/uuid.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shifts/controllers/shifts_controller.h"
#include "app/modules/shifts/shift_moves.h"
#include "app/modules/shifts/views/shifts_view.h"
#include "app/theme/app_theme.h"

namespace qrd {

using namespace shifts;

namespace {

// The shift's crew picker works with strings, so "Not set" needs a value of its own; the picker's
// onChanged turns it back into no crew.
const QString kNoCrew = QStringLiteral("*");

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setProperty("divider", true);
    return line;
}

// A picker that cannot be changed is no stop of the keyboard's walk.
void fixed(DropdownBase* d, bool enabled) {
    // Nothing here gives the focus policy back, so this suits a picker whose enabled state is
    // settled when it is built.
    if (!enabled) d->button()->setFocusPolicy(Qt::NoFocus);
}

void showIf(QWidget* w, bool shown) {
    // isVisibleTo tells whether the widget would show once its parent does, so the comparison also
    // holds while the page is still hidden. isVisible would report false for a child of a hidden
    // page whatever its own setting.
    if (w && w->isVisibleTo(w->parentWidget()) != shown) w->setVisible(shown);
}

void setTextIf(QLabel* l, const QString& text) {
    // render() runs on many signals, and an unchanged label is left alone.
    if (l->text() != text) l->setText(text);
}

// None when the controller's clock gives a time that does not convert; the createdAt it feeds is
// then left empty.
std::optional<Instant> nowUtc(const ShiftsController& c) {
    if (auto at = Instant::fromQDateTime(c.now())) return at->toUtc();
    return std::nullopt;
}

// A picker's options as a key, to set them again only when they changed.
template <class T>
QStringList keyOf(const QList<DropdownOption<T>>& options) {
    // The order counts as well: the same options in another order give another key.
    QStringList out;
    for (const auto& o : options) out << o.label + QLatin1Char('|') + o.detail.value_or(QString()) + QLatin1Char('|') +
                                             o.search.value_or(QString());
    return out;
}

// The icon in one colour, dimmed to 40 % while its button is disabled.
QIcon tinted(const QString& asset, const QColor& color, qreal dpr) {
    QIcon icon(QPixmap::fromImage(renderTintedIcon(asset, 18, color, dpr)));
    QColor dim = color;
    // Scales the colour's own alpha, so a colour that is already half transparent (0.5) becomes
    // 0.2. Without a pixmap for QIcon::Disabled, Qt would derive a disabled look from the normal
    // one itself.
    dim.setAlphaF(color.alphaF() * 0.4);
    icon.addPixmap(QPixmap::fromImage(renderTintedIcon(asset, 18, dim, dpr)), QIcon::Disabled);
    return icon;
}

}  // namespace

// ---- the state ----

_ShiftEditorState::_ShiftEditorState(ShiftsController& controller, AuthService* auth)
    : controller_(controller), auth_(auth ? auth : controller.auth()) {
    // Takes the controller's `editing` as it stands now and fills the draft from it; later changes
    // to `editing` are not followed. A new shift gets its id here and not on saving, because
    // roster entries added before the save already carry it as their shiftId, and a save tried
    // again after a failure uses the same id.
    _existing = controller_.editing();
    if (_existing) {
        const Shift& s = *_existing;
        _id = s.id;
        _siteId = s.siteId;
        _date = s.shiftDate.toLocal().date();
        _kind = s.shiftType;
        _crew = s.crew;
        _clerkId = s.tallyClerkId;
        _supervisorId = s.supervisorId;
        _weather.setText(s.weather.value_or(QString()));
        _notes.setText(s.notes.value_or(QString()));
        _roster = controller_.rosterFor(s.id);
    } else {
        _id = uuid::uuidV4();
        _date = _today();
    }
}

bool _ShiftEditorState::_editable() const {
    // The stored shift's right at its own pit; for a new one shift.open at
    // some pit (the site picker offers only those).
    return controller_.mayWrite(_existing);
}

std::optional<QString> _ShiftEditorState::readOnlyReason() const {
    if (_editable()) return std::nullopt;
    // rightFor answers logsheet.approve from pending approval onwards, so from that status on the
    // notice speaks of the approval right. An open or in-progress shift, and a new one, gets the
    // notice about shift.open.
    if (_existing && rightFor(_existing->status) == kApprove) return kSignedOff;
    return kNeedsOpen;
}

// None when no site is chosen and also when the chosen id is not in the controller's list.
// _window() then falls back to the default hours, and the window line says "the site" in place of
// a code.
std::optional<Site> _ShiftEditorState::_site() const {
    if (!_siteId) return std::nullopt;
    for (const Site& s : controller_.sites())
        if (s.id == *_siteId) return s;
    return std::nullopt;
}

QDate _ShiftEditorState::_today() const { return controller_.now().date(); }

// The hours the shift would be saved with, which render() also shows in the window line, so the
// user sees what shiftToSave() will store.
ShiftHours _ShiftEditorState::_window() const {
    // A stored shift keeps its hours: the pit's day start may have moved
    // since, and its loads, readings and stops lie in the stored window.
    if (_existing) return {_existing->startsAt.toUtc(), _existing->endsAt.toUtc()};
    const std::optional<Site> site = _site();
    // Without a known site a default ShiftSpec supplies the numbers. For a site with day start 7
    // and shift length 8, a night shift runs from 15:00 to 23:00.
    const ShiftSpec spec = site ? ShiftSpec::forSite(site->dayStartHour, site->shiftHours) : ShiftSpec();
    return windowOf(_date, _kind, spec.dayStartHour(), spec.shiftHours());
}

std::optional<QString> _ShiftEditorState::_validate() const { return validate(_siteId.has_value(), _clerkId.has_value()); }

// Builds the record from the draft. For a stored shift the organisation, status, date, hours and
// stamps come from _existing, so the form cannot alter them. updatedAt is not set here. The
// fallback to an empty siteId is not reached through _save(), which refuses a draft without a site
// first.
Shift _ShiftEditorState::shiftToSave(const QString& orgId) const {
    const ShiftHours hours = _window();
    Shift s;
    s.id = _id;
    s.orgId = _existing ? _existing->orgId : orgId;
    s.siteId = _siteId.value_or(QString());
    s.shiftDate = Instant::localMidnight(_date);
    s.shiftType = _kind;
    s.startsAt = hours.start;
    s.endsAt = hours.end;
    s.crew = _crew;
    s.status = _existing ? _existing->status : ShiftStatus::open;
    s.tallyClerkId = _clerkId;
    s.supervisorId = _supervisorId;
    s.weather = trimmedOrNone(_weather.text());
    s.notes = trimmedOrNone(_notes.text());
    if (_existing) {
        // Replaces the midnight computed above. That one passes through this computer's time zone
        // and may be another instant than the stored one, which would move the shift's date on a
        // mere edit of its notes.
        s.shiftDate = _existing->shiftDate;
        s.openedAt = _existing->openedAt;
        s.closedAt = _existing->closedAt;
        s.approvedAt = _existing->approvedAt;
        s.createdAt = _existing->createdAt;
    } else {
        // Stamped now: an empty stamp would be stored as null.
        s.createdAt = nowUtc(controller_);
    }
    return s;
}

// No future means that nothing was started and _error holds the reason; a future means the save is
// under way and its outcome comes later. An error from an earlier attempt is cleared once the site
// and clerk are there.
std::optional<QFuture<bool>> _ShiftEditorState::_save() {
    if (auto problem = _validate()) {
        _error = problem;
        return std::nullopt;
    }
    _error.reset();
    QString org;
    // A missing service, a missing user and a missing or blank organisation all leave the string
    // empty, which is refused below. A stored shift skips both steps, since shiftToSave() takes
    // its organisation from _existing.
    if (!_existing && auth_ && auth_->user()) org = auth_->user()->orgId.value_or(QString()).trimmed();
    if (!_existing && org.isEmpty()) {
        _error = kNoOrganisation;
        return std::nullopt;
    }
    // _removed goes along with the roster, so that entries taken off since loading can be deleted
    // in the same save.
    return controller_.save(shiftToSave(org), _roster, _removed);
}

// Has three outcomes: a person already on the roster is refused with an error, one taken off
// earlier gets the old entry back, and anyone else gets a new entry. False is returned for the
// refusal alone. The change stays in the draft until the shift is saved.
bool _ShiftEditorState::_addToRoster(const QString& userId, std::optional<CrewCode> crew) {
    for (const ShiftAssignment& a : _roster) {
        if (a.userId == userId) {
            _error = ShiftsController::kPersonTwice;
            return false;
        }
    }
    _error.reset();
    // The crew picked for the person wins over the shift's: on a crew B shift, a person added
    // without a pick gets B, one added with C gets C. The value is copied, so changing the shift's
    // crew later leaves entries already on the roster as they are.
    const std::optional<CrewCode> onShift = crew ? crew : _crew;
    // Taken off and put back before saving: the stored entry comes back
    // (its id and stamp), with the crew picked now. Nothing is deleted or
    // made anew for them.
    for (qsizetype i = 0; i < _removed.size(); ++i) {
        if (_removed[i].userId != userId) continue;
        // takeAt also takes the entry out of _removed; left there, the save would receive the same
        // entry both to keep and to delete. The return ends the loop, whose index no longer fits
        // the shortened list.
        ShiftAssignment back = _removed.takeAt(i);
        back.crew = onShift;
        _roster.append(back);
        return true;
    }
    ShiftAssignment a;
    // The entry needs its own id already in the draft, because _removeFromRoster() and the row
    // keys tell entries apart by id and not by person.
    a.id = uuid::uuidV4();
    a.shiftId = _id;
    a.userId = userId;
    a.crew = onShift;
    a.createdAt = nowUtc(controller_);
    _roster.append(a);
    return true;
}

// Takes an entry off the draft roster and, if the controller has it stored, remembers it for
// deletion. An entry added in this session is just dropped, because there is nothing stored to
// delete.
void _ShiftEditorState::_removeFromRoster(const ShiftAssignment& entry) {
    const auto gone = std::remove_if(_roster.begin(), _roster.end(),
                                     [&](const ShiftAssignment& a) { return a.id == entry.id; });
    // remove_if moves the kept entries to the front and returns where the rest begins, so the end
    // here means no entry had that id.
    if (gone == _roster.end()) return;
    _roster.erase(gone, _roster.end());
    // Held in a local so that the begin and end used below belong to one list.
    const QList<ShiftAssignment> stored = controller_.assignments();
    const bool isStored =
        std::any_of(stored.begin(), stored.end(), [&](const ShiftAssignment& a) { return a.id == entry.id; });
    const bool already =
        std::any_of(_removed.begin(), _removed.end(), [&](const ShiftAssignment& a) { return a.id == entry.id; });
    if (isStored && !already) {
        // The stored entry is deleted on save, as it is stored.
        ShiftAssignment kept = entry;
        // The draft entry may differ from the stored one, for instance after the person was taken
        // off and put back with another crew. The stored version replaces it here.
        for (const ShiftAssignment& a : stored)
            if (a.id == entry.id) kept = a;
        _removed.append(kept);
    }
}

// Builds picker options with the person's id as value and the name as label. The employee number
// shows as detail when there is one, and the last field joins name, email and number as the text
// to search.
QList<DropdownOption<QString>> _ShiftEditorState::_peopleOptions(const QList<AppUser>& users) const {
    QList<DropdownOption<QString>> out;
    out.reserve(users.size());
    for (const AppUser& u : users) {
        const QString number = u.employeeNo.value_or(QString());
        const QString name = controller_.personName(u.id);
        DropdownOption<QString> o{u.id, std::nullopt, name,
                                  number.isEmpty() ? std::nullopt : std::optional<QString>(number),
                                  name + QLatin1Char(' ') + u.email + QLatin1Char(' ') + number};
        out.append(std::move(o));
    }
    return out;
}

QList<Site> _ShiftEditorState::siteChoices() const {
    QList<Site> out;
    for (const Site& s : controller_.sites()) {
        // The site already chosen stays in the list even when it is inactive or the user lacks the
        // right there; otherwise the picker would have no entry for a stored shift's own site.
        const bool own = _siteId && s.id == *_siteId;
        if (!own && !s.isActive) continue;
        // A new shift is offered the pits where it may be opened.
        if (_isNew() && !own && !(auth_ && auth_->canAt(kShiftOpen, s.id))) continue;
        out.append(s);
    }
    return out;
}

// Used for both the clerk and the supervisor picker. The list comes by value, so adding to it
// leaves the source untouched. A chosen id that the controller's users do not contain adds
// nothing.
QList<AppUser> _ShiftEditorState::keeping(QList<AppUser> offered, const std::optional<QString>& chosen) const {
    if (!chosen) return offered;
    for (const AppUser& u : offered)
        if (u.id == *chosen) return offered;
    // The person the shift names stays shown, even without the role now.
    for (const AppUser& u : controller_.users()) {
        if (u.id == *chosen) {
            offered.append(u);
            break;
        }
    }
    return offered;
}

QList<AppUser> _ShiftEditorState::clerkChoices() const { return keeping(controller_.canDo(kShiftOpen), _clerkId); }

QList<AppUser> _ShiftEditorState::supervisorChoices() const {
    return keeping(controller_.canDo(kApprove), _supervisorId);
}

QList<AppUser> _ShiftEditorState::rosterChoices() const {
    // Built anew from the draft on each call, so a person taken off the roster is offered again at
    // the next render, before anything is saved.
    QSet<QString> on;
    for (const ShiftAssignment& a : _roster) on.insert(a.userId);
    QList<AppUser> out;
    for (const AppUser& u : controller_.activeUsers())
        if (!on.contains(u.id)) out.append(u);
    return out;
}

namespace shift_editor_page {

// ---- roster ----

_RosterRow::_RosterRow(const ShiftAssignment& entry, const QString& name, bool editable, std::function<void()> remove,
                       QWidget* parent)
    : QWidget(parent), entry_(entry) {
    // A row is not updated after this: _RosterSection::show() replaces the rows when an entry, its
    // crew or a name changes, so the values are read once here.
    setObjectName(QStringLiteral("roster.row.") + entry.id);
    const AppThemeData& t = AppThemeContext::of(this);
    name_ = plainLabel(name, t.textTheme.bodyMedium, t.scheme.onSurface, false, this);
    name_->setObjectName(QStringLiteral("roster.name"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    row->addWidget(name_, 1);
    // An entry without a crew gets no chip, and the name takes the space.
    if (entry.crew) {
        TagChipOptions look;
        look.fill = t.scheme.secondaryContainer;
        look.textColor = t.scheme.onSecondaryContainer;
        crew_ = new TagChip(QStringLiteral("Crew ") + enumName(*entry.crew), look, this);
        crew_->setObjectName(QStringLiteral("roster.crew_chip"));
        row->addWidget(crew_, 0, Qt::AlignVCenter);
    }
    remove_ = new QPushButton(this);
    remove_->setObjectName(QStringLiteral("roster.remove"));
    remove_->setProperty("variant", QStringLiteral("text"));
    remove_->setToolTip(QStringLiteral("Remove from shift"));
    remove_->setAccessibleName(QStringLiteral("Remove from shift"));
    remove_->setIcon(tinted(QStringLiteral("assets/icons/ui/close.svg"), t.scheme.onSurfaceVariant, devicePixelRatioF()));
    remove_->setIconSize(QSize(18, 18));
    remove_->setFixedSize(36, 36);
    remove_->setAutoDefault(false);
    remove_->setEnabled(editable);
    // The click does not touch the row itself. It goes through the section to the page, which
    // changes the draft and renders, and that render replaces the rows.
    connect(remove_, &QPushButton::clicked, this, [remove = std::move(remove)] {
        if (remove) remove();
    });
    row->addWidget(remove_, 0, Qt::AlignVCenter);
}

_RosterSection::_RosterSection(ShiftsController& controller, bool editable, bool narrow, Add add, Remove remove,
                               QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      editable_(editable),
      narrow_(narrow),
      onAdd_(std::move(add)),
      onRemove_(std::move(remove)) {
    setObjectName(QStringLiteral("shift.roster"));
    const AppThemeData& t = AppThemeContext::of(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    TextStyle titleStyle = t.textTheme.titleSmall;
    title_ = plainLabel(QString(), titleStyle, t.scheme.onSurface, false, this);
    title_->setObjectName(QStringLiteral("roster.title"));
    col->addWidget(title_);
    auto* line = plainLabel(kRosterLine, t.textTheme.bodySmall, t.scheme.onSurfaceVariant, true, this);
    line->setObjectName(QStringLiteral("roster.line"));
    col->addWidget(line);
    list_ = new QWidget(this);
    list_->setObjectName(QStringLiteral("roster.list"));
    auto* listBox = new QVBoxLayout(list_);
    listBox->setContentsMargins(0, 0, 0, 0);
    listBox->setSpacing(0);
    col->addWidget(list_);
    nobody_ = plainLabel(kNobodyRostered, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant, false, this);
    nobody_->setObjectName(QStringLiteral("roster.nobody"));
    col->addWidget(nobody_);
    // A read-only section ends here without pickers, which is why arrange() and show() test for
    // them before use.
    if (!editable_) return;

    pickers_ = new QWidget(this);
    pickers_->setObjectName(QStringLiteral("roster.pickers"));
    SearchableDropdown<QString>::Params person;
    person.label = QStringLiteral("Person");
    person.searchHint = QStringLiteral("Search people");
    // A person is enough to enable Add; the crew is optional, and _addToRoster() fills in the
    // shift's own when none is picked.
    person.onChanged = [this](const QString& id) {
        pickedPerson_ = id;
        add_->setEnabled(true);
    };
    person_ = new SearchableDropdown<QString>(std::move(person), pickers_);
    person_->setObjectName(QStringLiteral("roster.person"));
    SearchableDropdown<CrewCode>::Params crew;
    crew.label = QStringLiteral("Crew");
    for (CrewCode c : {CrewCode::A, CrewCode::B, CrewCode::C})
        crew.options.append({c, std::nullopt, crewLabel(c), std::nullopt, std::nullopt});
    crew.onChanged = [this](const CrewCode& c) { pickedCrew_ = c; };
    crew_ = new SearchableDropdown<CrewCode>(std::move(crew), pickers_);
    crew_->setObjectName(QStringLiteral("roster.crew"));
    add_ = new QPushButton(QStringLiteral("Add"), pickers_);
    add_->setObjectName(QStringLiteral("roster.add"));
    add_->setProperty("variant", QStringLiteral("tonal"));
    add_->setIcon(tinted(QStringLiteral("assets/icons/ui/add.svg"), t.scheme.onSecondaryContainer, devicePixelRatioF()));
    add_->setIconSize(QSize(18, 18));
    add_->setAutoDefault(false);
    // Starts disabled because no person is picked yet; the person picker's onChanged enables it.
    add_->setEnabled(false);
    connect(add_, &QPushButton::clicked, this, [this] { addPicked(); });
    col->addWidget(pickers_);
    arrange();
}

// Copies the picks and clears the pickers before calling onAdd_, because that callback changes the
// roster and renders, which comes back into show() on this section. By then no pick is left over,
// and the next person starts from empty pickers.
void _RosterSection::addPicked() {
    if (!pickedPerson_) return;
    const QString who = *pickedPerson_;
    const std::optional<CrewCode> crew = pickedCrew_;
    pickedPerson_.reset();
    pickedCrew_.reset();
    person_->setValue(std::nullopt);
    crew_->setValue(std::nullopt);
    add_->setEnabled(false);
    // The keyboard goes back to the person picker for the next one.
    if (add_->hasFocus()) person_->button()->setFocus(Qt::OtherFocusReason);
    if (onAdd_) onAdd_(who, crew);
}

void _RosterSection::setNarrow(bool narrow) {
    if (narrow == narrow_ && arranged_) return;
    narrow_ = narrow;
    arrange();
}

void _RosterSection::arrange() {
    if (!pickers_) return;
    arranged_ = true;
    // A widget accepts a new layout only when it has none. Deleting the old one leaves the pickers
    // and the button alive as children of pickers_, so they can be added again below; on the first
    // call there is no layout and the delete does nothing.
    delete pickers_->layout();
    if (narrow_) {
        auto* col = new QVBoxLayout(pickers_);
        col->setContentsMargins(0, 4, 0, 0);
        col->setSpacing(10);
        col->addWidget(person_);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        // Lifts the fixed width of 150 that the wide arrangement sets as both minimum and maximum;
        // without this the crew picker could not stretch after the page becomes narrow.
        crew_->setMinimumWidth(0);
        crew_->setMaximumWidth(QWIDGETSIZE_MAX);
        row->addWidget(crew_, 1, Qt::AlignBottom);
        row->addWidget(add_, 0, Qt::AlignBottom);
        col->addLayout(row);
    } else {
        auto* row = new QHBoxLayout(pickers_);
        row->setContentsMargins(0, 4, 0, 0);
        row->setSpacing(10);
        crew_->setFixedWidth(150);
        row->addWidget(person_, 1, Qt::AlignBottom);
        row->addWidget(crew_, 0, Qt::AlignBottom);
        row->addWidget(add_, 0, Qt::AlignBottom);
    }
}

// Brings the title, the rows and the person picker in line with the draft. render() calls this for
// many reasons that leave the roster alone, so rows are rebuilt only when their key changed, which
// spares the focus and the widgets.
void _RosterSection::show(const QList<ShiftAssignment>& roster, QList<DropdownOption<QString>> people) {
    setTextIf(title_, QStringLiteral("Crew on this shift ") + QString::number(roster.size()));
    // The person's name is part of the key, so a row is redrawn when the name arrives or changes
    // while the entry stays the same.
    QStringList key;
    for (const ShiftAssignment& a : roster)
        key << a.id + QLatin1Char('|') + (a.crew ? enumName(*a.crew) : QString()) + QLatin1Char('|') +
                   controller_.personName(a.userId);
    if (key != shownKey_) {
        shownKey_ = key;
        // The keyboard on a row that goes comes back to the row now in its
        // place, else to the person picker.
        const QString had = focusedNameIn(list_);
        int hadRow = -1;
        for (int i = 0; i < rows_.size(); ++i)
            if (rows_[i]->isAncestorOf(QApplication::focusWidget())) hadRow = i;
        for (_RosterRow* r : rows_) {
            r->hide();
            // Deleted later and not at once: this can run inside the click of a remove button in
            // one of these rows, and that button must outlive its own handler. Hiding takes the
            // old row off the screen meanwhile.
            r->deleteLater();
        }
        rows_.clear();
        auto* box = static_cast<QVBoxLayout*>(list_->layout());
        // New rows join the keyboard's walk where the list stands, after the
        // last stop before it and before the pickers.
        QWidget* before = list_->previousInFocusChain();
        // Walks backwards over the list's own widgets, old rows awaiting deletion among them, and
        // over widgets that Tab does not stop at. The focus chain is a ring, so meeting list_
        // again means that no stop was found, and the first row's place is then left as it is.
        while (before && before != list_ && (list_->isAncestorOf(before) || !(before->focusPolicy() & Qt::TabFocus)))
            before = before->previousInFocusChain();
        for (const ShiftAssignment& a : roster) {
            // The handler outlives this loop and the roster passed in, so it holds its own copy of
            // the entry.
            const ShiftAssignment entry = a;
            auto* row = new _RosterRow(a, controller_.personName(a.userId), editable_,
                                       [this, entry] {
                                           if (onRemove_) onRemove_(entry);
                                       },
                                       list_);
            box->addWidget(row);
            rows_.append(row);
            if (before && before != list_) QWidget::setTabOrder(before, row->remove());
            // The next row is chained behind this one, so Tab goes through the rows from top to
            // bottom.
            before = row->remove();
        }
        if (hadRow >= 0) {
            if (!rows_.isEmpty()) {
                // With the focus on the last of three rows (index 2) and that row removed, two are
                // left and min(2, 1) picks index 1, the new last row.
                restoreFocusByName(rows_[std::min<int>(hadRow, int(rows_.size()) - 1)], had, list_);
            } else if (person_) {
                person_->button()->setFocus(Qt::OtherFocusReason);
            }
        }
        showIf(nobody_, roster.isEmpty());
        showIf(list_, !roster.isEmpty());
    }
    if (person_) {
        if (keyOf(people) != keyOf(person_->options())) person_->setOptions(std::move(people));
        // A person picked but not yet added can drop out of the options, for example when no
        // longer among the active users. The pick is then cleared and Add disabled, since
        // addPicked() would otherwise pass on someone the picker no longer offers.
        if (pickedPerson_) {
            bool held = false;
            for (const auto& o : person_->options()) held = held || o.value == *pickedPerson_;
            if (!held) {
                pickedPerson_.reset();
                person_->setValue(std::nullopt);
                add_->setEnabled(false);
            }
        }
    }
}

}  // namespace shift_editor_page

using namespace shift_editor_page;

// ---- the page ----

ShiftEditorView::ShiftEditorView(ShiftsController& controller, AuthService* auth, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      state_(std::make_unique<_ShiftEditorState>(controller, auth)),
      workers_(Scheduler::system(), QStringLiteral("shift editor")) {
    // The order counts: build() reads editable_ and narrow_, and render() writes into the widgets
    // build() made. editable_ is read once, so a change of rights while the page is open refreshes
    // the option lists but does not switch the form between editable and read-only.
    setObjectName(QStringLiteral("shift.editor"));
    editable_ = state_->_editable();
    narrow_ = (width() > 0 ? width() : 1024) < kNarrowWidth;
    lastSave_ = readyFuture(false);
    build();
    // These are the sources render() reads from outside the draft. They go through
    // scheduleRender(), so several changes arriving together cost one render.
    workers_.everAll({controller_.sites.signal(), controller_.users.signal(), controller_.roleGrants.signal(),
                      controller_.rolePermissions.signal(), controller_.assignments.signal(),
                      controller_.saving.signal()},
                     [this] { scheduleRender(); });
    render();
}

ShiftEditorView::~ShiftEditorView() = default;

// Creates the widgets once and leaves the values that can change later, such as the people and
// site options, the window line and the error, to render(). The order of creation follows the page
// from top to bottom.
void ShiftEditorView::build() {
    _ShiftEditorState& s = *state_;
    const AppThemeData& t = AppThemeContext::of(this);
    const bool isNew = s._isNew();

    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("shift.column"));
    // The form stops growing at this width; the stretches of the outer layout take what is left on
    // both sides.
    page->setMaximumWidth(kEditorMaxWidth);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 20, 0, 16);
    col->setSpacing(14);

    // 1. The heading.
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    TextStyle headStyle = t.textTheme.titleLarge;
    headStyle.weight = 700;
    const QString headText = isNew ? QStringLiteral("Open a shift")
                                   : controller_.siteCode(s._existing->siteId) + QStringLiteral("  ") +
                                         ShiftsController::isoDate(s._existing->shiftDate);
    heading_ = plainLabel(headText, headStyle, t.scheme.onSurface, false, page);
    heading_->setObjectName(QStringLiteral("shift.heading"));
    head->addWidget(heading_, 0, Qt::AlignVCenter);
    if (!isNew) {
        const auto [fill, ink] = shiftStatusColours(s._existing->status, t);
        TagChipOptions look;
        look.fill = fill;
        look.textColor = ink;
        status_ = new TagChip(statusLabel(s._existing->status), look, page);
        status_->setObjectName(QStringLiteral("shift.status"));
        head->addWidget(status_, 0, Qt::AlignVCenter);
    }
    head->addStretch(1);
    col->addLayout(head);

    scroll_ = new QScrollArea(page);
    scroll_->setObjectName(QStringLiteral("shift.body"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A scroll area takes the keyboard focus by default and would add a stop of its own to the Tab
    // walk.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("shift.form"));
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(0, 4, 4, 8);
    form->setSpacing(16);

    // 2. Why the form is read-only.
    if (auto reason = s.readOnlyReason()) {
        notice_ = new GridNotice(*reason, {}, body);
        notice_->setObjectName(QStringLiteral("shift.notice"));
        form->addWidget(notice_);
    }

    // 3. The site.
    SearchableDropdown<QString>::Params site;
    site.label = QStringLiteral("Site");
    site.icon = FieldIcon::place;
    site.searchHint = QStringLiteral("Search by code or name");
    site.value = s._siteId;
    // Site, date and day or night can be chosen for a new shift only: they decide the hours, and a
    // stored shift keeps the hours it has.
    site.enabled = editable_ && isNew;
    site.onChanged = [this](const QString& id) {
        state_->_siteId = id;
        // The window line depends on the site, so a render follows. It is queued, which lets the
        // picker finish its own handling first; the date and the shift picker do the same.
        scheduleRender();
    };
    site_ = new SearchableDropdown<QString>(std::move(site), body);
    site_->setObjectName(QStringLiteral("shift.site"));
    fixed(site_, editable_ && isNew);
    form->addWidget(site_);

    // 4-6. The date, the shift and the crew.
    whenRow_ = new QWidget(body);
    whenRow_->setObjectName(QStringLiteral("shift.when"));
    date_ = new AppDateField({.label = QStringLiteral("Production date"),
                              .value = QDateTime(s._date, QTime(0, 0)),
                              .onChanged =
                                  [this](const QDateTime& day) {
                                      state_->_date = day.date();
                                      scheduleRender();
                                  },
                              .enabled = editable_ && isNew},
                             whenRow_);
    date_->setObjectName(QStringLiteral("shift.date"));
    // fixed() works on a picker's button(), while the date field offers a box(), so the same
    // policy is set by hand.
    if (!(editable_ && isNew)) date_->box()->setFocusPolicy(Qt::NoFocus);
    SearchableDropdown<ShiftKind>::Params type;
    type.label = QStringLiteral("Shift");
    type.options = {{ShiftKind::day, std::nullopt, QStringLiteral("Day"), std::nullopt, std::nullopt},
                    {ShiftKind::night, std::nullopt, QStringLiteral("Night"), std::nullopt, std::nullopt}};
    type.value = s._kind;
    type.enabled = editable_ && isNew;
    type.onChanged = [this](const ShiftKind& k) {
        state_->_kind = k;
        scheduleRender();
    };
    type_ = new SearchableDropdown<ShiftKind>(std::move(type), whenRow_);
    type_->setObjectName(QStringLiteral("shift.type"));
    fixed(type_, editable_ && isNew);
    SearchableDropdown<QString>::Params crew;
    crew.label = QStringLiteral("Crew");
    crew.options = {{kNoCrew, std::nullopt, QStringLiteral("Not set"), std::nullopt, std::nullopt}};
    for (CrewCode c : {CrewCode::A, CrewCode::B, CrewCode::C})
        crew.options.append({enumName(c), std::nullopt, crewLabel(c), std::nullopt, std::nullopt});
    crew.value = s._crew ? enumName(*s._crew) : kNoCrew;
    crew.enabled = editable_;
    crew.onChanged = [this](const QString& v) {
        // No render follows, since the window line does not depend on the crew. The value is saved
        // with the shift and serves as the default crew for people added to the roster afterwards.
        state_->_crew = v == kNoCrew ? std::nullopt : tryEnumByName<CrewCode>(v);
    };
    crew_ = new SearchableDropdown<QString>(std::move(crew), whenRow_);
    crew_->setObjectName(QStringLiteral("shift.crew"));
    fixed(crew_, editable_);
    form->addWidget(whenRow_);

    // 7. The window line.
    window_ = plainLabel(QString(), t.textTheme.bodySmall, t.scheme.onSurfaceVariant, true, body);
    window_->setObjectName(QStringLiteral("shift.window"));
    form->addWidget(window_);

    // 8-9. Who is accountable.
    form->addWidget(divider(body));
    auto* accountable = plainLabel(kAccountableTitle, t.textTheme.titleSmall, t.scheme.onSurface, false, body);
    accountable->setObjectName(QStringLiteral("shift.accountable"));
    auto* accountableLine = plainLabel(kAccountableLine, t.textTheme.bodySmall, t.scheme.onSurfaceVariant, true, body);
    accountableLine->setObjectName(QStringLiteral("shift.accountable_line"));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(accountable);
    titles->addWidget(accountableLine);
    form->addLayout(titles);
    peopleRow_ = new QWidget(body);
    peopleRow_->setObjectName(QStringLiteral("shift.people"));
    auto* people = new QHBoxLayout(peopleRow_);
    people->setContentsMargins(0, 0, 0, 0);
    people->setSpacing(12);
    SearchableDropdown<QString>::Params clerk;
    clerk.label = QStringLiteral("Tally Clerk");
    clerk.icon = FieldIcon::numbers;
    clerk.searchHint = QStringLiteral("Search people");
    clerk.value = s._clerkId;
    clerk.enabled = editable_;
    // Written to the draft and read again by _validate() and shiftToSave(). A missing clerk is
    // reported on saving, not while the form is filled in.
    clerk.onChanged = [this](const QString& id) { state_->_clerkId = id; };
    clerk_ = new SearchableDropdown<QString>(std::move(clerk), peopleRow_);
    clerk_->setObjectName(QStringLiteral("shift.clerk"));
    fixed(clerk_, editable_);
    SearchableDropdown<QString>::Params sup;
    sup.label = QStringLiteral("Supervisor");
    sup.icon = FieldIcon::check;
    sup.searchHint = QStringLiteral("Search people");
    sup.value = s._supervisorId;
    sup.enabled = editable_;
    sup.onChanged = [this](const QString& id) { state_->_supervisorId = id; };
    supervisor_ = new SearchableDropdown<QString>(std::move(sup), peopleRow_);
    supervisor_->setObjectName(QStringLiteral("shift.supervisor"));
    fixed(supervisor_, editable_);
    people->addWidget(clerk_, 1, Qt::AlignBottom);
    people->addWidget(supervisor_, 1, Qt::AlignBottom);
    form->addWidget(peopleRow_);

    // 10. The roster.
    form->addWidget(divider(body));
    // Both callbacks change the draft and render at once, so the rows, the count and the people on
    // offer follow. The result of _addToRoster() can be ignored, because a refusal is left in
    // _error and that render shows it.
    roster_ = new _RosterSection(
        controller_, editable_, narrow_,
        [this](const QString& userId, std::optional<CrewCode> crew) {
            state_->_addToRoster(userId, crew);
            render();
        },
        [this](const ShiftAssignment& entry) {
            state_->_removeFromRoster(entry);
            render();
        },
        body);
    form->addWidget(roster_);

    // 11. Weather and notes.
    form->addWidget(divider(body));
    // The field works on the draft's own text object, so it needs no onChanged. shiftToSave()
    // reads the text when saving and turns a blank one into none.
    weather_ = new AppTextField({.label = QStringLiteral("Weather (optional)"),
                                 .controller = &s._weather,
                                 .icon = FieldIcon::sun,
                                 .hint = kWeatherHint,
                                 .enabled = editable_,
                                 .maxLines = 1},
                                body);
    weather_->setObjectName(QStringLiteral("shift.weather"));
    form->addWidget(weather_);
    notes_ = new AppTextField(
        {.label = QStringLiteral("Notes (optional)"), .controller = &s._notes, .enabled = editable_, .maxLines = 3},
        body);
    notes_->setObjectName(QStringLiteral("shift.notes"));
    form->addWidget(notes_);

    // 12. What went wrong.
    error_ = plainLabel(QString(), t.textTheme.bodyMedium, t.scheme.error, true, body);
    error_->setObjectName(QStringLiteral("shift.error"));
    form->addWidget(error_);
    form->addStretch(1);
    scroll_->setWidget(body);
    // Comes after setWidget, which switches the background filling of the form on. Set earlier,
    // this would be overridden and the form would paint over the page's background.
    body->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    col->addWidget(scroll_, 1);

    // 13. The buttons.
    actions_ = new QWidget(page);
    actions_->setObjectName(QStringLiteral("shift.actions"));
    cancel_ = new QPushButton(editable_ ? QStringLiteral("Cancel") : QStringLiteral("Back"), actions_);
    cancel_->setObjectName(QStringLiteral("shift.cancel"));
    cancel_->setProperty("variant", QStringLiteral("text"));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    // A read-only form has no save button, so arrange() and render() test save_ before using it.
    if (editable_) {
        save_ = new QPushButton(actions_);
        save_->setObjectName(QStringLiteral("shift.save"));
        save_->setAutoDefault(false);
        connect(save_, &QPushButton::clicked, this, [this] { save(); });
    }
    col->addWidget(actions_);

    auto* outer = new QHBoxLayout(this);
    // A page without a width yet is treated as 1024 wide, which gives margins of 20.
    const int m = sideMargin(width() > 0 ? width() : 1024);
    outer->setContentsMargins(m, 0, m, 0);
    outer->addStretch(1);
    // The large stretch against 1 on either side gives the column nearly the whole width until it
    // reaches its maximum; beyond that the two sides share the rest and the column stays centred.
    outer->addWidget(page, 100);
    outer->addStretch(1);
    // Runs last because it places widgets made above: the three pickers, the buttons and the
    // roster section.
    arrange();
}

// Places the same widgets in a narrow or a wide layout. build() calls it once and resizeEvent()
// again when the width crosses kNarrowWidth. No widget is made or destroyed here, so values and
// picks survive the change.
void ShiftEditorView::arrange() {
    arranged_ = true;
    delete whenRow_->layout();
    if (narrow_) {
        auto* col = new QVBoxLayout(whenRow_);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(16);
        col->addWidget(date_);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(type_, 1, Qt::AlignBottom);
        row->addWidget(crew_, 1, Qt::AlignBottom);
        col->addLayout(row);
    } else {
        auto* row = new QHBoxLayout(whenRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(date_, 1, Qt::AlignBottom);
        row->addWidget(type_, 1, Qt::AlignBottom);
        row->addWidget(crew_, 1, Qt::AlignBottom);
    }
    delete actions_->layout();
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // On a wide page the stretch pushes the buttons to the right at their natural width; on a
    // narrow one they share the row equally.
    if (!narrow_) row->addStretch(1);
    row->addWidget(cancel_, narrow_ ? 1 : 0);
    if (save_) row->addWidget(save_, narrow_ ? 1 : 0);
    roster_->setNarrow(narrow_);
    // Renewing the margins here is enough, because sideMargin() changes its answer at the same
    // width that triggers a new arrangement.
    if (auto* outer = layout()) {
        const int m = sideMargin(width() > 0 ? width() : 1024);
        outer->setContentsMargins(m, 0, m, 0);
    }
}

void ShiftEditorView::scheduleRender() {
    // Requests made before the queued render has run are folded into it: pending_ is set by the
    // first one and cleared when render() begins. Qt drops the queued call if the page is
    // destroyed before its turn.
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

void ShiftEditorView::renderNow() { render(); }

// Brings the widgets in line with the draft and the controller's data. It may run more often than
// needed, for instance directly after a roster change and again for a queued request, so the parts
// below are compared first and written only when they differ.
void ShiftEditorView::render() {
    // Cleared at the start, so a change that arises during this render can queue the next one.
    pending_ = false;
    _ShiftEditorState& s = *state_;

    // The site picker's options, set again only when they changed.
    QList<DropdownOption<QString>> sites;
    for (const Site& site : s.siteChoices()) {
        std::optional<QString> detail;
        // The name is added only when it says more than the code: code "NPIT" with name "NPIT "
        // gives no detail, and neither does a blank name.
        if (site.name.trimmed() != site.code.trimmed() && !site.name.trimmed().isEmpty()) detail = site.name;
        sites.append({site.id, std::nullopt, site.code, detail, std::nullopt});
    }
    if (const QStringList key = keyOf(sites); key != sitesKey_) {
        sitesKey_ = key;
        site_->setOptions(sites);
    }
    // The draft decides what is saved, so the picker is brought back to it when the two differ.
    if (!(site_->selected() == s._siteId)) site_->setValue(s._siteId);

    // The window line follows the site, the date and the shift chosen.
    const std::optional<Site> site = s._site();
    setTextIf(window_, shifts::windowLine(s._window(), site ? std::optional<QString>(site->code) : std::nullopt));

    // The lists are worked out again on each render, because roles, permissions and users can
    // change while the page is open, and keeping() adds the person already named.
    const QList<DropdownOption<QString>> clerks = s._peopleOptions(s.clerkChoices());
    if (const QStringList key = keyOf(clerks); key != clerksKey_) {
        clerksKey_ = key;
        clerk_->setOptions(clerks);
    }
    const QList<DropdownOption<QString>> sups = s._peopleOptions(s.supervisorChoices());
    if (const QStringList key = keyOf(sups); key != supervisorsKey_) {
        supervisorsKey_ = key;
        supervisor_->setOptions(sups);
    }

    roster_->show(s._roster, s._peopleOptions(s.rosterChoices()));

    setTextIf(error_, s._error.value_or(QString()));
    // An empty message hides the label too, so it leaves no gap in the form.
    showIf(error_, s._error.has_value() && !s._error->isEmpty());

    if (save_) {
        const bool saving = controller_.saving();
        const QString text = saving ? QStringLiteral("Saving...")
                             : s._isNew() ? QStringLiteral("Open shift")
                                          : QStringLiteral("Save changes");
        if (save_->text() != text) save_->setText(text);
        // The two are equal exactly when the button is in the wrong state: enabled during a save,
        // or disabled without one.
        if (save_->isEnabled() == saving) save_->setEnabled(!saving);
    }
}

// Starts a save unless the form is read-only or one is already running; the second test counts
// even when the button has not been redrawn as disabled yet. The render straight after _save()
// shows either the refusal or that the save has begun.
void ShiftEditorView::save() {
    if (!editable_ || controller_.saving()) return;
    const std::optional<QFuture<bool>> started = state_->_save();
    render();
    if (!started) {
        // lastSave_ holds a finished false for a refused save, as it does from construction on, so
        // whoever waits on it gets an answer and not the result of an earlier save.
        lastSave_ = readyFuture(false);
        return;
    }
    lastSave_ = *started;
    QPointer<ShiftEditorView> self(this);
    whenFinished(
        this, *started,
        [self](QFuture<bool> f) {
            // A save that finishes after the page was left changes nothing on screen.
            if (!self) return;
            // A future that was cancelled or ended without a result has nothing to read, so the
            // count is tested before result(). Such an end counts as a failure.
            const bool ok = f.isValid() && f.resultCount() > 0 && f.result();
            if (ok) {
                self->controller_.closeEditor();
                return;
            }
            // The form keeps every value, the roster and the removed entries.
            self->state_->_error = self->controller_.error().value_or(QStringLiteral("Could not save."));
            self->render();
        },
        QStringLiteral("shift editor save"));
}

// The edits live in the draft until a save, so leaving has nothing to undo and asks no question.
void ShiftEditorView::cancel() { controller_.closeEditor(); }

QList<QWidget*> ShiftEditorView::tabWalk() const { return tabStopsIn(this); }

void ShiftEditorView::focusFirst() {
    const QList<QWidget*> walk = tabWalk();
    // An empty walk leaves the focus where it is.
    if (!walk.isEmpty()) walk.first()->setFocus(Qt::TabFocusReason);
}

void ShiftEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first show alone places the focus; when the page is hidden and shown again, it stays
    // where the user left it.
    if (focused_) return;
    focused_ = true;
    // After the shell has placed the page and settled its own focus.
    QTimer::singleShot(0, this, [this] {
        // Leaves the focus alone when something inside the page already has it.
        if (!isAncestorOf(QApplication::focusWidget())) focusFirst();
    });
}

void ShiftEditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At 599 the page is narrow, at 600 wide. Within one class the layouts stretch by themselves,
    // so a resize costs no new arrangement.
    const bool narrow = width() < kNarrowWidth;
    if (narrow != narrow_ || !arranged_) {
        narrow_ = narrow;
        arrange();
    }
}

// Sees the keys that the focused child did not take, because Qt passes an ignored key press up to
// the parent. Escape leaves the editor like the cancel button, without saving.
void ShiftEditorView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            event->accept();
            cancel();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The page's buttons have autoDefault off, so Enter is turned into a click here. With
            // the focus on a disabled button the key is still taken but does nothing; with the
            // focus on another kind of widget it goes on to the base class.
            if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && isAncestorOf(button)) {
                event->accept();
                if (button->isEnabled()) button->click();
                return;
            }
            break;
        default: break;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qrd
