#include "app/modules/dashboard/views/dashboard_range_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/common/app_dialog.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/sheet_dialog.h"
#include "app/components/forms/field_parts.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/month_calendar.h"
#include "app/modules/dashboard/views/dashboard_filter_state.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace bar = dashboard_filter_bar;

// Made under its context, so that it is built in the context's theme; the dialog takes it over.
RangeDialog::RangeDialog(Inputs inputs, QWidget* context) : QWidget(context), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("dash.filter.rangeDialog"));
    const QDate lastDay = in_.initial.end.addDays(-1);
    QPointer<RangeDialog> self(this);
    calendar_ = new MonthCalendar({.selected = lastDay,
                                   .first = in_.first,
                                   .last = in_.last,
                                   .today = in_.last,
                                   .rangeSelection = true,
                                   .rangeStart = in_.initial.start,
                                   .rangeEnd = lastDay < in_.initial.start ? in_.initial.start : lastDay,
                                   .pickable = [self](const QDate& d) { return !self || self->selectable(d); },
                                   .months = in_.twoMonths ? 2 : 1},
                                  this);
    calendar_->setObjectName(QStringLiteral("dash.filter.range.picker"));
    calendar_->setFixedHeight(kPickerHeight);
    // The month of the last day shows (on the right with two months).
    const QDate shown = in_.twoMonths ? lastDay.addMonths(-1) : lastDay;
    calendar_->showMonth(shown.year(), shown.month());
    connect(calendar_, &MonthCalendar::rangeChanged, this,
            [this](std::optional<QDate> start, std::optional<QDate> end) {
                pending_ = start && !end ? start : std::nullopt;
                calendar_->update();
            });
    const AppThemeData& t = AppThemeContext::of(context);
    auto* cap = new QLabel(QStringLiteral("Up to %1 days \u00b7 longer ranges arrive with the tracker views").arg(in_.days));
    cap->setObjectName(QStringLiteral("dash.filter.range.cap"));
    cap->setWordWrap(true);
    cap->setTextFormat(Qt::PlainText);
    AppTheme::styleText(cap, t.text.caption, t.scheme.onSurfaceVariant);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new AppSectionLabel(QStringLiteral("Range")));
    v->addSpacing(8);
    v->addWidget(calendar_);
    v->addSpacing(8);
    v->addWidget(cap);
}

RangeDialog* RangeDialog::open(QWidget* context, Inputs inputs) {
    auto* body = new RangeDialog(std::move(inputs), context);
    const bool narrow = Breakpoints::of(context) == FormFactor::mobile;
    const int width = (body->in_.twoMonths ? kWideWidth : kNarrowWidth) - 2 * 14;
    QPointer<RangeDialog> self(body);
    const auto add = [self](auto* d) {
        d->addAction(QStringLiteral("Cancel"), [self] { if (self) self->cancel(); }, DialogActionStyle::text,
                     QStringLiteral("dash.filter.range.cancel"));
        d->setDefaultAction(d->addAction(QStringLiteral("Apply"), [self] { if (self) self->apply(); },
                                         DialogActionStyle::filled, QStringLiteral("dash.filter.range.apply")));
        QObject::connect(d, &ModalSurface::closed, self, [self] { if (self) self->answer(std::nullopt); });
    };
    if (narrow) {
        auto* d = new SheetDialog(QStringLiteral("Pick a range"), context);
        d->setContent(body);
        add(d);
        body->surface_ = d;
        d->open(body->calendar_);
    } else {
        auto* d = new AppDialog(QStringLiteral("Pick a range"), context);
        d->setContent(body, width);
        add(d);
        body->surface_ = d;
        d->open(body->calendar_);
    }
    return body;
}

void RangeDialog::onResult(std::function<void(const std::optional<DateRange>&)> done) { done_ = std::move(done); }

bool RangeDialog::isOpen() const { return surface_ && surface_->isOpen(); }

bool RangeDialog::selectable(const QDate& day) const {
    return bar::selectable(day, pending_, in_.first, in_.last, in_.days);
}

void RangeDialog::apply() {
    const std::optional<DateRange> range = bar::appliedRange(calendar_->rangeStart(), calendar_->rangeEnd());
    answer(range);
    if (surface_ && !surface_->isClosed()) surface_->dismiss();
}

void RangeDialog::cancel() {
    answer(std::nullopt);
    if (surface_ && !surface_->isClosed()) surface_->dismiss();
}

void RangeDialog::answer(const std::optional<DateRange>& range) {
    if (answered_) return;
    answered_ = true;
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) callBack("range dialog", done, range);
}

}  // namespace qrd
