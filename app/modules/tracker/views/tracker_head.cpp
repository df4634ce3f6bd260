/*
 * Draws the head of the tracker page, where site and month are chosen, in a wide row or behind a
 * compact filter button. User actions go straight to the controller, and its change signals come
 * back through schedule() and flush(), which refresh the controls in place or rebuild the compact
 * form. build() replaces the whole body and ends in refresh(), so both paths fill the controls
 * with the same code. The controller is held by reference here and in the button callbacks, so it
 * has to outlive the head.
 */
#include "app/modules/tracker/views/tracker_head.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/cards/step_button.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/guard.h"
#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/modules/tracker/tracker_page_rules.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

const QString kReadOnlyTip = QStringLiteral("Filing the month needs plan rights at this site. You can read it here.");

QList<DropdownOption<QString>> siteOptions(const QList<Site>& sites) {
    QList<DropdownOption<QString>> out;
    for (const Site& s : sites) out.append({s.id, std::nullopt, s.code, s.name, std::nullopt});
    return out;
}

// A negative delta gives the previous-month button with its own icon, tip and key; the same delta
// is what a click passes to stepMonth().
StepButton* stepper(TrackerController& c, int delta) {
    return new StepButton(delta < 0 ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                          delta < 0 ? QStringLiteral("Previous month") : QStringLiteral("Next month"),
                          [&c, delta] { c.stepMonth(delta); },
                          delta < 0 ? QStringLiteral("tracker.month.prev") : QStringLiteral("tracker.month.next"));
}

}  // namespace

// ---- month box ------------------------------------------------------------------------------

TrackerMonthBox::TrackerMonthBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tracker.month"));
    setFixedSize(104, 44);
}

void TrackerMonthBox::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    update();
}

void TrackerMonthBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = AppThemeContext::scheme(this);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.surfaceContainerLowest);
    // The half-pixel inset centres the 1 px outline on whole pixels, so it stays sharp and inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setFont(AppThemeContext::appText(this).bodyStrong.font());
    p.setPen(s.onSurface);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

// ---- site row -------------------------------------------------------------------------------

TrackerSiteRow::TrackerSiteRow(const QString& key, const QString& title, bool chosen, QWidget* parent)
    : QAbstractButton(parent), chosen_(chosen) {
    setObjectName(key);
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
}

// Return and Enter click the row at once; other keys, Space among them, keep the base button's
// handling.
void TrackerSiteRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TrackerSiteRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& t = AppThemeContext::of(this);
    if (isDown() || hasFocus() || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? t.highlight : t.hover);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QFont font = t.textTheme.bodyMedium.font();
    p.setFont(font);
    p.setPen(t.scheme.onSurface);
    // A chosen row gives up 40 px on the right for the check mark. At a width of 300 the text runs
    // from 12 to 260 and the icon from 270 to 288, so a long title is cut with an ellipsis before
    // it reaches the icon.
    const QRect textBox = rect().adjusted(12, 0, chosen_ ? -40 : -12, 0);
    // Plain text always: codes and names are record texts.
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, textBox.width()));
    if (chosen_) {
        const QImage img = renderTintedIcon(QStringLiteral("assets/icons/ui/check.svg"), 18, t.scheme.primary,
                                            devicePixelRatioF());
        p.drawImage(QRectF(width() - 30, (height() - 18) / 2.0, 18, 18), img);
    }
}

// ---- compact panel --------------------------------------------------------------------------

TrackerHeadPanel::TrackerHeadPanel(TrackerController& c, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tracker.head_panel"));
    const AppThemeData& t = AppThemeContext::of(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(new FilterHeading(QStringLiteral("Month")));
    auto* months = new QHBoxLayout;
    months->setSpacing(8);
    months->addWidget(stepper(c, -1));
    months->addWidget(stepper(c, 1));
    auto* label = new QLabel(tracker_page::monthLabel(c.month()));
    label->setObjectName(QStringLiteral("tracker.month"));
    label->setTextFormat(Qt::PlainText);
    AppTheme::styleText(label, t.text.bodyStrong, t.scheme.onSurface);
    months->addWidget(label);
    months->addStretch(1);
    v->addLayout(months);
    v->addSpacing(6);
    v->addWidget(new FilterHeading(QStringLiteral("Site")));
    for (const Site& s : c.sites()) {
        auto* row = new TrackerSiteRow(QStringLiteral("tracker.site.") + s.code, tracker_page::siteTitle(s.code, s.name),
                                       c.siteId() && *c.siteId() == s.id, this);
        // The click comes long after the loop, so the handler keeps its own copy of the id instead
        // of the loop's reference.
        const QString id = s.id;
        connect(row, &QAbstractButton::clicked, this, [&c, id] { c.setSite(id); });
        v->addWidget(row);
    }
    v->addStretch(1);
}

// ---- head -----------------------------------------------------------------------------------

TrackerHead::TrackerHead(TrackerController& controller, bool showUnit, int width, QWidget* parent)
    : QWidget(parent), c_(controller), showUnit_(showUnit) {
    setObjectName(QStringLiteral("tracker.head"));
    // build() places the body in this layout, so it has to exist before the first build at the end
    // of the constructor.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    for (const auto* o : {c_.sites.signal(), c_.siteId.signal(), c_.month.signal(), c_.factors.signal(),
                          c_.factorsCarried.signal()}) {
        connect(o, &ObservableSignal::changed, this, [this] { schedule(); });
    }
    build(tracker_page::wideHead(width));
}

FilterMenuButton* TrackerHead::filters() const { return filters_.data(); }

// With no site chosen there is nothing to be read-only about, so this is false whatever the edit
// right.
bool TrackerHead::readOnly() const { return c_.siteId().has_value() && !c_.canEdit(); }

int TrackerHead::panelHeight() const { return tracker_page::headPanelHeight(int(c_.sites().size())); }

// Only crossing the wide limit rebuilds; resizing on either side of it keeps the widgets and
// whatever focus they hold.
void TrackerHead::setPageWidth(int width) {
    const bool wide = tracker_page::wideHead(width);
    if (wide != wide_) build(wide);
}

// Gathers the changes of one event-loop turn into a single pass: if a new site alters siteId,
// factors and factorsCarried together, flush() runs once. Waiting also keeps the delete in build()
// out of the handler that reported the change. The timer is tied to this widget and dies with it.
void TrackerHead::schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

void TrackerHead::flush() {
    if (!pending_) return;
    // Cleared before the work, so a change reported during the build or refresh schedules another
    // pass instead of being lost.
    pending_ = false;
    guard(QStringLiteral("tracker head"), [this] {
        // The wide form can be updated in place, but the compact panel cannot, so a changed key
        // means a new body there.
        if (!wide_ && compactKey() != compactKey_) build(false);
        else refresh();
    });
}

// Joins what the compact panel and its read-only tag are built from, for example
// "s1|2025-03-01|rw|s1|N|North" with one site. Factors are left out on purpose of the comparison:
// they only alter the unit line, which refresh() rewrites without a rebuild.
QString TrackerHead::compactKey() const {
    QStringList parts{c_.siteId().value_or(QString()), c_.month().toString(Qt::ISODate), readOnly() ? "ro" : "rw"};
    for (const Site& s : c_.sites()) parts << s.id << s.code << s.name;
    return parts.join(u'|');
}

void TrackerHead::build(bool wide) {
    ++builds_;
    wide_ = wide;
    // Deleting the body takes its child controls along. refresh() picks its work by testing the
    // control pointers, so those of the old form must read as null from here on.
    if (body_) {
        layout()->removeWidget(body_);
        delete body_.data();
    }
    const AppThemeData& t = AppThemeContext::of(this);
    auto* body = new QWidget;
    body_ = body;
    unit_ = new QLabel(body);  // in the body even where no layout takes it
    unit_->setObjectName(QStringLiteral("tracker.unit"));
    unit_->setTextFormat(Qt::PlainText);
    unit_->setWordWrap(!wide);
    AppTheme::styleText(unit_, t.text.caption, t.scheme.onSurfaceVariant);
    // Without showUnit_ no layout places the label, and it would otherwise lie over the body's top
    // left corner.
    unit_->setVisible(showUnit_);
    if (wide) {
        auto* wrap = new WrapLayout(16, body);
        site_ = new SearchableDropdown<QString>({.options = siteOptions(c_.sites()),
                                                 .value = c_.siteId(),
                                                 .onChanged =
                                                     [this](const QString& id) {
                                                         // An empty id is ignored, so the controller keeps
                                                         // its current site.
                                                         if (!id.isEmpty()) c_.setSite(id);
                                                     },
                                                 .label = QStringLiteral("Site"),
                                                 .searchFrom = 6,
                                                 .searchHint = QStringLiteral("Search site")});
        site_->setObjectName(QStringLiteral("tracker.site"));
        site_->setFixedWidth(240);
        wrap->addWidget(site_);
        auto* stepRow = new QWidget;
        auto* h = new QHBoxLayout(stepRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        h->addWidget(stepper(c_, -1));
        monthBox_ = new TrackerMonthBox;
        h->addWidget(monthBox_);
        h->addWidget(stepper(c_, 1));
        wrap->addWidget(new FormRow(QStringLiteral("Month"), stepRow));
        if (showUnit_) {
            auto* unitHolder = new QWidget;
            auto* uh = new QVBoxLayout(unitHolder);
            uh->setContentsMargins(0, 22, 0, 0);
            uh->addWidget(unit_);
            // The 66 px are the 22 px top margin plus the month box's height of 44, which puts the
            // unit line in a band as high as that box.
            unitHolder->setMinimumHeight(66);
            wrap->addWidget(unitHolder);
        }
        readOnly_ = new TagChip(QStringLiteral("READ ONLY"));
        readOnly_->setObjectName(QStringLiteral("tracker.read_only"));
        readOnly_->setToolTip(kReadOnlyTip);
        auto* chipHolder = new QWidget;
        auto* ch = new QVBoxLayout(chipHolder);
        ch->setContentsMargins(0, 26, 0, 0);
        ch->addWidget(readOnly_);
        wrap->addWidget(chipHolder);
        // The holder is hidden rather than the chip, so its 26 px margin takes no room either.
        // refresh() reaches the same holder through the chip's parent.
        chipHolder->setVisible(readOnly() && showUnit_);
    } else {
        compactKey_ = compactKey();
        auto* v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        // Fixed for the life of this button, which is sound because "ro" or "rw" is part of the
        // key and a change of it rebuilds. The site code and month in the tags are read from the
        // controller on each call.
        const bool ro = readOnly() && showUnit_;
        TrackerController* c = &c_;
        filters_ = new FilterMenuButton({.menuKey = QStringLiteral("tracker.filters"),
                                         .tagsFor =
                                             [c, ro](bool) {
                                                 QString code = QStringLiteral("No site");
                                                 // The code stays "No site" when no site is chosen,
                                                 // and also when the chosen id is not in the list.
                                                 for (const Site& s : c->sites()) {
                                                     if (c->siteId() && s.id == *c->siteId()) code = s.code;
                                                 }
                                                 QStringList tags{code, tracker_page::monthLabel(c->month()).toUpper()};
                                                 if (ro) tags << QStringLiteral("READ ONLY");
                                                 return tags;
                                             },
                                         .panel = new TrackerHeadPanel(c_),
                                         .panelHeight = panelHeight()});
        v->addWidget(filters_);
        if (showUnit_) v->addWidget(unit_);
    }
    layout()->addWidget(body);
    refresh();
    // Sent last, once the new controls are filled. A listener that kept the result of filters()
    // has to fetch it again, as the old button went with the old body.
    emit rebuilt();
}

void TrackerHead::refresh() {
    unit_->setText(tracker_page::unitLine(c_.factors(), c_.month(), c_.factorsCarried()));
    if (site_) {
        // The options go in before the value, so a site that has only just joined the list can be
        // found when it is selected.
        site_->setOptions(siteOptions(c_.sites()));
        site_->setValue(c_.siteId());
    }
    if (monthBox_) monthBox_->setText(tracker_page::monthLabel(c_.month()).toUpper());
    if (readOnly_ && readOnly_->parentWidget()) readOnly_->parentWidget()->setVisible(readOnly() && showUnit_);
    if (filters_) filters_->refresh();
}

}  // namespace qrd
