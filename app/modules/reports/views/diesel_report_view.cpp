/*
 * Shows one diesel report, a summary or a sheet, as a message text beside or instead of a
 * printable sheet, with controls to choose what is read and ways to copy and export it. Changes in
 * the controller are gathered into one queued `refresh`, which reads the controller into `shown_`,
 * derives the layout and the body state, and rebuilds just the parts whose key differs. Picks
 * travel the other way: a control writes to the controller, and that signal brings the next
 * refresh. The functions at the top hold sizes, texts and state choices and touch no widget. An
 * export lays hidden widgets into `holders_`, waits a turn of the event loop, lets the controller
 * capture them and then clears them away.
 */
#include "app/modules/reports/views/diesel_report_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "app/components/common/keyboard_return.h"
#include "app/components/common/retire_later.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/modules/reports/export/report_image.h"
#include "app/modules/reports/views/hourly_report_faces.h"
#include "app/modules/reports/views/report_export_menu.h"
#include "app/modules/reports/views/report_page_parts.h"
#include "app/modules/reports/whatsapp_spans.h"
#include "app/modules/shell/views/shell_header_slot.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace diesel_report_view {

QString labelOf(Face face) { return face == Face::message ? QStringLiteral("Message") : QStringLiteral("Sheet"); }

// The margin steps up at 600 px, so the inner width dips there: a page of 599 px has 599 - 24 =
// 575 inside, one of 600 px has 600 - 40 = 560. Below 24 px the inner width is held at 0 rather
// than going negative.
Layout layoutFor(int width, bool allowed) {
    Layout l;
    l.wide = width >= kWideFrom;
    l.margin = width >= 600 ? 20 : 12;
    l.inner = std::max(0, width - 2 * l.margin);
    l.narrowControls = l.inner < kNarrowControlsBelow;
    // The strip under the body holds the copy button on a page that is not wide. A refused user
    // has nothing to copy, so no strip is asked for.
    l.copyBar = !l.wide && allowed;
    return l;
}

// Each holder and each sheet counts 44 px, and 112 px goes on top. Without sheets one row is still
// counted, for the line that says there is nothing to choose from. Two holders and 3 sheets give 5
// * 44 + 112 = 332; none of either gives 156, raised to 160; 7 rows give 420, cut to 380, beyond
// which the panel has to scroll.
int menuHeight(int sheets, int holders) {
    return std::clamp((std::max(sheets, 1) + std::max(holders, 0)) * 44 + 112, 160, 380);
}

// The order of the tests decides what wins. Refusal comes first, so that loading cannot show
// through it. The skeleton needs both a running read and nothing to show, so a reload leaves the
// present report standing. No holders is told only without content, because a summary may have
// something to say without a chosen holder. What is left over shows the faces.
Body bodyFor(DieselReportKind kind, bool allowed, bool busy, bool hasContent, bool hasHolder, bool hasSheet) {
    if (!allowed) return Body::refused;
    if (busy && !hasContent) return Body::skeleton;
    if (!hasHolder && !hasContent) return Body::noHolders;
    if (kind == DieselReportKind::sheet && !hasSheet) return Body::noSheet;
    if (kind == DieselReportKind::summary && !hasContent) return Body::emptySummary;
    return Body::faces;
}

// Without a site code the label stands alone, with no dangling dot after it.
QString title(DieselReportKind kind, const QString& siteCode) {
    return siteCode.isEmpty() ? labelOf(kind) : labelOf(kind) + QStringLiteral(" \u00B7 ") + siteCode;
}

QString provenanceLine(const QString& provenance, bool busy) {
    return busy ? QStringLiteral("reading\u2026 \u00B7 ") + provenance : provenance;
}

// The button reads as copied while the text on show equals the text last copied, not for a set
// time: as soon as the report's text changes, the comparison fails and the button offers a copy
// again. Both texts must exist, so that no text and no earlier copy do not count as a match.
bool copied(bool canCopy, const std::optional<QString>& text, const std::optional<QString>& lastCopied) {
    return canCopy && text && lastCopied && *text == *lastCopied;
}

QString refusedText(DieselReportKind kind) {
    return kind == DieselReportKind::sheet
               ? QStringLiteral("The diesel sheet needs capture rights or permission to read reports.")
               : QStringLiteral("The Diesel Summary needs permission to read reports.");
}

QString noSheetTitle(const std::optional<QString>& holderCode) {
    return QStringLiteral("No diesel sheet for ") + holderCode.value_or(QStringLiteral("this holder")) +
           QStringLiteral(" yet");
}

QString emptySummaryText(const QString& siteCode, DieselPeriod period) {
    // The seven-day label needs wording of its own to fit the sentence; the other periods read
    // well once their label is in lower case.
    const QString when = period == DieselPeriod::last7 ? QStringLiteral("in the last 7 days") : labelOf(period).toLower();
    return QStringLiteral("Nothing was issued, moved or delivered at ") + siteCode + u' ' + when + u'.';
}

QString holderTitle(const DieselHolder& holder) { return holder.code() + QStringLiteral(" \u00B7 ") + holder.name(); }

// The first tag is there even without a holder, so the folded button has something to say. The
// sheet's tag is added only when a sheet is chosen.
QStringList filterTags(const std::optional<DieselHolder>& holder, const std::optional<QString>& sheetLabel) {
    QStringList tags{holder ? holder->code() : QStringLiteral("No holder")};
    if (sheetLabel) tags << *sheetLabel;
    return tags;
}

// The 32 px are the two sides of 16 px around the sheet, 15 of the column's margin and 1 of the
// border box. The sheet fills the room but does not shrink below its natural width: were that 800,
// an available 1000 would give 968, and an available 700 would give 800, which then scrolls
// sideways.
int sheetFaceWidth(int available, bool landscape) {
    const int natural = int(std::lround(landscape ? report_image::kLandscapeSheetWidth : report_image::kSheetWidth));
    return std::max(available - 32, natural);
}

}  // namespace diesel_report_view

namespace drv = diesel_report_view;
using namespace report_page_parts;

namespace {

// Numbers the pages as they are built. The number goes into each page's capture keys, so that two
// pages alive at once do not capture each other's hidden sheet or chart.
std::atomic<int> serials{0};

// A dense row of the folded pickers: its title as typed and, on the current
// one, a check mark. A click, Space or Enter picks it.
class PickRow final : public QAbstractButton {
public:
    // `current` is fixed for the life of the row. A new choice shows its check mark because the
    // pickers are built again, not because a row is updated.
    PickRow(const QString& key, const QString& title, bool current, QWidget* parent = nullptr)
        : QAbstractButton(parent), current_(current) {
        setObjectName(key);
        setText(title);
        setAccessibleName(title);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(40);
    }
    bool current() const { return current_; }

protected:
    // Return and Enter click at once and end here, so the base class does not handle them a second
    // time. Other keys, Space among them, go on to it.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppThemeData& t = AppThemeContext::of(this);
        // The background appears for a pressed, focused or hovered row; a row at rest is bare
        // text. Focus adds the outline, and a row focused by keyboard gets the hover fill too,
        // though the mouse is elsewhere. The rectangle is drawn in by 1 px so that the 2 px
        // outline is not cut at the edge.
        if (isDown() || hasFocus() || underMouse()) {
            p.setPen(hasFocus() ? QPen(t.scheme.onSurface, 2) : Qt::NoPen);
            p.setBrush(isDown() ? t.highlight : t.hover);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
        const QFont font = t.textTheme.bodyMedium.font();
        p.setFont(font);
        p.setPen(t.scheme.onSurface);
        // The current row gives up 40 px on the right for its check mark: the icon starts 32 px
        // from the edge and is 20 px wide, which leaves 8 px between text and icon and 12 px after
        // it. A title too long for the box ends in an ellipsis.
        const QRect box = rect().adjusted(12, 0, current_ ? -40 : -12, 0);
        // Codes, names and labels are record texts: drawn as typed.
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetrics(font).elidedText(text(), Qt::ElideRight, box.width()));
        if (current_) {
            // Rendered for the screen's own pixel ratio and then drawn into a box of 20 logical
            // px, so that the mark stays sharp on dense screens.
            const QImage img = renderTintedIcon(QStringLiteral("assets/icons/ui/check.svg"), 20, t.scheme.onSurface,
                                                devicePixelRatioF());
            p.drawImage(QRectF(width() - 32, (height() - 20) / 2.0, 20, 20), img);
        }
    }

private:
    bool current_;
};

// A box with a 1 px outline-variant border and corners of 6 px.
class BorderBox final : public QWidget {
public:
    explicit BorderBox(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppThemeContext::scheme(this).outlineVariant, 1));
        p.setBrush(Qt::NoBrush);
        // Moved in by half a pixel, because a 1 px pen is centred on its path: on whole
        // coordinates the line would straddle two pixel rows and blur.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

// The column follows the width of the viewport and scrolls only up and down, so whatever it holds
// must be able to narrow. The area takes no focus itself, which lets Tab go straight to the
// controls within. It takes ownership of `column`, but is returned without a parent: the caller
// has to place it.
QScrollArea* frameless(QWidget* column, const QString& key = {}) {
    auto* area = new QScrollArea;
    if (!key.isEmpty()) area->setObjectName(key);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus);
    AppTheme::setRole(area, "clear");
    area->setWidget(column);
    return area;
}

// A skeleton card of bars of these widths.
QWidget* skeletonLines(std::initializer_list<double> widths, double height = 11) {
    auto* bars = new QWidget;
    auto* v = new QVBoxLayout(bars);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(9);
    for (double f : widths)
        v->addWidget(new SkeletonBox({.width = std::nullopt, .widthFactor = f, .height = height, .radius = 6, .onCanvas = false}));
    return new PanelCard(new SkeletonCard(bars));
}

// While reading with nothing to show: the message's eight lines, and on a
// wide page beside a rule the sheet's heading and lines.
QWidget* readingSkeleton(bool wide) {
    QWidget* message = skeletonLines({0.5, 0.9, 0.72, 0.95, 0.6, 0.85, 0.4, 0.8});
    message->setObjectName(QStringLiteral("reports.diesel.skeleton"));
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(16, 4, 16, 24);
    v->addWidget(message);
    v->addStretch(1);
    // A narrow page returns the message column alone. On a wide one the column becomes the left
    // part of a row, and `made` moves on to that row.
    QWidget* made = column;
    if (wide) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        // The same width as the real message has on a wide page, so the rule does not jump
        // sideways when the report replaces the skeleton.
        column->setFixedWidth(drv::kMessageWidth);
        h->addWidget(column);
        h->addWidget(new Rule(Qt::Vertical));
        auto* sheet = new QWidget;
        auto* sv = new QVBoxLayout(sheet);
        sv->setContentsMargins(16, 4, 16, 24);
        auto* lines = new QWidget;
        auto* lv = new QVBoxLayout(lines);
        lv->setContentsMargins(0, 0, 0, 0);
        lv->setSpacing(10);
        lv->addWidget(new SkeletonBox({.width = std::nullopt, .widthFactor = 0.45, .height = 18, .radius = 6, .onCanvas = false}));
        lv->addWidget(new SkeletonBox({.width = std::nullopt, .widthFactor = 0.6, .height = 11, .radius = 6, .onCanvas = false}));
        for (int i = 0; i < 7; ++i)
            lv->addWidget(new SkeletonBox({.width = std::nullopt, .widthFactor = 0.95, .height = 11, .radius = 6, .onCanvas = false}));
        auto* card = new PanelCard(new SkeletonCard(lines));
        card->setObjectName(QStringLiteral("reports.diesel.skeleton.sheet"));
        sv->addWidget(card);
        sv->addStretch(1);
        h->addWidget(sheet, 1);
        made = row;
    }
    // One scope goes round both cards, which are thus parts of the same shimmer rather than each
    // having its own.
    return new ShimmerScope(made);
}

}  // namespace

// ---- the faces ----------------------------------------------------------------

DieselMessageFace::DieselMessageFace(DieselReportController& controller, int side, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reports.diesel.message"));
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(side, 4, side, 24);
    v->setSpacing(0);
    // The callback holds the controller by reference, so the controller must outlive this face. A
    // switch changes nothing here directly: it writes to the controller, whose signal brings a
    // refresh, and that calls `present` with the new text and state.
    auto* toggle = new HourlyMarkersToggle(
        controller.markers(), [&controller](bool on) { controller.setMarkers(on); },
        {.key = QStringLiteral("reports.diesel.markers"),
         .title = {},
         .lines = {QStringLiteral("\U0001F534 check \u00B7 \U0001F7E1 watch. The figures never change.")}});
    // Kept under a more general type than it was made with. `present` casts it back, which holds
    // only while this is the one place that sets it.
    markers_ = toggle;
    v->addWidget(new FormRow(QStringLiteral("Markers"), toggle));
    v->addSpacing(8);
    auto* body = new MessageText;
    body->setObjectName(QStringLiteral("reports.diesel.body"));
    // The panel draws the frame; the text lies bare on it.
    AppTheme::setRole(body, "bareEditor");
    const AppThemeData& t = AppThemeContext::of(column);
    AppTheme::styleText(body, t.text.factValue, t.scheme.onSurface);
    body_ = body;
    auto* panel = new PanelCard(body);
    panel->setObjectName(QStringLiteral("reports.diesel.body.panel"));
    v->addWidget(panel);
    v->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frameless(column));
}

QWidget* DieselMessageFace::markers() const { return markers_; }

void DieselMessageFace::present(const QString& text, bool markers) {
    // Set before the text is compared, because the markers may change while the text stays equal,
    // as in a report with nothing to mark.
    static_cast<HourlyMarkersToggle*>(markers_)->setOn(markers);
    // An equal text is not written again, so a refresh caused by something else leaves the
    // reader's selection alone. The key is optional rather than an empty string: the first call
    // then writes even an empty text. `bodySets_` counts the real writes.
    if (bodyKey_ && *bodyKey_ == text) return;
    bodyKey_ = text;
    ++bodySets_;
    // A record text holding markup shows every character as typed.
    whatsapp_spans::intoDocument(whatsAppSpans(text, AppThemeContext::appText(body_).factValue), *body_->document());
}

// Two scroll areas are nested. The outer one scrolls the whole face up and down; the inner one,
// inside the border, scrolls the sheet sideways when it is wider than the page. The height of the
// inner area is set in `fit` to that of the whole sheet, so it needs no vertical bar of its own.
DieselSheetFace::DieselSheetFace(QWidget* parent) : QWidget(parent) {
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    // These 15 px and the 1 px inside the border box make the 16 px a side that `sheetFaceWidth`
    // and `fit` subtract as 32. Change one and the others must follow.
    v->setContentsMargins(15, 4, 15, 24);
    v->setSpacing(0);
    auto* box = new BorderBox;
    auto* bv = new QVBoxLayout(box);
    bv->setContentsMargins(1, 1, 1, 1);
    sideways_ = new QScrollArea;
    sideways_->setObjectName(QStringLiteral("reports.diesel.sheet_face.sideways"));
    sideways_->setFrameShape(QFrame::NoFrame);
    // The sheet's size is worked out in `fit`; a resizable area would stretch the sheet to the
    // viewport and undo that.
    sideways_->setWidgetResizable(false);
    sideways_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideways_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sideways_->setFocusPolicy(Qt::NoFocus);
    AppTheme::setRole(sideways_, "clear");
    bv->addWidget(sideways_);
    v->addWidget(box);
    v->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = frameless(column, QStringLiteral("reports.diesel.sheet_face"));
    outer->addWidget(scroll_);
}

void DieselSheetFace::present(const ReportDocument& document) {
    // Documents are compared by value, so a refresh that yields the same report keeps the sheet
    // with its layout and its scroll position. `sheetBuilds_` counts the times a new one was
    // really made.
    if (document_ && *document_ == document) return;
    document_ = document;
    ++sheetBuilds_;
    auto* sheet = new ReportSheet(document);
    sheet->setObjectName(QStringLiteral("reports.diesel.sheet_face.sheet"));
    // At its width before the scroll area takes it, so that the sheet is
    // laid out once, at that width (the area would size an unsized widget to
    // its hint, a layout of its own).
    sheet->resize(drv::sheetFaceWidth(scroll_->viewport()->width(), document.landscape), 1);
    // Taken out before the new sheet goes in, because `QScrollArea::setWidget` deletes the widget
    // it replaces on the spot. Taken first, the old sheet can be left to `retireLater`.
    if (QWidget* old = sideways_->takeWidget()) retireLater(old, this);
    sheet_ = sheet;
    sideways_->setWidget(sheet);
    fit();
}

void DieselSheetFace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

// Sizes the sheet and then the area around it, and is run after each new document and each resize.
// Before the first document there is nothing to measure and it returns. Each size is set only when
// it differs, so that a layout pass set off by this one finds nothing more to do and settles.
void DieselSheetFace::fit() {
    if (!sheet_ || !document_) return;
    const int available = scroll_->viewport()->width();
    const int width = drv::sheetFaceWidth(available, document_->landscape);
    // Its height at its own width: the layout it then paints and places with.
    if (sheet_->width() != width) sheet_->resize(width, sheet_->height());
    const int height = sheet_->heightForWidth(width);
    if (sheet_->size() != QSize(width, height)) sheet_->setFixedSize(width, height);
    // The box is the available width less the margins; the sheet scrolls
    // sideways inside it when it is wider.
    const bool overflows = width > available - 32;
    // The scroll bar's height is added below the sheet so that the bar does not cover its last
    // lines. With 700 px available and a sheet of 800, 800 is more than 668 and the room is added;
    // with 1000 available the sheet is 968 wide, exactly what fits, and none is.
    const int bar = overflows ? sideways_->horizontalScrollBar()->sizeHint().height() : 0;
    if (sideways_->height() != height + bar) sideways_->setFixedHeight(height + bar);
}

// A fixed picture of one state: the rows and their check marks are made here and are not updated
// later. When the holders, the sheets, their labels or the choice change, `fillPickers` builds a
// new one. The lists are needed only during construction, since each row keeps its own copies of
// the callback and the key.
DieselSheetPickers::DieselSheetPickers(const QList<DieselHolder>& holders, const std::optional<QString>& holderKey,
                                       const QList<DieselSheet>& sheets, const QStringList& sheetLabels,
                                       const std::optional<QString>& sheetId,
                                       std::function<void(const QString&)> onHolder,
                                       std::function<void(const QString&)> onSheet, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reports.diesel.pickers"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new FilterHeading(QStringLiteral("Holder")));
    for (const DieselHolder& h : holders) {
        auto* row = new PickRow(QStringLiteral("reports.diesel.holder.") + h.code(), drv::holderTitle(h),
                                holderKey && *holderKey == h.key(), this);
        // The key is copied into the callback, because `h` refers to an entry of a list that may
        // be gone by the time of the click.
        QObject::connect(row, &QAbstractButton::clicked, row, [onHolder, key = h.key()] {
            if (onHolder) onHolder(key);
        });
        v->addWidget(row);
    }
    v->addSpacing(12);
    v->addWidget(new FilterHeading(QStringLiteral("Sheet")));
    if (sheets.isEmpty()) {
        const AppThemeData& t = AppThemeContext::of(this);
        QLabel* none = textLabel(QStringLiteral("Nothing to choose from"), t.textTheme.bodySmall, t.scheme.onSurfaceVariant, this);
        none->setObjectName(QStringLiteral("reports.diesel.sheet.none"));
        v->addWidget(none);
    }
    // Labels are matched to sheets by position. `value(i)` gives an empty title instead of reading
    // past the end, should there be fewer labels than sheets.
    for (int i = 0; i < sheets.size(); ++i) {
        const DieselSheet& s = sheets[i];
        auto* row = new PickRow(QStringLiteral("reports.diesel.sheet.") + s.id, sheetLabels.value(i),
                                sheetId && *sheetId == s.id, this);
        QObject::connect(row, &QAbstractButton::clicked, row, [onSheet, id = s.id] {
            if (onSheet) onSheet(id);
        });
        v->addWidget(row);
    }
}

// ---- the page -----------------------------------------------------------------

DieselReportView::DieselReportView(DieselReportKind kind, std::function<void()> onBack, QWidget* parent,
                                   DieselReportViewSeams seams)
    : QWidget(parent), kind_(kind), registry_(seams.registry ? *seams.registry : Registry::instance()),
      seams_(std::move(seams)), onBack_(std::move(onBack)),
      workers_(Scheduler::system(), QStringLiteral("diesel report page")) {
    setObjectName(QStringLiteral("reports.diesel"));
    const int serial = serials.fetch_add(1);
    sheetKey_ = QStringLiteral("reports.diesel.sheet_capture.%1").arg(serial);
    chartKey_ = QStringLiteral("reports.diesel.chart_capture.%1").arg(serial);

    // The start: the registered controller loads after the first turn of the
    // event loop, unless it is loading; without one, one with the defaults
    // (which cannot save files) is registered and loads itself.
    if (registry_.isRegistered<DieselReportController>()) {
        c_ = &registry_.find<DieselReportController>();
        QPointer<DieselReportView> self(this);
        QTimer::singleShot(0, this, [self] {
            // A page that was closed or is not on screen by then starts no read.
            if (!self || !self->isVisible()) return;
            if (!self->c_->loading() && !self->c_->loadRunning()) self->c_->load();
        });
    } else {
        DieselReportSeams defaults;
        defaults.registry = &registry_;
        // The registry owns the new controller and this page keeps a plain pointer to it. Later
        // pages that use the same registry find it registered and take the other branch.
        c_ = &registry_.put<DieselReportController>(std::make_unique<DieselReportController>(nullptr, nullptr, defaults));
        // This runs before the signals are connected further down. Nothing is lost by that,
        // because the constructor ends in a `refresh` that reads whatever state the controller has
        // by then.
        c_->onInit();
    }

    // The header bar, published into the shell's title bar.
    bar_ = new QWidget;
    bar_->setObjectName(QStringLiteral("reports.diesel.bar"));
    auto* h = new QHBoxLayout(bar_);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    back_ = new QToolButton(bar_);
    back_->setObjectName(QStringLiteral("reports.diesel.back"));
    back_->setToolTip(QStringLiteral("All reports"));
    back_->setAutoRaise(true);
    back_->setIconSize(QSize(20, 20));
    connect(back_, &QToolButton::clicked, this, [this] {
        if (onBack_) onBack_();
    });
    h->addWidget(back_);
    title_ = new ElidedLabel(QString(), bar_);
    // The site code is a record's text: shown as typed.
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("reports.diesel.title"));
    h->addWidget(title_, 1);
    export_ = new ReportExportMenu(QStringLiteral("reports.diesel"), false, [this](ReportFormat f) { exportAs(f); },
                                   !c_->canExport(), [this] { say(c_->cannotExportBecause()); }, bar_);
    h->addWidget(export_);
    // One button serves both layouts: `refresh` passes it to `placeCopy` together with the header
    // bar and the strip at the foot. It is given no parent here.
    copy_ = new QPushButton(QStringLiteral("Copy report"));
    copy_->setObjectName(QStringLiteral("reports.diesel.copy"));
    copy_->setIconSize(QSize(17, 17));
    pressOnEnter(copy_);
    connect(copy_, &QPushButton::clicked, this, [this] { copy(); });
    h->addWidget(copy_);

    // The order in this column matters. The header slot is at index 0, and `buildControls` inserts
    // the controls at index 1, above the body, the copy strip and the export holders. A widget
    // added before the body would shift that place.
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(0);
    box_->addWidget(new ShellHeaderSlot(bar_, this, registry_));
    bodyHolder_ = new QWidget(this);
    bodyHolder_->setObjectName(QStringLiteral("reports.diesel.body_holder"));
    auto* bh = new QVBoxLayout(bodyHolder_);
    bh->setContentsMargins(0, 0, 0, 0);
    bh->setSpacing(0);
    box_->addWidget(bodyHolder_, 1);
    copyBar_ = new CopyStrip(QStringLiteral("reports.diesel.copy_bar"), this);
    auto* foot = new QVBoxLayout(copyBar_);
    foot->setContentsMargins(12, 8, 12, 8);
    box_->addWidget(copyBar_);
    copyBar_->hide();
    // The off-screen holders of an export: of no size, never seen.
    holders_ = new QWidget(this);
    holders_->setObjectName(QStringLiteral("reports.diesel.holders"));
    holders_->setFixedSize(0, 0);
    auto* hb = new QVBoxLayout(holders_);
    hb->setContentsMargins(0, 0, 0, 0);
    box_->addWidget(holders_);
    restyle();

    DieselReportController& c = *c_;
    // These are the controller's values that change what the page shows. A new value that
    // `refresh` comes to read belongs in this list too, or the page will not follow it until
    // something else causes a refresh.
    workers_.everAll({c.loading.signal(), c.hoursLoading.signal(), c.error.signal(), c.markers.signal(),
                      c.exporting.signal(), c.period.signal(), c.pickedHolderKey.signal(), c.pickedSheetId.signal(),
                      c.preferredHolderKey.signal(), c.sites.signal(), c.tanks.signal(), c.machines.signal(),
                      c.shifts.signal(), c.sheets.signal(), c.movements.signal(), c.users.signal(), c.hours.signal(),
                      c.now.signal()},
                     [this] { refreshSoon(); });
    // The service is optional; without it the page follows the controller alone. A change of
    // permissions leads to a refresh, in which `allowed` and `canExport` are asked again, so the
    // page can open or close while it is on show.
    if (auto* auth = registry_.isRegistered<AuthService>() ? registry_.tryFind<AuthService>() : nullptr)
        workers_.ever(auth->permissions, [this](const QSet<QString>&) { refreshSoon(); });
    // Run directly rather than queued, so that the page has its controls and body before it is
    // first painted.
    refresh();
}

// The signals are cut off before the widgets go, so that a late change cannot call into a page
// half taken down.
DieselReportView::~DieselReportView() { workers_.cancel(); }

QString DieselReportView::titleText() const { return title_->text(); }

// Takes effect at once instead of through the queue. On a wide page both faces are visible and the
// body key does not depend on `face_`, so the choice is remembered without a rebuild and applies
// when the page becomes narrow.
void DieselReportView::setFace(Face face) {
    if (face == face_) return;
    face_ = face;
    refresh();
}

// Each step of a resize goes through the whole refresh. Widgets are built anew only when the width
// crosses a limit that alters a key; otherwise margins and sizes are adjusted in place.
void DieselReportView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

void DieselReportView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(event);
}

// Fonts and colours are set on the widgets one by one, so a change of theme has to set them again
// here. The provenance line is checked because it exists only while the controls do, and this is
// first called before they are built.
void DieselReportView::restyle() {
    styleBar(this, back_, title_, copy_, 17);
    if (provenance_) {
        const AppThemeData& t = AppThemeContext::of(this);
        AppTheme::styleText(provenance_, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    }
}

void DieselReportView::refreshSoon() {
    // One build for the changes of one turn of the event loop: a pick, a
    // load or a period sets several of the controller's values in a row.
    if (refreshPending_) return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh, not after it, so that a change signalled while the
            // refresh runs can queue another one.
            refreshPending_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

// Brings the whole page in line with the controller, in an order that matters: the data into
// `shown_`, the layout and body state from it, the bar, the controls, the body, and last the
// contents of the faces. It may be called at any time, as parts that are already right are left
// alone.
void DieselReportView::refresh() {
    // Building and placing widgets can resize the page, and a resize calls this method again. Such
    // an inner call returns at once, so that it does not work on parts that are half built.
    if (refreshing_) return;
    refreshing_ = true;
    DieselReportController& c = *c_;
    Shown s;
    s.allowed = c.allowed(kind_);
    s.busy = c.loading() || c.hoursLoading();
    // For a user without the right nothing is read from the records: lists, text and document stay
    // empty, and the steps below have nothing to show by accident.
    if (s.allowed) {
        s.holders = c.holders();
        s.holder = c.holder();
        if (s.holder) s.sheets = c.sheetsOf(*s.holder);
        s.sheet = c.sheet();
        // Kept in step with `sheets`, one label for each at the same position; the pickers and
        // dropdowns join the two by index.
        for (const DieselSheet& sheet : s.sheets) s.sheetLabels << c.sheetLabel(sheet);
        // Content means different things for the two kinds: a sheet report has it once a sheet is
        // chosen, a summary only if the report exists and is not empty.
        if (kind_ == DieselReportKind::sheet) {
            s.hasContent = s.sheet.has_value();
        } else {
            const std::optional<DieselSummaryReport> summary = c.summaryReport();
            s.hasContent = summary && !summary->isEmpty();
        }
        if (s.hasContent) {
            s.text = c.textOf(kind_);
            s.document = c.document(kind_);
        }
    }
    s.canCopy = s.allowed && s.text.has_value();
    shown_ = std::move(s);

    // Worked out after `shown_` is set, because the copy strip depends on whether the user is
    // allowed in.
    layout_ = drv::layoutFor(width(), shown_.allowed);
    bottomBar_ = layout_.copyBar;
    body_ = drv::bodyFor(kind_, shown_.allowed, shown_.busy, shown_.hasContent, shown_.holder.has_value(),
                         shown_.sheet.has_value());

    // The bar: the title, and while the page is open to the user its export
    // and (wide) copy.
    const QString titleText = drv::title(kind_, c.siteCode());
    if (title_->text() != titleText) {
        title_->setText(titleText);
        title_->setToolTip(titleText);
    }
    export_->setVisible(shown_.allowed);
    // Export needs something to export and no other export under way. `exporting` is among the
    // watched signals, so the menu opens again by itself when the run ends.
    export_->set(shown_.hasContent && !c.exporting(), !c.canExport());
    copy_->setVisible(shown_.allowed);
    placeCopy(copy_, bar_, copyBar_, layout_.wide, bottomBar_, layout_.margin);
    if (labelCopy(copy_, drv::copied(shown_.canCopy, shown_.text, lastCopied_), shown_.canCopy)) restyle();

    // Only these three facts decide which controls exist. Everything else about them, their
    // options, choice, margins and texts, is filled into the standing widgets by `fillControls`,
    // so that a read does not disturb a control in use.
    const ControlsKey ck{shown_.allowed, layout_.narrowControls, layout_.wide};
    if (controlsKey_ != ck) {
        controlsKey_ = ck;
        buildControls();
    }
    if (controls_) fillControls();

    // What the body is built from. On a wide page the face is entered as the message whatever
    // `face_` says, since both are shown and switching must not rebuild. The title and text are
    // filled only for states whose words vary, so that new words, such as another holder's code,
    // do rebuild. The report's own text is left out: the faces take it below.
    BodyKey bk{body_, layout_.wide, layout_.wide ? Face::message : face_, {}, {}};
    switch (body_) {
    case Body::refused: bk.text = drv::refusedText(kind_); break;
    case Body::noSheet:
        bk.title = drv::noSheetTitle(shown_.holder ? std::optional<QString>(shown_.holder->code()) : std::nullopt);
        break;
    case Body::emptySummary: bk.text = drv::emptySummaryText(c.siteCode(), c.period()); break;
    default: break;
    }
    if (bodyKey_ != bk) {
        bodyKey_ = bk;
        buildBody();
    }
    // Faces are built empty and filled here, on the refresh that builds them as well as on later
    // ones. On a narrow page one of the two pointers is null, and in the other body states both
    // are.
    if (message_) message_->present(shown_.text.value_or(QString()), c.markers());
    if (sheet_ && shown_.document) sheet_->present(*shown_.document);
    refreshing_ = false;
}

void DieselReportView::buildControls() {
    ++controlBuilds_;
    // The name of the focused control is noted before the old controls are taken down, so that the
    // control of that name among the new ones can be given the focus at the end.
    const QString had = controls_ ? focusedNameIn(controls_) : QString();
    QWidget* old = controls_;
    if (old) box_->removeWidget(old);
    retireLater(old, this);
    // These pointers all lead into the controls now going away. They are cleared before the early
    // return below, so that a page that becomes refused keeps none of them.
    controls_ = nullptr;
    periodBox_ = nullptr;
    period_ = nullptr;
    holderPick_ = nullptr;
    sheetPick_ = nullptr;
    filters_ = nullptr;
    provenance_ = nullptr;
    errorSlot_ = nullptr;
    error_ = nullptr;
    errorKey_.reset();
    faceSlot_ = nullptr;
    faceSwitch_ = nullptr;
    // The keys describe what the old widgets were showing. Left in place, they would match the
    // unchanged data in `fillControls`, and the new, empty dropdowns or pickers would never be
    // filled.
    holderOptionsKey_.reset();
    sheetOptionsKey_.reset();
    pickersKey_.reset();
    // The folded pickers' panel is its button's, and went with it.
    pickersPanel_ = nullptr;
    // A refused page has no controls at all. `controls_` stays null, which `refresh` checks before
    // it fills them.
    if (!controlsKey_->allowed) return;

    controls_ = new QWidget(this);
    controls_->setObjectName(QStringLiteral("reports.diesel.controls"));
    auto* v = new QVBoxLayout(controls_);
    v->setContentsMargins(layout_.margin, 12, layout_.margin, 12);
    v->setSpacing(0);
    DieselReportController& c = *c_;
    // There are three forms: a summary chooses a period, a sheet report with enough width has two
    // dropdowns, and a narrow one folds the same two choices into a menu button. The widgets of
    // the other forms stay null, and that is how `fillControls` tells which form it has.
    if (kind_ == DieselReportKind::summary) {
        period_ = new AppSegmentedRow<DieselPeriod>(
            {.options = {DieselPeriod::today, DieselPeriod::yesterday, DieselPeriod::last7},
             .selected = c.period(),
             .labelOf = [](const DieselPeriod& p) { return labelOf(p); },
             .iconOf = {},
             .onChanged = [this](const DieselPeriod& p) { c_->period = p; }});
        period_->setObjectName(QStringLiteral("reports.diesel.period"));
        periodBox_ = new FormRow(QStringLiteral("Period"), period_);
        v->addWidget(periodBox_, 0, Qt::AlignLeft);
    } else if (!controlsKey_->narrow) {
        auto* pickers = new QWidget;
        auto* wrap = new WrapLayout(12, pickers);
        wrap->setRowGap(10);
        wrap->setContentsMargins(0, 0, 0, 0);
        // Made without options; `fillControls` supplies them in the same refresh. A pick is
        // written to the controller alone, and the value on show follows from the refresh it
        // causes.
        holderPick_ = new SearchableDropdown<QString>(
            {.options = {}, .value = std::nullopt,
             .onChanged = [this](const QString& key) { c_->pickedHolderKey = key; },
             .label = QStringLiteral("Holder")});
        holderPick_->setObjectName(QStringLiteral("reports.diesel.holder"));
        holderPick_->setFixedWidth(drv::kDropdownWidth);
        sheetPick_ = new SearchableDropdown<QString>(
            {.options = {}, .value = std::nullopt,
             .onChanged = [this](const QString& id) { c_->pickedSheetId = id; },
             .label = QStringLiteral("Sheet")});
        sheetPick_->setObjectName(QStringLiteral("reports.diesel.sheet"));
        sheetPick_->setFixedWidth(drv::kDropdownWidth);
        wrap->addWidget(holderPick_);
        wrap->addWidget(sheetPick_);
        v->addWidget(pickers);
    } else {
        pickersPanel_ = new QWidget;
        pickersPanel_->setObjectName(QStringLiteral("reports.diesel.filters.panel"));
        auto* pv = new QVBoxLayout(pickersPanel_);
        pv->setContentsMargins(0, 0, 0, 0);
        filters_ = new FilterMenuButton({.menuKey = QStringLiteral("reports.diesel.filters"),
                                         .tagsFor = [this](bool) {
                                             // Read from `shown_` when the button asks, not when
                                             // it is built, so refreshing the button is enough to
                                             // bring the tags up to date.
                                             std::optional<QString> label;
                                             if (shown_.sheet) label = c_->sheetLabel(*shown_.sheet);
                                             return drv::filterTags(shown_.holder, label);
                                         },
                                         .panel = pickersPanel_,
                                         .panelHeight = drv::menuHeight(0, 0),
                                         .menuWidth = 0});
        v->addWidget(filters_);
    }
    v->addSpacing(10);
    const AppThemeData& t = AppThemeContext::of(this);
    provenance_ = textLabel(QString(), t.textTheme.bodySmall, t.scheme.onSurfaceVariant, controls_);
    provenance_->setObjectName(QStringLiteral("reports.diesel.provenance"));
    provenance_->setWordWrap(true);
    v->addWidget(provenance_);
    errorSlot_ = new QWidget(controls_);
    auto* e = new QVBoxLayout(errorSlot_);
    e->setContentsMargins(0, 10, 0, 0);
    // Hidden while there is no error, because a visible empty slot would still take up its 10 px
    // top margin.
    errorSlot_->hide();
    v->addWidget(errorSlot_);
    // A wide page shows both faces side by side and has nothing to switch between.
    if (!controlsKey_->wide) {
        faceSlot_ = new QWidget(controls_);
        auto* f = new QVBoxLayout(faceSlot_);
        f->setContentsMargins(0, 12, 0, 0);
        faceSwitch_ = new AppSegmentedRow<Face>({.options = {Face::message, Face::sheet},
                                                 .selected = face_,
                                                 .labelOf = [](const Face& f) { return drv::labelOf(f); },
                                                 .iconOf = {},
                                                 .onChanged = [this](const Face& f) { setFace(f); }},
                                                faceSlot_);
        faceSwitch_->setObjectName(QStringLiteral("reports.diesel.face"));
        f->addWidget(faceSwitch_);
        v->addWidget(faceSlot_);
    }
    // Index 1 is the place between the header slot and the body. The old controls were taken out
    // of the layout above, so the index holds for a first build and a rebuild alike.
    box_->insertWidget(1, controls_);
    controls_->show();
    // Done last, since a widget can take the focus only once it is visible in the window.
    if (!had.isEmpty()) restoreFocusByName(controls_, had, old);
}

void DieselReportView::fillControls() {
    DieselReportController& c = *c_;
    const int m = layout_.margin;
    auto* v = static_cast<QVBoxLayout*>(controls_->layout());
    // The margin changes at 600 px, which need not change the controls' key, so it is corrected
    // here on the standing layout.
    if (v->contentsMargins().left() != m) v->setContentsMargins(m, 12, m, 12);
    if (periodBox_) {
        // 360 px, or the whole inner width when the controls are narrow (a
        // stretch rather than a fixed width, so that the page can narrow).
        const bool narrow = layout_.narrowControls;
        // A fixed width sets the minimum and the maximum together. Both have to be released first,
        // or a page that has become narrow would still be held to the old width.
        periodBox_->setMinimumWidth(0);
        periodBox_->setMaximumWidth(narrow ? QWIDGETSIZE_MAX : drv::kPeriodWidth);
        periodBox_->setSizePolicy(narrow ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Preferred);
        // With an alignment the layout keeps the row at its own width on the left; with none it
        // stretches the row across.
        v->setAlignment(periodBox_, narrow ? Qt::Alignment() : Qt::AlignLeft);
        if (!narrow) periodBox_->setFixedWidth(drv::kPeriodWidth);
        period_->setSelected(c.period());
    }
    // Both dropdowns are made together, so this one test covers the sheet's as well.
    if (holderPick_) {
        QStringList key;
        QList<DropdownOption<QString>> options;
        for (const DieselHolder& h : shown_.holders) {
            options.append({.value = h.key(), .glyph = std::nullopt, .label = drv::holderTitle(h), .detail = std::nullopt,
                            .search = std::nullopt});
            // The key lists each holder's key and label and then the choice, empty if there is
            // none. Options are handed over only when it differs, so a refresh for another reason
            // does not reset a dropdown the user has open.
            key << h.key() << options.last().label;
        }
        const std::optional<QString> holderKey = shown_.holder ? std::optional<QString>(shown_.holder->key()) : std::nullopt;
        key << holderKey.value_or(QString());
        if (holderOptionsKey_ != key) {
            holderOptionsKey_ = key;
            holderPick_->setOptions(std::move(options));
            holderPick_->setValue(holderKey);
            holderPick_->setEnabled(shown_.holder.has_value());
        }
        QStringList sheetKey;
        QList<DropdownOption<QString>> sheets;
        for (int i = 0; i < shown_.sheets.size(); ++i) {
            sheets.append({.value = shown_.sheets[i].id, .glyph = std::nullopt, .label = shown_.sheetLabels.value(i),
                           .detail = std::nullopt, .search = std::nullopt});
            sheetKey << shown_.sheets[i].id << shown_.sheetLabels.value(i);
        }
        const std::optional<QString> sheetId = shown_.sheet ? std::optional<QString>(shown_.sheet->id) : std::nullopt;
        sheetKey << sheetId.value_or(QString());
        // The sheets have a key of their own: choosing another sheet leaves the holder's dropdown
        // as it is, while another holder normally changes both.
        if (sheetOptionsKey_ != sheetKey) {
            sheetOptionsKey_ = sheetKey;
            sheetPick_->setOptions(std::move(sheets));
            sheetPick_->setValue(sheetId);
            sheetPick_->setEnabled(shown_.sheet.has_value());
        }
    }
    if (filters_) {
        fillPickers();
        filters_->refresh();
    }
    const QString line = drv::provenanceLine(c.provenance(), shown_.busy);
    if (provenance_->text() != line) provenance_->setText(line);
    const std::optional<QString> error = c.error();
    // An optional inside an optional: the outer one empty means the slot has not been filled since
    // it was built, the inner one empty means no error. The first fill therefore settles the slot
    // in either case.
    if (!errorKey_ || *errorKey_ != error) {
        errorKey_ = error;
        if (error_) retireLater(error_, this);
        error_ = nullptr;
        if (error) {
            error_ = new GridNotice(*error, {}, errorSlot_);
            error_->setObjectName(QStringLiteral("reports.diesel.error"));
            errorSlot_->layout()->addWidget(error_);
        }
        errorSlot_->setVisible(error.has_value());
    }
    if (faceSlot_) {
        faceSwitch_->setSelected(face_);
        // Without content the body shows a notice or the skeleton, which is the same for both
        // faces, so the switch would do nothing.
        faceSlot_->setVisible(shown_.hasContent);
    }
}

void DieselReportView::fillPickers() {
    QStringList key;
    for (const DieselHolder& h : shown_.holders) key << h.key() << drv::holderTitle(h);
    // The bars part the holders, the chosen holder, the sheets and the chosen sheet, so that a
    // value moving from one part to the next does not give an equal list.
    key << QStringLiteral("|") << (shown_.holder ? shown_.holder->key() : QString()) << QStringLiteral("|");
    for (int i = 0; i < shown_.sheets.size(); ++i) key << shown_.sheets[i].id << shown_.sheetLabels.value(i);
    key << QStringLiteral("|") << (shown_.sheet ? shown_.sheet->id : QString());
    // The pickers stand at the menu's full width, less its 16 px sides.
    const int panelWidth = std::max(0, forms::filterMenuWidth(layout_.inner) - 32);
    if (pickersPanel_->minimumWidth() != panelWidth) pickersPanel_->setMinimumWidth(panelWidth);
    // The width was set before this test because it follows the page, which may be resized while
    // the choices stay the same. Past this point the pickers are built anew.
    if (pickersKey_ == key) return;
    pickersKey_ = key;
    filters_->setPanelHeight(drv::menuHeight(int(shown_.sheets.size()), int(shown_.holders.size())));
    QPointer<DieselSheetPickers> old = pickers_;
    const QString had = old ? focusedNameIn(old) : QString();
    pickers_ = new DieselSheetPickers(
        shown_.holders, shown_.holder ? std::optional<QString>(shown_.holder->key()) : std::nullopt, shown_.sheets,
        shown_.sheetLabels, shown_.sheet ? std::optional<QString>(shown_.sheet->id) : std::nullopt,
        [this](const QString& key) { c_->pickedHolderKey = key; }, [this](const QString& id) { c_->pickedSheetId = id; },
        pickersPanel_);
    pickersPanel_->layout()->addWidget(pickers_);
    // The new pickers are in the layout before the old ones leave it, so the open menu is not left
    // empty in between.
    if (old) {
        pickersPanel_->layout()->removeWidget(old);
        retireLater(old, this);
    }
    if (!had.isEmpty()) restoreFocusByName(pickers_, had, old);
}

void DieselReportView::buildBody() {
    ++bodyBuilds_;
    QWidget* old = bodyWidget_;
    const QString had = old ? focusedNameIn(old) : QString();
    // Both faces belong to the old body. They are cleared first, and only the `faces` case sets
    // them again, so that `refresh` does not fill a face on its way out.
    message_ = nullptr;
    sheet_ = nullptr;
    const bool wide = bodyKey_->wide;
    QWidget* made = nullptr;
    // The notices go into a scroll area too, so that on a very low window their text can still be
    // reached.
    auto centred = [](QWidget* middle) { return frameless(middle); };
    // Titles and texts are taken from the key and not asked for again, so that what is on show is
    // exactly what the next refresh compares with.
    switch (bodyKey_->body) {
    case Body::refused:
        made = centred(middle(QStringLiteral("assets/icons/ui/lock.svg"), QStringLiteral("reports.diesel.refused"),
                              drv::kRefusedTitle, bodyKey_->text));
        break;
    case Body::skeleton: made = readingSkeleton(wide); break;
    case Body::noHolders:
        made = centred(middle(QStringLiteral("assets/icons/ui/fuel_pump.svg"), QStringLiteral("reports.diesel.empty"),
                              drv::kNoHoldersTitle, drv::kNoHoldersText));
        break;
    case Body::noSheet:
        made = centred(middle(QStringLiteral("assets/icons/ui/receipt.svg"), QStringLiteral("reports.diesel.empty"),
                              bodyKey_->title, drv::kNoSheetText));
        break;
    case Body::emptySummary:
        made = centred(middle(QStringLiteral("assets/icons/ui/fuel_pump.svg"), QStringLiteral("reports.diesel.empty"),
                              drv::kEmptySummaryTitle, bodyKey_->text));
        break;
    case Body::faces:
        if (wide) {
            made = new QWidget;
            auto* row = new QHBoxLayout(made);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            message_ = new DieselMessageFace(*c_, 16);
            message_->setFixedWidth(drv::kMessageWidth);
            row->addWidget(message_);
            row->addWidget(new Rule(Qt::Vertical));
            sheet_ = new DieselSheetFace;
            // The message has a fixed width, and the stretch gives the sheet all the rest.
            row->addWidget(sheet_, 1);
        } else if (bodyKey_->face == Face::message) {
            made = message_ = new DieselMessageFace(*c_, layout_.margin);
        } else {
            made = sheet_ = new DieselSheetFace;
        }
        break;
    }
    made->setParent(bodyHolder_);
    // The faces bring names of their own; a body without one gets this common name.
    if (made->objectName().isEmpty()) made->setObjectName(QStringLiteral("reports.diesel.content"));
    bodyWidget_ = made;
    bodyHolder_->layout()->addWidget(made);
    if (old) bodyHolder_->layout()->removeWidget(old);
    retireLater(old, this);
    made->show();
    // As with the controls, the focus returns after the new body is shown, and only if something
    // in the old body had it.
    if (!had.isEmpty()) restoreFocusByName(made, had, old);
}

// ---- copy and export -------------------------------------------------------------

void DieselReportView::say(const QString& text) {
    // Keeps the texts given through this method in order. The word after a successful copy does
    // not pass through here.
    said_ << text;
    report_export_menu::say(this, text, QStringLiteral("reports.diesel.exported"), bottomBar_);
}

// Asks for the right and the text again instead of relying on `shown_`, which may be a turn behind
// the controller while a refresh is queued.
void DieselReportView::copy() {
    if (!c_->allowed(kind_)) return;
    const std::optional<QString> text = c_->textOf(kind_);
    if (!text) return;
    QPointer<DieselReportView> self(this);
    QFuture<bool> done;
    // A copy that throws before it returns a future is turned into a failed one, so that both
    // kinds of failure end in the same handlers below.
    try {
        done = c_->copy(kind_);
    } catch (...) {
        done = failedFuture<bool>(std::current_exception());
    }
    done.then(this,
              [self, text](bool copied) {
                  // Only a copy that answered true makes the button read "Copied".
                  if (!self || !copied) return;
                  // This is the text as it was when the copy began. If the report has changed
                  // since, it no longer equals the text on show, and the button does not claim
                  // that the new one was copied.
                  self->lastCopied_ = text;
                  self->refresh();
                  report_export_menu::say(self, drv::kCopiedText, QStringLiteral("reports.diesel.copied"), false,
                                          std::chrono::seconds(2));
              })
        .onFailed(this, [self](const std::exception& e) {
            logLine(QStringLiteral("diesel report copy"), QString::fromUtf8(e.what()));
            if (self) self->say(drv::kCopyFailed);
        })
        .onFailed(this, [self] {
            // Reached by what is thrown without being a `std::exception`; the handler above takes
            // the rest, and once it has, this one is passed over.
            logLine(QStringLiteral("diesel report copy"), QStringLiteral("an unknown failure"));
            if (self) self->say(drv::kCopyFailed);
        });
}

// A capture given with the seams takes the place of the real one, for the chart and the sheet
// alike.
QFuture<std::optional<QByteArray>> DieselReportView::capture(const QString& key, double pixelRatio) const {
    if (seams_.capture) return seams_.capture(key, pixelRatio);
    return report_image::capturePng(key, pixelRatio);
}

void DieselReportView::clearExport() {
    // Noted before the reset, so that the page is refreshed only if an export had laid something
    // out.
    const bool had = exportDoc_ || chartBars_;
    exportDoc_.reset();
    chartBars_.reset();
    // Only direct children are listed, because deleting one deletes its descendants with it. A
    // full list would go on to name widgets that are already gone.
    for (QWidget* holder : holders_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        holder->hide();
        delete holder;
    }
    if (had) refresh();
}

// Lays out the pictures the format needs, then starts the controller's export with two callbacks
// that capture them on request, and finally clears up and tells the outcome. The rights are
// checked again here, and a refusal is answered with its reason rather than with silence.
void DieselReportView::exportAs(ReportFormat format) {
    DieselReportController& c = *c_;
    if (!c.canExport()) {
        say(c.cannotExportBecause());
        return;
    }
    // The document and the bars are tested as well as `exporting`, because they are set a turn of
    // the event loop before the controller is started. A second click in that gap would otherwise
    // lay out another sheet under the same key.
    if (c.exporting() || exportDoc_ || chartBars_) {
        // The controller refuses a second export while one runs.
        say(report_export_menu::outcome(format, std::nullopt));
        return;
    }
    bool laidOut = false;
    // Only two cases need a picture: an image of either report needs its sheet, and the document
    // of a summary needs its chart. In all others nothing is laid out and the export starts at
    // once.
    if (format == ReportFormat::png) {
        exportDoc_ = c.document(kind_);
        if (exportDoc_) {
            report_image::hiddenSheet(sheetKey_, *exportDoc_, holders_)->show();
            laidOut = true;
        }
    } else if (format == ReportFormat::pdf && kind_ == DieselReportKind::summary) {
        const std::optional<DieselSummaryReport> summary = c.summaryReport();
        // Without a summary, or with no bars to draw, no chart is laid out; the export still runs,
        // and its chart callback answers with none.
        const QList<BurnBar> bars = summary ? diesel_figures::burnBars(summary->burns, summary->medians) : QList<BurnBar>{};
        if (!bars.isEmpty()) {
            chartBars_ = bars;
            report_image::hiddenChart(bars, chartKey_, holders_)->show();
            laidOut = true;
        }
    }
    QPointer<DieselReportView> self(this);
    const auto run = [self, format] {
        // The page may have closed during the turn this waited. The callbacks below check the same
        // for themselves, since the controller calls them later still.
        if (!self) return;
        ChartCapture chart = [self]() -> QFuture<std::optional<QByteArray>> {
            // An empty answer tells the controller that there is no chart, as for a format that
            // uses none; it is not a failure.
            if (!self || !self->chartBars_) return readyFuture(std::optional<QByteArray>{});
            return self->capture(self->chartKey_, 1.5);
        };
        ReportCapture image = [self]() -> QFuture<std::optional<QByteArray>> {
            if (!self || !self->exportDoc_) return readyFuture(std::optional<QByteArray>{});
            return self->capture(self->sheetKey_, 2);
        };
        whenFinished(
            self.data(), self->c_->exportReport(self->kind_, format, std::move(chart), std::move(image)),
            [self, format](QFuture<std::optional<SavedReport>> done) {
                if (!self) return;
                std::optional<SavedReport> saved;
                try {
                    // A failed export throws here. It is turned into no saved report, so that
                    // success and failure go on through the same clearing up and the same choice
                    // of words.
                    saved = resultOf(done);
                } catch (...) {
                    saved = std::nullopt;
                }
                // Cleared before the outcome is told, so that by the time the user reads it the
                // hidden widgets are gone and no longer hold back the next export.
                self->clearExport();
                self->say(report_export_menu::outcome(format, saved));
            },
            QStringLiteral("diesel report export"));
    };
    // After the frame in which the holders are first laid out; a page gone
    // meanwhile stops without a word.
    if (laidOut) QTimer::singleShot(0, this, run);
    else run();
}

}  // namespace qrd
