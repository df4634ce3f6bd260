/*
 * Builds the shift report page: pure text helpers, the day and shift controls, and the page that
 * shows a report and exports it. The page keeps no report data of its own. Controller signals are
 * gathered by refreshSoon into one refresh, which compares the controller's state with what is on
 * screen and replaces only what differs. A resize of the viewport goes through fit, which sets the
 * side margins and refreshes. An export first builds zero-sized holders for the sheet or the
 * plots, hands capture functions to the controller a timer turn later, and clears the holders
 * before it says the outcome.
 */
#include "app/modules/reports/views/shift_report_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <atomic>

#include "app/components/cards/step_button.h"
#include "app/components/common/height_cached_column.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/form_rules.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/modules/reports/controllers/shift_report_controller.h"
#include "app/modules/reports/export/report_image.h"
#include "app/modules/reports/export/shift_report_document.h"
#include "app/modules/reports/views/hourly_report_controls.h"
#include "app/modules/reports/views/report_export_menu.h"
#include "app/modules/reports/views/shift_report_sections.h"
#include "app/modules/shell/views/shell_header_slot.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace shift_report_view {

// An empty site code drops the separator too, so the title never ends in a dangling dot.
QString title(const QString& siteCode) {
    return siteCode.isEmpty() ? QStringLiteral("Shift Report") : QStringLiteral("Shift Report \u00B7 ") + siteCode;
}

// The old provenance stays readable during a read and only gains a prefix.
QString provenanceLine(const QString& provenance, bool loading) {
    return loading ? QStringLiteral("reading\u2026 \u00B7 ") + provenance : provenance;
}

// For site "N1" and the night window of 5 March 2025 this gives "No logsheet was started at N1 for
// the night shift of 05/03/2025. …". The whole sentence also serves refresh as the key of the
// message on screen.
QString nothingCaptured(const QString& siteCode, const ShiftWindow& window) {
    return QStringLiteral("No logsheet was started at ") + siteCode + QStringLiteral(" for the ") +
           (window.kind == ShiftKind::day ? QStringLiteral("day") : QStringLiteral("night")) +
           QStringLiteral(" shift of ") + window.day.date().toString(QStringLiteral("dd/MM/yyyy")) +
           QStringLiteral(". Step back a shift, or pick another day.");
}

// Whatever follows the first two tags is cut off by mid(0, 2), so the hour and the last two
// arguments only complete the call.
QStringList filterTags(const ShiftWindow& window) {
    // The hourly report's first two tags: the day and the shift.
    return hourly_report_controls::filterTags(window, window.start, std::nullopt, 0).mid(0, 2);
}

// Without a saved report this words a failed export as well as one refused because another is
// running.
QString outcome(ReportFormat format, const std::optional<SavedReport>& saved) {
    return report_export_menu::outcome(format, saved, {.report = QStringLiteral("report"), .copies = false});
}

// At 600 px the sides are 20 px each, leaving 560 px inside; at 599 px they are 12 px each,
// leaving 575 px.
int sideMargin(int pageWidth) { return pageWidth >= 600 ? 20 : 12; }

}  // namespace shift_report_view

namespace srv = shift_report_view;
using shift_report_sections::plainLabel;

namespace {

// A panel card with a 28 px icon, the title and the body centred under it.
QWidget* messageCard(const QString& icon, const QString& title, const QString& body) {
    // The card is returned without a parent; refresh adds it to a layout, which gives it one.
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 8, 0, 8);
    v->setSpacing(8);
    // The new column is not in a window yet, so the theme is asked for without a widget.
    const AppThemeData& t = AppThemeContext::of(nullptr);
    v->addWidget(new ShiftToneMark(icon, shift_report_sections::Tone::secondary, 28), 0, Qt::AlignHCenter);
    auto* head = plainLabel(title, t.textTheme.titleMedium, t.scheme.onSurface);
    head->setObjectName(QStringLiteral("reports.shift.message.title"));
    head->setAlignment(Qt::AlignHCenter);
    v->addWidget(head);
    auto* text = plainLabel(body, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
    text->setObjectName(QStringLiteral("reports.shift.message.body"));
    text->setAlignment(Qt::AlignHCenter);
    v->addWidget(text);
    auto* card = new PanelCard(column);
    card->setObjectName(QStringLiteral("reports.shift.message"));
    return card;
}

// Three shimmering cards, 120, 280 and 280 px high, 14 px apart.
QWidget* readingCards() {
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(shift_report_sections::kGap);
    for (qreal h : {120.0, 280.0, 280.0})
        v->addWidget(new SkeletonCard(new SkeletonBox({.width = std::nullopt, .widthFactor = 1.0, .height = h, .radius = 16})));
    auto* scope = new ShimmerScope(column);
    scope->setObjectName(QStringLiteral("reports.shift.reading"));
    return scope;
}

// One counter serves the sheet keys of pages and the plot keys of exports, so two pages open at
// once never capture by the same key.
std::atomic<int> serials{0};

}  // namespace

// ---- window controls ---------------------------------------------------------

ShiftWindowControls::ShiftWindowControls(ShiftReportController& controller, bool compact, QWidget* parent)
    : QWidget(parent), c_(controller), workers_(Scheduler::system(), QStringLiteral("shift report controls")) {
    setObjectName(QStringLiteral("reports.shift.controls"));
    // This snapshot only fills the fields at the start; the callbacks below ask the controller for
    // its window again, since it moves on while the controls live.
    const ShiftWindow w = c_.window();

    // The last day on offer is the controller's today, so later days cannot be picked; refresh
    // moves that limit on with the clock.
    date_ = new AppDateField({.label = QStringLiteral("Production day"),
                              .value = w.day,
                              .onChanged = [this](const QDateTime& day) {
                                  // Only the day changes: a night shift stays a night shift on the
                                  // new day.
                                  c_.pick(day.date(), c_.window().kind);
                                  refresh();
                              },
                              .enabled = true,
                              .first = std::nullopt,
                              .last = c_.now().date()});
    date_->setObjectName(QStringLiteral("reports.shift.date"));
    date_->setFixedWidth(200);

    kind_ = new AppSegmentedRow<ShiftKind>(
        {.options = {ShiftKind::day, ShiftKind::night},
         .selected = w.kind,
         .labelOf = [](const ShiftKind& k) { return k == ShiftKind::day ? QStringLiteral("Day") : QStringLiteral("Night"); },
         .iconOf = {},
         .onChanged = [this](const ShiftKind& kind) {
             // The day is kept and only the shift is switched.
             c_.pick(c_.window().day.date(), kind);
             // A refused choice shows the controller's window again.
             refresh();
         }});
    kind_->setObjectName(QStringLiteral("reports.shift.kind"));
    auto* kindGroup = new FormRow(QStringLiteral("Shift"), kind_);
    kindGroup->setFixedWidth(152);

    auto* steps = new QWidget;
    auto* h = new QHBoxLayout(steps);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // The actions stay for the buttons' lives (a step redraws these controls
    // while its action runs); the shift after is only disabled.
    prev_ = new StepButton(QStringLiteral("chevron_left"), QStringLiteral("The shift before"),
                           [this] { c_.step(-1); }, QStringLiteral("reports.shift.prev"));
    next_ = new StepButton(QStringLiteral("chevron_right"), QStringLiteral("The shift after"),
                           [this] { c_.step(1); }, QStringLiteral("reports.shift.next"));
    h->addWidget(prev_);
    h->addWidget(next_);
    h->addStretch(1);

    // Compact controls are stacked for the filter drop-down; the others stand in a row that wraps
    // when the page is narrow.
    if (compact) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        v->addWidget(date_, 0, Qt::AlignLeft);
        v->addWidget(kindGroup, 0, Qt::AlignLeft);
        v->addWidget(steps);
        v->addStretch(1);
    } else {
        auto* wrap = new WrapLayout(12, this);
        wrap->setRowGap(10);
        wrap->setContentsMargins(0, 0, 0, 0);
        wrap->addWidget(date_);
        wrap->addWidget(kindGroup);
        // Under a blank label, so that the buttons line up with the fields' boxes.
        auto* stepGroup = new FormRow(QString(), steps);
        wrap->addWidget(stepGroup);
    }

    // The window can also move from outside these controls, and the limits shift with the clock,
    // so they follow the controller rather than their own clicks alone.
    workers_.everAll({c_.picked.signal(), c_.now.signal(), c_.sites.signal(), c_.revision.signal()}, [this] { refresh(); });
    // The buttons were made without an enabled state; this first call sets it for the shift after.
    refresh();
}

void ShiftWindowControls::refresh() {
    const ShiftWindow w = c_.window();
    // The limit goes first: after midnight the window may already be on the new day, which would
    // lie beyond the old limit.
    date_->setBounds(std::nullopt, c_.now().date());
    // Only the dates are compared, so a different time of day does not rewrite the field.
    if (date_->value().date() != w.day.date()) date_->setValue(w.day);
    kind_->setSelected(w.kind);
    // Stepping back has no such limit here; only the shift after can be out of reach.
    next_->setEnabled(c_.canStep());
}

// ---- page ---------------------------------------------------------------------

ShiftReportView::ShiftReportView(std::function<void()> onBack, QWidget* parent, ShiftReportViewSeams seams)
    : QWidget(parent), registry_(seams.registry ? *seams.registry : Registry::instance()), seams_(std::move(seams)),
      sheetKey_(QStringLiteral("reports.shift.sheet.%1").arg(serials.fetch_add(1))),
      workers_(Scheduler::system(), QStringLiteral("shift report page")) {
    setObjectName(QStringLiteral("reports.shift"));
    ShiftReportController& c = controller();

    // The header bar.
    header_ = new QWidget;
    header_->setObjectName(QStringLiteral("reports.shift.header"));
    auto* h = new QHBoxLayout(header_);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    back_ = new QToolButton(header_);
    back_->setObjectName(QStringLiteral("reports.shift.back"));
    back_->setToolTip(QStringLiteral("All reports"));
    back_->setAutoRaise(true);
    back_->setIcon(QIcon(QPixmap::fromImage(renderTintedIcon(QStringLiteral("assets/icons/ui/back.svg"), 20,
                                                             AppThemeContext::scheme(header_).onSurface,
                                                             back_->devicePixelRatioF()))));
    back_->setIconSize(QSize(20, 20));
    // The callback is moved into the connection; an empty one makes the button do nothing.
    connect(back_, &QToolButton::clicked, this, [onBack = std::move(onBack)] {
        if (onBack) onBack();
    });
    h->addWidget(back_);
    title_ = new ElidedLabel(QString(), header_);
    // The site code is a record's text: shown as typed.
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("reports.shift.title"));
    AppTheme::styleText(title_, AppThemeContext::of(header_).textTheme.titleMedium, AppThemeContext::scheme(header_).onSurface);
    // The title takes all the spare width and is the part that gives way when the header is
    // narrow.
    h->addWidget(title_, 1);
    // Choosing a format exports; pressed while files cannot be saved, it says why.
    exportMenu_ = new ReportExportMenu(QStringLiteral("reports.shift"), c.report().has_value(),
                                       [this](ReportFormat format) { exportAs(format); }, !c.canExport(),
                                       [this] { say(srv::kCannotSave); }, header_);
    h->addWidget(exportMenu_);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new ShellHeaderSlot(header_, this, registry_));

    // The body, which scrolls.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("reports.shift.scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so the page reflows instead of scrolling sideways;
    // wide tables scroll inside themselves.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("reports.shift.body"));
    bodyBox_ = new HeightCachedColumn(body);
    // The side margins here are provisional: fit replaces them by page width and keeps the 16 px
    // above and 24 px below.
    bodyBox_->setContentsMargins(20, 16, 20, 24);
    bodyBox_->setSpacing(0);
    // Controls, notice and main part each have a layout of their own, so refresh can swap the
    // content of one without disturbing the order of the page.
    controlsBox_ = new QVBoxLayout;
    controlsBox_->setContentsMargins(0, 0, 0, 10);
    bodyBox_->addLayout(controlsBox_);
    const AppThemeData& t = AppThemeContext::of(this);
    provenance_ = plainLabel(QString(), t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    provenance_->setObjectName(QStringLiteral("reports.shift.provenance"));
    bodyBox_->addWidget(provenance_);
    bodyBox_->addSpacing(12);
    noticeBox_ = new QVBoxLayout;
    noticeBox_->setContentsMargins(0, 0, 0, 0);
    bodyBox_->addLayout(noticeBox_);
    mainBox_ = new QVBoxLayout;
    mainBox_->setContentsMargins(0, 0, 0, 0);
    bodyBox_->addLayout(mainBox_);
    // A short body, such as a message card, stays at the top instead of spreading over the height.
    bodyBox_->addStretch(1);
    scroll_->setWidget(body);
    v->addWidget(scroll_, 1);

    // The off-screen holders of an export: of no size, never seen.
    holders_ = new QWidget(this);
    holders_->setObjectName(QStringLiteral("reports.shift.holders"));
    // Being a child of the page, this widget takes any export sheets left in it along when the
    // page goes.
    holders_->setFixedSize(0, 0);
    auto* hb = new QVBoxLayout(holders_);
    hb->setContentsMargins(0, 0, 0, 0);
    v->addWidget(holders_);

    // The viewport is watched, not the page, because its width is what remains beside a vertical
    // scroll bar.
    scroll_->viewport()->installEventFilter(this);
    // Once the body painted what a refresh showed, the controller reads the
    // neighbouring shifts ahead, from a timer of its own.
    body->installEventFilter(this);
    // The exporting flag is among the signals because the export menu is disabled while an export
    // runs.
    workers_.everAll({c.loading.signal(), c.error.signal(), c.revision.signal(), c.picked.signal(), c.now.signal(),
                      c.exporting.signal(), c.shifts.signal(), c.sites.signal()},
                     [this] { refreshSoon(); });
    // Rights can change while the page is open, which switches between the lock and the report.
    // Without a registered auth service there is nothing to follow.
    if (AuthService* auth = registry_.isRegistered<AuthService>() ? registry_.tryFind<AuthService>() : nullptr)
        workers_.ever(auth->permissions, [this](const QSet<QString>&) { refreshSoon(); });
    // A working width until the viewport reports its own, so that margins and controls can be
    // chosen before the page is shown.
    fit(1024);
    refresh();
}

// The body of a destructor runs before members and child widgets are destroyed, so the
// subscriptions end while everything refresh touches still exists.
ShiftReportView::~ShiftReportView() { workers_.cancel(); }

// Looked up on each call rather than held; the constructor already uses it, so it must be
// registered before the page is built.
ShiftReportController& ShiftReportView::controller() const { return registry_.find<ShiftReportController>(); }

QString ShiftReportView::titleText() const { return title_->text(); }

bool ShiftReportView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        fit(static_cast<QResizeEvent*>(event)->size().width());
    // The flag is cleared before the call, so one refresh asks for at most one read ahead, however
    // many paints follow.
    if (aheadWanted_ && event->type() == QEvent::Paint && watched == scroll_->widget()) {
        aheadWanted_ = false;
        controller().readAheadSoon();
    }
    // The filter only observes: the events go on to the viewport and the body.
    return QWidget::eventFilter(watched, event);
}

void ShiftReportView::fit(int pageWidth) {
    // A change of height alone arrives here with the same width and needs no work.
    if (pageWidth == pageWidth_) return;
    pageWidth_ = pageWidth;
    const int margin = srv::sideMargin(pageWidth);
    const QMargins m = bodyBox_->contentsMargins();
    if (m.left() != margin) bodyBox_->setContentsMargins(margin, m.top(), margin, m.bottom());
    refresh();
}

void ShiftReportView::showControls(bool full) {
    // An empty full_ equals neither true nor false, so the first call always builds the controls.
    if (full_ == full) return;
    // The focused control's name is taken before the controls go. Both forms use the same names
    // for their fields and buttons, so the focus can return to the counterpart.
    const bool keys = keyboardAt(this, this) == KeyboardAt::inScope;
    const QString had = keys ? focusedNameIn(this) : QString();
    full_ = full;
    for (QWidget* gone : {static_cast<QWidget*>(controls_.data()), static_cast<QWidget*>(filters_.data())}) {
        if (!gone) continue;
        // Hidden and taken out of the layout at once, so the old controls never stand beside the
        // new ones; the deletion itself waits for the event loop.
        gone->hide();
        controlsBox_->removeWidget(gone);
        gone->deleteLater();
    }
    controls_ = nullptr;
    filters_ = nullptr;
    ShiftReportController& c = controller();
    if (full) {
        controls_ = new ShiftWindowControls(c, false);
        controlsBox_->addWidget(controls_);
    } else {
        // The constructor named these controls like the full ones; the panel gets a name of its
        // own. filterPanel_ keeps it within reach of refresh, which sets its width.
        auto* panel = new ShiftWindowControls(c, true);
        panel->setObjectName(QStringLiteral("reports.shift.filters.panel"));
        filterPanel_ = panel;
        filters_ = new FilterMenuButton({.menuKey = QStringLiteral("reports.shift.filters"),
                                         .tagsFor = [this](bool) { return srv::filterTags(controller().window()); },
                                         .panel = panel,
                                         .panelHeight = srv::kMenuHeight,
                                         .menuWidth = 0});
        controlsBox_->addWidget(filters_);
    }
    if (keys && !had.isEmpty()) restoreFocusByName(this, had, nullptr);
}

// Clears the main part for another kind of body. Only the skeleton is built here, as it needs no
// data; refresh finds the emptied pointers and builds the report or the message itself.
void ShiftReportView::showBody(Body body) {
    // The same kind stays in place, which lets a report update its sections. The second test lets
    // the very first call through, when nothing is shown yet.
    if (body == body_ && (content_ || message_ || reading_)) return;
    // Asked before the old body is removed, as afterwards the focus can no longer be found inside
    // it.
    const bool keys = keyboardAt(scroll_->widget(), this) == KeyboardAt::inScope;
    body_ = body;
    for (QWidget* gone : {static_cast<QWidget*>(content_.data()), message_.data(), reading_.data()}) {
        if (!gone) continue;
        gone->hide();
        mainBox_->removeWidget(gone);
        gone->deleteLater();
    }
    content_ = nullptr;
    message_ = nullptr;
    reading_ = nullptr;
    // Without this, returning to a message with the same text as the last one would find its key
    // unchanged and leave the page empty.
    messageKey_.clear();
    if (body == Body::reading) {
        reading_ = readingCards();
        mainBox_->addWidget(reading_);
    }
    // What held the keyboard went with the body: the page keeps it.
    if (keys) setFocus(Qt::OtherFocusReason);
}

void ShiftReportView::refreshSoon() {
    // One build for the changes of one turn of the event loop: a step moves
    // the window, sets the loading flag, reads the mirror and clears the flag
    // in one go, and the page takes only the end of it, so its sections take
    // the new report in place (and no skeleton flashes between two reports).
    if (refreshPending_) return;
    // Stays set until the queued call runs; changes reported in between are covered by that call.
    refreshPending_ = true;
    // The page is the context of the queued call, so Qt drops it if the page is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refreshing, so a change signalled during the refresh queues another
            // instead of being lost.
            refreshPending_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void ShiftReportView::refresh() {
    // The call can be repeated at any time: each part below is compared with what is shown before
    // it is touched. Without the right to read, the controller's report and error are left out
    // altogether.
    ShiftReportController& c = controller();
    const bool allowed = c.allowed();
    const QString site = c.siteCode();
    const QString title = srv::title(site);
    if (title_->text() != title) {
        title_->setText(title);
        title_->setToolTip(hourly_report_controls::plainTip(title));
    }
    exportMenu_->setVisible(allowed);
    // A format can be chosen only with a report on hand and no export running.
    exportMenu_->set(allowed && c.report().has_value() && !c.exporting(), !c.canExport());

    // The controls, the provenance line and the notice, only when allowed.
    const int inner = pageWidth_ - 2 * srv::sideMargin(pageWidth_);
    if (allowed) {
        // The decision is made on the width inside the margins: a 1024 px page has 1024 − 2 × 20 =
        // 984 px.
        showControls(inner >= srv::kFullControlsFrom);
        if (filters_) {
            // The controls inside the panel follow the controller by themselves; the button's tags
            // have to be read again here.
            filters_->refresh();
            // The drop-down's groups stand at its left: the panel is as wide
            // as the menu, less its 16 px sides.
            if (filterPanel_) filterPanel_->setMinimumWidth(std::max(0, forms::filterMenuWidth(inner) - 32));
        }
    } else if (full_) {
        // full_ holds a value, even false, exactly while controls exist, so either form is removed
        // here.
        for (QWidget* gone : {static_cast<QWidget*>(controls_.data()), static_cast<QWidget*>(filters_.data())})
            if (gone) {
                gone->hide();
                controlsBox_->removeWidget(gone);
                gone->deleteLater();
            }
        controls_ = nullptr;
        filters_ = nullptr;
        // Back to empty, so that showControls builds the controls again if access returns.
        full_.reset();
    }
    provenance_->setVisible(allowed);
    if (allowed) {
        const QString line = srv::provenanceLine(c.provenance(), c.loading());
        if (provenance_->text() != line) provenance_->setText(line);
    }
    const std::optional<QString> error = allowed ? c.error() : std::nullopt;
    // The text alone is not enough: an error with an empty text equals the stored text of no
    // error, and only the second test tells them apart.
    if (error.value_or(QString()) != noticeText_ || (error.has_value() != bool(notice_))) {
        if (notice_) {
            notice_->hide();
            noticeBox_->removeWidget(notice_);
            notice_->deleteLater();
            notice_ = nullptr;
        }
        noticeText_ = error.value_or(QString());
        if (error) {
            auto* notice = new GridNotice(*error);
            notice->setObjectName(QStringLiteral("reports.shift.notice"));
            auto* wrap = new QWidget;
            auto* nv = new QVBoxLayout(wrap);
            nv->setContentsMargins(0, 0, 0, 12);
            nv->addWidget(notice);
            // The wrapper is kept rather than the notice, so its 12 px gap below goes away with
            // it.
            notice_ = wrap;
            noticeBox_->addWidget(wrap);
        }
    }

    // Then exactly one of: the lock, the report, the skeleton, the message.
    const std::optional<ShiftReport> report = allowed ? c.report() : std::nullopt;
    // The whole page width counts, margins included: the pairs stand side by side at 1100 px,
    // where 1060 px remain for them.
    const bool wide = pageWidth_ >= shift_report_sections::kWideFrom;
    if (!allowed) {
        showBody(Body::locked);
        // The key tells which message is on screen, so repeated refreshes do not rebuild the lock
        // card.
        if (messageKey_ != QStringLiteral("locked")) {
            messageKey_ = QStringLiteral("locked");
            message_ = messageCard(QStringLiteral("lock"), QStringLiteral("The shift report needs report.read"),
                                   QStringLiteral("Ask a site admin for report access."));
            mainBox_->addWidget(message_);
        }
    } else if (report) {
        // The report comes before the loading test: while another read runs, the current report
        // stays and only the provenance line tells of it.
        showBody(Body::content);
        if (!content_) {
            content_ = new ShiftReportContent(*report, wide);
            mainBox_->addWidget(content_);
        } else {
            content_->setReport(*report, wide);
        }
    } else if (c.loading()) {
        // Reached only when there is no report to keep on screen.
        showBody(Body::reading);
    } else {
        showBody(Body::nothing);
        const QString body = srv::nothingCaptured(site, c.window());
        // From one empty shift to another the kind of body stays the same and showBody leaves the
        // card alone; the changed sentence is what replaces it.
        if (messageKey_ != body) {
            if (message_) {
                message_->hide();
                mainBox_->removeWidget(message_);
                message_->deleteLater();
            }
            messageKey_ = body;
            message_ = messageCard(QStringLiteral("calendar_busy"), QStringLiteral("Nothing captured on this shift"), body);
            mainBox_->addWidget(message_);
        }
    }
    // Reading ahead waits until this shift's own result is in: neither the skeleton nor the lock
    // asks for it. The next paint of the body picks the flag up.
    aheadWanted_ = body_ == Body::content || body_ == Body::nothing;
}

QFuture<std::optional<QByteArray>> ShiftReportView::capture(const QString& key, double pixelRatio) const {
    // A capture function handed in with the seams replaces the grab of the real widget.
    if (seams_.capture) return seams_.capture(key, pixelRatio);
    return report_image::capturePng(key, pixelRatio);
}

void ShiftReportView::exportAs(ReportFormat format) {
    ShiftReportController& c = controller();
    // Tested before the report, so the reason is given even when there is nothing to export.
    if (!c.canExport()) {
        say(srv::kCannotSave);
        return;
    }
    const std::optional<ShiftReport> report = c.report();
    if (!report) return;
    // The controller's flag rises only once exportReport is called, a timer turn later. The two
    // holders of export data cover the time between, so a quick second choice is refused too.
    if (c.exporting() || exportDoc_ || exportPlots_) {
        // The controller refuses a second export while one runs.
        say(srv::outcome(format, std::nullopt));
        return;
    }
    // An image export captures one sheet of the whole document; the other formats take the plots
    // as separate images.
    if (format == ReportFormat::png) {
        exportDoc_ = c.document();
        if (exportDoc_) report_image::hiddenSheet(sheetKey_, *exportDoc_, holders_)->show();
    } else {
        exportPlots_ = shift_report_document::shiftReportPlots(*report);
        // One serial for the set: with serial 7 the keys are reports.shift.plot.7.0,
        // reports.shift.plot.7.1 and so on, so they never match plots of an earlier export.
        const int serial = serials.fetch_add(1);
        for (int i = 0; i < exportPlots_->size(); ++i) plotKeys_ << QStringLiteral("reports.shift.plot.%1.%2").arg(serial).arg(i);
        report_image::hiddenPlots(plotKeys_, *exportPlots_, holders_)->show();
    }
    // After the frame in which the holders are first laid out.
    QTimer::singleShot(0, this, [this, format] {
        ReportCapture sheet = [this] { return capture(sheetKey_, 2); };
        // A copy, because clearExport empties plotKeys_ while the capture function may still be
        // held.
        const QStringList keys = plotKeys_;
        QPointer<ShiftReportView> self(this);
        PlotsCapture plots = [self, keys]() -> QFuture<std::optional<QList<std::optional<QByteArray>>>> {
            QList<std::optional<QByteArray>> out;
            // Each key adds exactly one entry, so images and plots stay matched by position. If
            // the second of three captures fails, the list is image, none, image; once the page is
            // gone, the remaining entries are none.
            for (const QString& key : keys) {
                std::optional<QByteArray> png;
                if (self) {
                    try {
                        png = resultOf(self->capture(key, 1.5));
                    } catch (...) {
                        png = std::nullopt;
                    }
                }
                out << png;
            }
            return readyFuture(std::optional<QList<std::optional<QByteArray>>>(std::move(out)));
        };
        whenFinished(
            this, controller().exportReport(format, std::move(sheet), std::move(plots)),
            [this, format](QFuture<std::optional<SavedReport>> done) {
                // A thrown error and an empty result both end as no saved report, so the user
                // hears of either in the same way.
                std::optional<SavedReport> saved;
                try {
                    saved = resultOf(done);
                } catch (...) {
                    saved = std::nullopt;
                }
                // Cleared first, since exportAs refuses a new export as long as the document or
                // the plots are held.
                clearExport();
                say(srv::outcome(format, saved));
            },
            QStringLiteral("shift report export"));
    });
}

void ShiftReportView::clearExport() {
    exportDoc_.reset();
    exportPlots_.reset();
    plotKeys_.clear();
    // Only the direct children are listed; what they contain goes with them. The layout of
    // holders_ is not a widget, so it stays for the next export. The list is a copy, which allows
    // deleting during the loop.
    for (QWidget* holder : holders_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        holder->hide();
        delete holder;
    }
}

void ShiftReportView::say(const QString& text) {
    // The page keeps what it said, in order, besides showing it.
    said_ << text;
    report_export_menu::say(this, text, QStringLiteral("reports.shift.exported"));
}

}  // namespace qrd
