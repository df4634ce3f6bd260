/*
 * Builds the hourly report page and keeps it in step with the controller, the user's permission
 * and the page's width. Signals, resizes and face changes lead to refresh(), which works out a
 * layout and a content kind, then compares them with the keys of what is on screen. A changed
 * frame key makes the header and column again, a changed content key only the part under the
 * header, and otherwise texts and visibility are updated in place. The faces read the same
 * HourlyReportShown as the header, so it must exist before them and outlive them. Copy and export
 * run asynchronously through the controller and come back to the page to report their outcome.
 */
#include "app/modules/reports/views/hourly_report_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/common/keyboard_return.h"
#include "app/components/common/ledger.h"
#include "app/components/common/retire_later.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/modules/reports/controllers/hourly_report_controller.h"
#include "app/modules/reports/export/report_image.h"
#include "app/modules/reports/views/hourly_report_controls.h"
#include "app/modules/reports/views/hourly_report_faces.h"
#include "app/modules/reports/views/report_export_menu.h"
#include "app/modules/reports/views/report_page_parts.h"
#include "app/modules/shell/views/shell_header_slot.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"
#include "app/theme/button_colours.h"

namespace qrd {

namespace hourly_report_view {

QString labelOf(Face face) { return face == Face::message ? QStringLiteral("Message") : QStringLiteral("Figures"); }

// The copy strip at the foot exists only for a narrow page whose user may see the report; a wide
// page has its copy button in the header bar instead.
Layout layoutFor(int width, bool allowed) {
    Layout l;
    l.wide = width >= kWideFrom;
    l.margin = width >= kWideMarginFrom ? 20 : 12;
    l.copyBar = !l.wide && allowed;
    return l;
}

// The order of the tests is the rule. Permission comes first, so a report already held is not
// shown to a user who lost access. A report comes before loading, so a second read keeps the faces
// on screen instead of falling back to the skeleton. "No shift" is left for a finished read that
// brought nothing.
Content contentFor(bool allowed, bool hasReport, bool loading) {
    if (!allowed) return Content::refused;
    if (hasReport) return Content::faces;
    if (loading) return Content::reading;
    return Content::noShift;
}

// True only when a narrow page shows the faces, which are then built without scroll areas of their
// own and rely on the page's. The reading skeleton brings its own scroll area, so it stays
// outside.
bool scrollsAsOne(const Layout& layout, bool allowed, bool hasReport) { return !layout.wide && allowed && hasReport; }

QString title(const QString& siteCode) {
    return siteCode.isEmpty() ? QStringLiteral("Hourly Report") : QStringLiteral("Hourly Report · ") + siteCode;
}

// While loading, with provenance "Live" and a report produced at 14:05, this gives "reading… ·
// Live · produced 14:05"; without a report the last part is left off.
QString provenanceLine(bool loading, const QString& provenance, const std::optional<QDateTime>& produced) {
    QString line = loading ? QStringLiteral("reading… · ") : QString();
    line += provenance;
    if (produced) line += QStringLiteral(" · produced ") + produced->toString(QStringLiteral("HH:mm"));
    return line;
}

// Compares texts instead of keeping a flag, so the copied state ends by itself when the message
// changes and returns if the message becomes the copied text again. With either text missing it is
// false.
bool copied(bool allowed, const std::optional<QString>& body, const std::optional<QString>& lastCopied) {
    return allowed && body && lastCopied && *body == *lastCopied;
}

// For a night window on 5 March 2024 the middle reads "05/03/2024 night". Any kind other than day
// is worded as night.
QString noShiftText(const QString& siteCode, const ShiftWindow& window) {
    return QStringLiteral("Nothing has been captured at ") + siteCode + QStringLiteral(" for ") +
           window.day.date().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" ") +
           (window.kind == ShiftKind::day ? QStringLiteral("day") : QStringLiteral("night")) +
           QStringLiteral(". The first capture of a shift makes its record.");
}

// An empty `saved` stands for an export that saved nothing; exportAs() passes it when the export
// fails with an exception.
QString exportOutcome(ReportFormat format, const std::optional<SavedReport>& saved) {
    return report_export_menu::outcome(format, saved, {});
}

}  // namespace hourly_report_view

namespace {

using namespace report_page_parts;
using hourly_report_view::Content;
using hourly_report_view::Face;

constexpr char kPrefix[] = "reports.hourly";

// Gives each page its own sheet key, so that a capture, which names its sheet by key, does not
// meet the sheet of another page. The counter is a plain static, so it is meant for the GUI thread
// alone.
QString nextSheetKey() {
    static int serial = 0;
    return QStringLiteral("reports.hourly.sheet.") + QString::number(++serial);
}

// A column inside a frameless scroll area of its own.
QScrollArea* scrolling(QWidget* column, QMargins margins) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = padded(column, margins);
    // The cast result is used unchecked, so padded() has to give the holder a QVBoxLayout. The
    // stretch takes the spare height and keeps a short column at the top of the viewport.
    qobject_cast<QVBoxLayout*>(holder->layout())->addStretch(1);
    area->setWidget(holder);
    return area;
}

// The message face's skeleton: nine bars of the widths a message's lines have.
QWidget* readingPanel() {
    auto* bars = new QWidget;
    auto* v = new QVBoxLayout(bars);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(9);
    for (double f : {0.50, 0.95, 0.90, 0.60, 0.92, 0.86, 0.45, 0.90, 0.72})
        v->addWidget(new SkeletonBox({.width = std::nullopt, .widthFactor = f, .height = 11, .radius = 6, .onCanvas = false}));
    auto* card = new PanelCard(new SkeletonCard(bars));
    card->setObjectName(QStringLiteral("reports.hourly.reading"));
    return scrolling(card, QMargins(16, 4, 16, 24));
}

// A figures card's skeleton: a title bar and that many empty ledger rows.
QWidget* cardSkeleton(int rows) {
    auto* col = new QWidget;
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(new SkeletonLine(AppThemeContext::of(col).textTheme.titleSmall, 0.4));
    for (int i = 0; i < rows; ++i) v->addWidget(new LedgerFact(QString(), QString(), i == rows - 1, false, true));
    return new PanelCard(new SkeletonCard(col));
}

QWidget* figuresSkeleton() {
    auto* col = new QWidget;
    col->setObjectName(QStringLiteral("reports.hourly.figures_skeleton"));
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    // Three cards in the place of the real ones; the first has four rows, as many as the header
    // card's Date, Shift, Controller and Hour.
    for (int rows : {4, 5, 3}) v->addWidget(cardSkeleton(rows));
    return scrolling(col, QMargins(16, 4, 16, 24));
}

}  // namespace

// ---- the page -----------------------------------------------------------------

HourlyReportView::HourlyReportView(std::function<void()> onBack, QWidget* parent, Registry* registry)
    : QWidget(parent), registry_(registry ? *registry : Registry::instance()),
      c_(registry_.find<HourlyReportController>()), onBack_(std::move(onBack)), sheetKey_(nextSheetKey()),
      workers_(Scheduler::system(), QStringLiteral("hourly report page")) {
    setObjectName(QStringLiteral("reports.hourly"));
    // The default way to turn the export sheet into a PNG; setCapture() replaces it.
    capture_ = [](const QString& key, double ratio) { return report_image::capturePng(key, ratio); };
    // Made before the first refresh(), because the filter, the chips and both faces are handed a
    // reference to it.
    shown_ = new HourlyReportShown(c_, this);

    // The header bar.
    bar_ = new QWidget;
    bar_->setObjectName(QStringLiteral("reports.hourly.bar"));
    auto* h = new QHBoxLayout(bar_);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    back_ = new QToolButton(bar_);
    back_->setObjectName(QStringLiteral("reports.hourly.back"));
    back_->setToolTip(QStringLiteral("All reports"));
    back_->setAutoRaise(true);
    back_->setIconSize(QSize(20, 20));
    // An empty callback is allowed: the button then does nothing.
    connect(back_, &QToolButton::clicked, this, [this] {
        if (onBack_) onBack_();
    });
    h->addWidget(back_);
    title_ = new ElidedLabel(hourly_report_view::title(c_.siteCode()), bar_);
    title_->setObjectName(QStringLiteral("reports.hourly.title"));
    h->addWidget(title_, 1);
    export_ = new ReportExportMenu(QString::fromLatin1(kPrefix), false, [this](ReportFormat f) { exportAs(f); },
                                   !c_.sink().canSave(),
                                   [this] { say(report_export_menu::kCannotSave); }, bar_);
    h->addWidget(export_);
    copy_ = new QPushButton(QStringLiteral("Copy report"));
    copy_->setObjectName(QStringLiteral("reports.hourly.copy"));
    pressOnEnter(copy_);
    connect(copy_, &QPushButton::clicked, this, [this] { copy(); });
    h->addWidget(copy_);

    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(0);
    // Published into the shell's title bar; shown here when there is no shell.
    box_->addWidget(new ShellHeaderSlot(bar_, this, registry_));
    // Placed after the header slot, so the slot is item 0 of the box. buildFrame() and
    // placeFrame() insert the column at index 1, which puts it between the two; an item added
    // before the slot would break that.
    copyBar_ = new CopyStrip(QStringLiteral("reports.hourly.copy_bar"), this);
    auto* foot = new QVBoxLayout(copyBar_);
    foot->setContentsMargins(12, 8, 12, 8);
    box_->addWidget(copyBar_);
    copyBar_->hide();
    // Runs before any frame exists, which is why restyle() tests provenance_ first.
    restyle();

    workers_.everAll({shown_->serial.signal(), c_.loading.signal(), c_.error.signal(), c_.exporting.signal()},
                     [this] { refresh(); });
    // The authentication service is optional. When it is registered, a change of permissions
    // refreshes the page at once; otherwise the permission is read again at the next refresh for
    // another reason.
    if (auto* auth = registry_.isRegistered<AuthService>() ? registry_.tryFind<AuthService>() : nullptr)
        workers_.ever(auth->permissions, [this](const QSet<QString>&) { refresh(); });
    // No frame key is set yet, so this first pass builds the frame and its content.
    refresh();
}

HourlyReportView::~HourlyReportView() {
    // Cancelled first, so that no signal can start a refresh() on a page that is half taken down.
    workers_.cancel();
    // The parts that watch the shared report go before it does.
    delete (pageScroll_ ? static_cast<QWidget*>(pageScroll_) : column_);
    delete sheet_.data();
    delete shown_;
}

void HourlyReportView::setCapture(SheetCapture capture) { capture_ = std::move(capture); }

// On a wide page both faces are visible, so the choice is only remembered, and it applies once the
// page becomes narrow.
void HourlyReportView::setFace(Face face) {
    if (face == face_) return;
    face_ = face;
    refresh();
}

void HourlyReportView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each resize takes the full pass, since margins, control widths and the wide or narrow form
    // depend on the width. It stays cheap because widgets are rebuilt only when a key changes.
    refresh();
}

void HourlyReportView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(event);
}

void HourlyReportView::restyle() {
    styleBar(this, back_, title_, copy_, 18);
    // Null while the frame has no header block, as for a user who is refused.
    if (provenance_) {
        const AppThemeData& t = AppThemeContext::of(this);
        AppTheme::styleText(provenance_, t.text.detail, t.scheme.onSurfaceVariant);
    }
}

void HourlyReportView::refresh() {
    // Changing widgets below can raise resize events or signals that call refresh() again; such a
    // nested call is dropped, not queued. Without the guard it could rebuild the frame while the
    // outer pass still works on it.
    if (refreshing_) return;
    refreshing_ = true;
    const bool allowed = c_.allowed();
    const std::optional<HourlyReport>& report = shown_->report();
    const std::optional<QString>& body = shown_->body();
    const bool loading = c_.loading();
    // Set before anything is built, because buildFrame(), fillHeaderBlock() and buildContent()
    // read layout_ instead of measuring for themselves.
    layout_ = hourly_report_view::layoutFor(width(), allowed);
    bottomBar_ = layout_.copyBar;
    content_ = hourly_report_view::contentFor(allowed, report.has_value(), loading);
    const bool asOne = hourly_report_view::scrollsAsOne(layout_, allowed, report.has_value());

    // The bar: the title, and while the page is open to the user its export
    // and (wide) copy.
    const QString titleText = hourly_report_view::title(c_.siteCode());
    if (title_->text() != titleText) {
        title_->setText(titleText);
        title_->setToolTip(titleText);
    }
    export_->setVisible(allowed);
    // Export is open only with a report in hand and no other export running. Whether files can be
    // saved is asked again at each pass.
    export_->set(report.has_value() && !c_.exporting(), !c_.sink().canSave());
    copy_->setVisible(allowed);
    placeCopy(copy_, bar_, copyBar_, layout_.wide, bottomBar_, layout_.margin);
    // restyle() follows only when labelCopy() returns true, so an ordinary refresh does not style
    // the bar again.
    if (labelCopy(copy_, hourly_report_view::copied(allowed, body, lastCopied_), allowed && body.has_value())) restyle();

    // The margin is left out of this key on purpose: fillHeaderBlock() adjusts it in place, so a
    // margin change does not cost the user an open control or the focus in the header.
    const FrameKey fk{allowed, layout_.wide};
    if (frameKey_ != fk) {
        frameKey_ = fk;
        buildFrame();
    }
    // Must follow buildFrame(), which leaves the new column outside any page scroll and asOne_
    // false.
    placeFrame(asOne);
    // The labels and boxes this fills exist only in a frame built for an allowed user.
    if (allowed) fillHeaderBlock();
    // A wide page shows both faces, so its key holds a fixed face and setFace() rebuilds nothing
    // there. The margin is part of this key because the narrow faces take it in their constructor.
    // New report data does not change the key: the faces on screen are kept.
    const ContentKey ck{content_, layout_.wide, layout_.wide ? Face::message : face_, layout_.margin};
    if (contentKey_ != ck) {
        contentKey_ = ck;
        buildContent();
    } else if (noShiftText_) {
        // Another window without a shift: the same message with its day.
        const QString text = hourly_report_view::noShiftText(c_.siteCode(), c_.window());
        if (noShiftText_->text() != text) noShiftText_->setText(text);
    }
    refreshing_ = false;
}

// Replaces the whole column, header and content alike. It runs when permission changes or the
// width crosses the wide limit, and needs frameKey_ and layout_ already set.
void HourlyReportView::buildFrame() {
    ++frameBuilds_;
    // The outermost widget of the old frame: the page scroll when there is one, since it holds the
    // column. The name of the focused widget is noted before the change, so the widget of the same
    // name in the new frame can take the focus.
    QWidget* old = pageScroll_ ? static_cast<QWidget*>(pageScroll_) : column_;
    const QString had = old ? focusedNameIn(old) : QString();
    const bool allowed = frameKey_->allowed;
    // These all point into the old frame, which is about to be retired. They are cleared together,
    // so a part the new frame does not have reads as null in the later checks.
    header_ = nullptr;
    headerBox_ = nullptr;
    controls_ = nullptr;
    filter_ = nullptr;
    chipsRow_ = nullptr;
    chips_ = nullptr;
    provenance_ = nullptr;
    error_ = nullptr;
    errorKey_.reset();
    faceSlot_ = nullptr;
    faceSwitch_ = nullptr;
    contentWidget_ = nullptr;
    noShiftText_ = nullptr;
    // Clearing the key makes refresh() build content for the new, empty holder even when the kind
    // of content is the same as before.
    contentKey_.reset();

    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("reports.hourly.column"));
    auto* v = new QVBoxLayout(column_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (allowed) {
        header_ = new QWidget(column_);
        header_->setObjectName(QStringLiteral("reports.hourly.header_block"));
        headerBox_ = new QVBoxLayout(header_);
        headerBox_->setContentsMargins(layout_.margin, 12, layout_.margin, 12);
        headerBox_->setSpacing(0);
        // A wide frame has the controls and chips, a narrow one the filter button and, further
        // down, the face switch. Only one set exists at a time, hence the null checks in
        // fillHeaderBlock().
        if (layout_.wide) {
            // The width between the two side margins: a page of 1000 px with a margin of 20 leaves
            // 960.
            controls_ = new HourlyWindowControls(c_, width() - 2 * layout_.margin, header_);
            headerBox_->addWidget(controls_);
            chips_ = new HourlyDiggerChips(*shown_);
            chipsRow_ = padded(chips_, QMargins(0, 12, 0, 0), header_);
            headerBox_->addWidget(chipsRow_);
        } else {
            filter_ = new HourlyFilterButton(*shown_, header_);
            headerBox_->addWidget(filter_);
        }
        headerBox_->addSpacing(10);
        provenance_ = textLabel(QString(), AppThemeContext::of(this).text.detail,
                                AppThemeContext::scheme(this).onSurfaceVariant, header_);
        provenance_->setObjectName(QStringLiteral("reports.hourly.provenance"));
        provenance_->setWordWrap(true);
        headerBox_->addWidget(provenance_);
        error_ = new QWidget(header_);
        auto* e = new QVBoxLayout(error_);
        e->setContentsMargins(0, 10, 0, 0);
        error_->hide();
        headerBox_->addWidget(error_);
        if (!layout_.wide) {
            faceSlot_ = new QWidget(header_);
            auto* f = new QVBoxLayout(faceSlot_);
            f->setContentsMargins(0, 12, 0, 0);
            faceSwitch_ = new AppSegmentedRow<Face>({.options = {Face::message, Face::figures},
                                                     .selected = face_,
                                                     .labelOf = [](const Face& f) { return hourly_report_view::labelOf(f); },
                                                     .iconOf = {},
                                                     .onChanged = [this](const Face& f) { setFace(f); }},
                                                    faceSlot_);
            faceSwitch_->setObjectName(QStringLiteral("reports.hourly.face"));
            f->addWidget(faceSwitch_);
            f->addStretch(1);
            headerBox_->addWidget(faceSlot_);
        }
        v->addWidget(header_);
    }
    // The content sits in a holder of its own, so buildContent() can exchange it without touching
    // the header.
    auto* holder = new QWidget(column_);
    holder->setObjectName(QStringLiteral("reports.hourly.content_holder"));
    contentBox_ = new QVBoxLayout(holder);
    contentBox_->setContentsMargins(0, 0, 0, 0);
    contentBox_->setSpacing(0);
    v->addWidget(holder, 1);

    if (old) box_->removeWidget(old);
    retireLater(old, this);
    // Safe to clear now that `old` holds the scroll area; with asOne_ false it describes the new
    // column, which goes straight into the page's box.
    pageScroll_ = nullptr;
    asOne_ = false;
    box_->insertWidget(1, column_, 1);
    if (!had.isEmpty()) restoreFocusByName(column_, had, old);
}

// Does nothing unless the mode changes. Otherwise the column gets a new parent and is not rebuilt.
void HourlyReportView::placeFrame(bool asOne) {
    if (asOne == asOne_) return;
    asOne_ = asOne;
    // The same column, moved into or out of the scroll of the whole page: the
    // parts in it, an open filter panel among them, carry on as they were.
    if (asOne) {
        box_->removeWidget(column_);
        pageScroll_ = new QScrollArea(this);
        pageScroll_->setObjectName(QStringLiteral("reports.hourly.scroll"));
        pageScroll_->setFrameShape(QFrame::NoFrame);
        pageScroll_->setWidgetResizable(true);
        pageScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area becomes the column's owner here; column_ keeps pointing at it.
        pageScroll_->setWidget(column_);
        box_->insertWidget(1, pageScroll_, 1);
        pageScroll_->show();
    } else {
        QScrollArea* scroll = pageScroll_;
        pageScroll_ = nullptr;
        box_->removeWidget(scroll);
        // takeWidget() hands the column back before the scroll area is retired; left inside, it
        // would be deleted along with it.
        QWidget* column = scroll->takeWidget();
        column->setParent(this);
        box_->insertWidget(1, column, 1);
        // setParent() hides a widget, so the column has to be shown again.
        column->show();
        retireLater(scroll, this);
    }
}

void HourlyReportView::fillHeaderBlock() {
    const std::optional<HourlyReport>& report = shown_->report();
    const bool loading = c_.loading();
    const int m = layout_.margin;
    // Applies a margin change that did not rebuild the frame, such as 12 to 20 within the same
    // form.
    if (headerBox_->contentsMargins().left() != m) headerBox_->setContentsMargins(m, 12, m, 12);
    if (controls_) controls_->setAvailable(width() - 2 * m);
    if (chipsRow_) {
        // Digger cards in the report and the number dropped by the filter both count, so the
        // decision does not rest on the filtered list alone.
        const int counted = report ? int(report->diggers.size()) : 0;
        chipsRow_->setVisible(report.has_value() && hourly_report_controls::showsDiggers(counted, shown_->dropped()));
    }
    std::optional<QDateTime> produced;
    if (report) produced = report->now.toLocal().toQDateTime();
    const QString line = hourly_report_view::provenanceLine(loading, c_.provenance(), produced);
    if (provenance_->text() != line) provenance_->setText(line);
    const std::optional<QString> error = c_.error();
    // An optional inside an optional: the outer one is empty until this frame has handled an error
    // state, the inner one is empty when there is no error. The notice is made again only when the
    // message differs, not at each refresh.
    if (!errorKey_ || *errorKey_ != error) {
        errorKey_ = error;
        // Only direct children are listed, because deleting one also deletes what is inside it; a
        // recursive list would hold pointers to widgets already gone.
        for (QWidget* w : error_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
        if (error) {
            auto* notice = new GridNotice(*error, {}, error_);
            notice->setObjectName(QStringLiteral("reports.hourly.error"));
            error_->layout()->addWidget(notice);
        }
        error_->setVisible(error.has_value());
    }
    if (faceSlot_) {
        // The switch with a report; a blank of its height while the first
        // read runs; nothing otherwise.
        faceSwitch_->setSelected(face_);
        faceSwitch_->setVisible(report.has_value());
        faceSlot_->setVisible(report.has_value() || loading);
        // 12 px of top margin plus 38 px for the switch make 50. Holding that height while reading
        // keeps the content below from jumping when the switch appears.
        faceSlot_->setFixedHeight(report.has_value() || loading ? 12 + 38 : 0);
    }
}

// Makes the widget for content_ and puts it in the frame's holder. The frame must exist, and the
// old content is retired only after its focus has been noted.
void HourlyReportView::buildContent() {
    ++contentBuilds_;
    QWidget* old = contentWidget_;
    const QString had = old ? focusedNameIn(old) : QString();
    const bool wide = layout_.wide;
    QWidget* made = nullptr;
    // Belongs to the outgoing content; left set, refresh() would write to a retired label.
    noShiftText_ = nullptr;
    switch (content_) {
    case Content::refused:
        made = middle(QStringLiteral("assets/icons/ui/lock.svg"), QStringLiteral("reports.hourly.refused"),
                      hourly_report_view::kRefusedTitle, hourly_report_view::kRefusedText, nullptr);
        break;
    case Content::noShift:
        // middle() is given the address of noShiftText_, so that refresh() can change the site or
        // day in the text without making the panel again.
        made = middle(QStringLiteral("assets/icons/ui/calendar.svg"), QStringLiteral("reports.hourly.no_shift"),
                      hourly_report_view::kNoShiftTitle, hourly_report_view::noShiftText(c_.siteCode(), c_.window()),
                      &noShiftText_);
        break;
    case Content::reading:
        // The same split as the wide faces, a message column of fixed width with the figures
        // taking the rest, so the columns keep their places when the report arrives.
        if (wide) {
            made = new QWidget;
            auto* row = new QHBoxLayout(made);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            QWidget* reading = readingPanel();
            reading->setFixedWidth(hourly_report_view::kMessageWidth);
            row->addWidget(reading);
            row->addWidget(new Rule(Qt::Vertical));
            row->addWidget(figuresSkeleton(), 1);
        } else {
            made = readingPanel();
        }
        break;
    case Content::faces:
        if (wide) {
            made = new QWidget;
            auto* row = new QHBoxLayout(made);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            // `true` gives each wide face its own scroll area, so message and figures scroll
            // apart. The narrow faces below pass false and grow inside the page's scroll.
            auto* message = new HourlyMessageFace(*shown_, true, 16);
            message->setFixedWidth(hourly_report_view::kMessageWidth);
            row->addWidget(message);
            row->addWidget(new Rule(Qt::Vertical));
            row->addWidget(new HourlyFiguresFace(*shown_, true, 16), 1);
        } else if (face_ == Face::message) {
            made = new HourlyMessageFace(*shown_, false, layout_.margin);
        } else {
            made = new HourlyFiguresFace(*shown_, false, layout_.margin);
        }
        break;
    }
    made->setParent(contentBox_->parentWidget());
    // Panels that already have a name keep it; only unnamed ones get the general one.
    if (made->objectName().isEmpty()) made->setObjectName(QStringLiteral("reports.hourly.content"));
    contentWidget_ = made;
    contentBox_->addWidget(made, 1);
    if (old) contentBox_->removeWidget(old);
    retireLater(old, this);
    made->show();
    if (!had.isEmpty()) restoreFocusByName(made, had, old);
}

void HourlyReportView::say(const QString& text) {
    report_export_menu::say(this, text, QStringLiteral("reports.hourly.exported"), bottomBar_);
}

// Takes the text at the moment of the press. If the report changes while the copy runs,
// lastCopied_ gets that earlier text, and the button does not claim that the newer message was
// copied.
void HourlyReportView::copy() {
    if (!c_.allowed()) return;
    const std::optional<QString> text = shown_->body();
    if (!text) return;
    using Outcome = HourlyReportController::CopyOutcome;
    // With the page as context the continuation runs in its thread, and is not called once the
    // page is destroyed.
    c_.copyText().then(this, [this, text](Outcome outcome) {
        switch (outcome) {
        case Outcome::copied:
            lastCopied_ = text;
            refresh();
            report_export_menu::say(this, hourly_report_view::kCopiedText, QStringLiteral("reports.hourly.copied"),
                                    false, std::chrono::seconds(2));
            break;
        case Outcome::failed: say(hourly_report_view::kCopyFailed); break;
        // Written where it cannot be confirmed, or nothing to copy: the page
        // does not say that the text was copied.
        case Outcome::unconfirmed:
        case Outcome::nothing: break;
        }
    });
}

// Used after an export, whether it succeeded or failed, and before a new sheet is made. It also
// copes with formats that never had a sheet.
void HourlyReportView::dropSheet() {
    exportDoc_.reset();
    if (sheet_) box_->removeWidget(sheet_);
    retireLater(sheet_, this);
    sheet_ = nullptr;
}

void HourlyReportView::exportAs(ReportFormat format) {
    if (!c_.sink().canSave()) {
        say(report_export_menu::kCannotSave);
        return;
    }
    // The export can outlast the page. The lambdas hold this guarded pointer, which turns null
    // when the page goes.
    QPointer<HourlyReportView> self(this);
    const auto run = [self, format] {
        if (!self) return;
        // The controller calls this when it wants the picture, possibly after the page has closed;
        // an empty result then stands for "no picture". The key is the one the sheet was made
        // with.
        ReportCapture capture = [self]() -> QFuture<std::optional<QByteArray>> {
            if (!self || !self->capture_) return QtFuture::makeReadyFuture(std::optional<QByteArray>{});
            return self->capture_(self->sheetKey_, 2);
        };
        self->c_.exportReport(format, std::move(capture))
            .then(self.data(),
                  [self, format](const std::optional<SavedReport>& saved) {
                      self->dropSheet();
                      self->say(hourly_report_view::exportOutcome(format, saved));
                  })
            .onFailed(self.data(), [self, format] {
                self->dropSheet();
                self->say(hourly_report_view::exportOutcome(format, std::nullopt));
            });
    };
    // Only a PNG needs the hidden sheet; other formats start at once.
    if (format != ReportFormat::png) {
        run();
        return;
    }
    // The sheet is laid out off screen for the frame before it is captured.
    if (sheet_) dropSheet();
    exportDoc_ = c_.document();
    // Without a document there is no sheet, but the export still runs and its outcome is still
    // reported.
    if (exportDoc_) {
        sheet_ = report_image::hiddenSheet(sheetKey_, *exportDoc_, this);
        box_->addWidget(sheet_);
        sheet_->show();
    }
    // A zero timer lets the event loop handle the new sheet's pending events before `run` starts.
    // Tied to the page, it does not fire after the page is gone.
    QTimer::singleShot(0, this, run);
}

}  // namespace qrd
