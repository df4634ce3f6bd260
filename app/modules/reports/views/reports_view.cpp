/*
 * Builds the reports destination: a scrolling catalogue of report cards grouped by cadence, or one
 * report page in its place. Free functions decide from an entry, an id or a width what is shown,
 * and the widgets only apply their answers. Card taps, shell intents and back actions meet in
 * setOpenId, which stores the id and lets present choose between showCatalogue and showPage. Both
 * hand the keyboard over to what follows, and a page that goes is taken off the back stack and
 * hidden at once but deleted later. The permission set drives both the catalogue's entries and
 * which intents are accepted.
 */
#include "app/modules/reports/views/reports_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/common/keyboard_return.h"
#include "app/components/common/section_card.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/modules/machine_hours/views/machine_hours_report_view.h"
#include "app/modules/reports/views/diesel_report_view.h"
#include "app/modules/reports/views/hourly_report_view.h"
#include "app/modules/reports/views/shift_report_view.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/shell/views/shell_header_slot.h"
#include "app/modules/shell/views/system_back.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"
#include "app/theme/painting.h"

namespace qrd {

namespace reports_view {

// The fallback set applies only when no session service is found. A service that holds no
// permissions returns its empty set, which is used as it is and not replaced by the fallback.
QSet<QString> held(Registry& registry) {
    if (AuthService* auth = registry.isRegistered<AuthService>() ? registry.tryFind<AuthService>() : nullptr)
        return auth->permissions();
    return kHeldWithoutSession;
}

// An id without a page of its own falls through to the catalogue, so an unknown id is harmless
// here. A new report page needs a line here as well as a case in makePage.
ReportPageKind pageFor(const std::optional<QString>& openId) {
    if (!openId) return ReportPageKind::catalogue;
    if (*openId == reports_catalogue::kHourly.id) return ReportPageKind::hourly;
    if (*openId == reports_catalogue::kUtilisation.id) return ReportPageKind::utilisation;
    if (*openId == reports_catalogue::kMeters.id) return ReportPageKind::meters;
    if (*openId == reports_catalogue::kShift.id) return ReportPageKind::shift;
    if (*openId == catalogueIdOf(DieselReportKind::sheet)) return ReportPageKind::dieselSheet;
    if (*openId == catalogueIdOf(DieselReportKind::summary)) return ReportPageKind::dieselSummary;
    return ReportPageKind::catalogue;
}

QList<CatalogueGroup> groupsOf(const QList<ReportSpec>& entries) {
    QList<CatalogueGroup> out;
    // This list sets the order of the groups, whatever the order of the entries. Entries of day,
    // hour, day give two groups: hour with one entry, then day with two. An entry whose cadence is
    // missing from the list would not be shown.
    for (ReportCadence cadence : {ReportCadence::everyHour, ReportCadence::everyShift, ReportCadence::everyDay,
                                  ReportCadence::overAPeriod, ReportCadence::everyMonth}) {
        CatalogueGroup group{.cadence = cadence, .entries = {}};
        for (const ReportSpec& spec : entries)
            if (spec.cadence == cadence) group.entries.append(spec);
        if (!group.entries.isEmpty()) out.append(group);
    }
    return out;
}

bool opens(const ReportSpec& spec) { return spec.built && !spec.note; }

// A note wins over the standard text, so an entry that is built but carries a note still shows
// that note. The result is empty exactly when opens is true, and ReportCard relies on that.
std::optional<QString> whyNot(const ReportSpec& spec) {
    if (opens(spec)) return std::nullopt;
    return spec.note.value_or(QStringLiteral("Not built yet"));
}

// Searches only the entries listed for the held set, so an id outside the user's permissions fails
// like an unknown one. The note is not looked at, unlike in opens.
bool takes(const QString& id, const QSet<QString>& held) {
    for (const ReportSpec& spec : reports_catalogue::reportsFor(held))
        if (spec.id == id && spec.built) return true;
    return false;
}

int sideMargin(int pageWidth) { return pageWidth >= 600 ? 20 : 12; }

// At 720 px two cards and their gap take 340 + 12 + 340 = 692 px and fit side by side. A page 760
// px wide has 20 px margins and just reaches this; at 759 px the inner width is 719 and one card
// fills it. The lower bound keeps a page narrower than its margins from giving a negative width.
int cardWidth(int innerWidth) { return innerWidth >= 720 ? 340 : std::max(innerWidth, 0); }

QString groupKey(ReportCadence cadence) {
    return QStringLiteral("reports.group.") + enumName(cadence);
}

QString iconOf(ReportCadence cadence) {
    switch (cadence) {
    case ReportCadence::everyHour: return QStringLiteral("assets/icons/ui/clock.svg");
    case ReportCadence::everyShift: return QStringLiteral("assets/icons/ui/swap.svg");
    case ReportCadence::everyDay: return QStringLiteral("assets/icons/ui/calendar_day.svg");
    case ReportCadence::overAPeriod: return QStringLiteral("assets/icons/ui/date_range.svg");
    case ReportCadence::everyMonth: break;
    }
    // Serves everyMonth, which breaks out of the switch, and gives the function a result on each
    // path. With no default case, a compiler that warns about enums can point out a cadence added
    // later.
    return QStringLiteral("assets/icons/ui/calendar_month.svg");
}

}  // namespace reports_view

namespace {

constexpr int kCardGap = 12;
constexpr int kCardInset = 16;
constexpr int kCardWidth = 340;

QLabel* textLabel(const QString& text, const TextStyle& style, const QColor& color, bool wrap, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Set before the text, so that characters that look like markup are shown as they are and not
    // taken as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    AppTheme::styleText(label, style, color);
    return label;
}

// Wrapped text in a style: its height at a width, and its drawing.
int wrappedHeight(const QString& text, const TextStyle& style, int width) {
    const QFontMetrics m(style.font());
    // The height of 100000 is only a ceiling that leaves the text free to wrap onto as many lines
    // as it needs. The wrap flags match those of drawWrapped; if they differed, a card could be
    // measured for other line breaks than it paints.
    return m.boundingRect(QRect(0, 0, std::max(width, 1), 100000), int(Qt::TextWordWrap | Qt::AlignLeft), text).height();
}

int drawWrapped(QPainter& p, const QString& text, const TextStyle& style, const QColor& colour, const QRect& box) {
    p.setFont(style.font());
    p.setPen(colour);
    QRect used;
    // The last argument receives the rectangle the text really took, whose height lets the caller
    // place the next text below it.
    p.drawText(box, int(Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop), text, &used);
    return used.height();
}

// Why a card cannot open ("reports.why.<id>"): a clock and the note.
class WhyRow final : public QWidget {
public:
    WhyRow(const QString& id, QString note, QWidget* parent) : QWidget(parent), note_(std::move(note)) {
        setObjectName(QStringLiteral("reports.why.") + id);
        // Pointer events pass through to the card underneath, so the row does not act as a
        // separate target.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(note_);
    }
    const QString& note() const { return note_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const TextStyle& st = AppThemeContext::of(this).textTheme.bodySmall;
        // The text gets the width less 14 px of icon and 6 px of gap: in a row of 308 px it wraps
        // at 288. The icon's size is the least height, for a very short or empty note.
        return std::max(kIcon, wrappedHeight(note_, st, width - kIcon - kGap));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppThemeData& t = AppThemeContext::of(this);
        QPainter p(this);
        const QColor muted = t.scheme.onSurfaceVariant;
        p.drawImage(QPointF(0, 1), renderTintedIcon(QStringLiteral("assets/icons/ui/clock.svg"), kIcon, muted,
                                                    devicePixelRatioF()));
        // Starts 20 px in, which leaves the same text width that heightForWidth measured.
        drawWrapped(p, note_, t.textTheme.bodySmall, muted, rect().adjusted(kIcon + kGap, 0, 0, 0));
    }

private:
    static constexpr int kIcon = 14;
    static constexpr int kGap = 6;
    QString note_;
};

// The head of one cadence group: its icon and its label in capitals.
class GroupHead final : public QWidget {
public:
    explicit GroupHead(ReportCadence cadence, QWidget* parent = nullptr)
        : QWidget(parent), cadence_(cadence), text_(labelOf(cadence).toUpper()) {
        setObjectName(reports_view::groupKey(cadence));
        setAccessibleName(text_);
        setFixedHeight(20);
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        const QFontMetrics m(AppThemeContext::appText(this).sectionLabel.font());
        return {kIcon + kGap + m.horizontalAdvance(text_), 20};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppThemeData& t = AppThemeContext::of(this);
        const QColor muted = t.scheme.onSurfaceVariant;
        QPainter p(this);
        // Centred in the fixed height of 20: the 16 px icon starts 2 px down. The label below is
        // centred in the same way from its line height.
        p.drawImage(QPointF(0, (height() - kIcon) / 2.0),
                    renderTintedIcon(reports_view::iconOf(cadence_), kIcon, muted, devicePixelRatioF()));
        Paint::text(p, QRectF(kIcon + kGap, (height() - t.text.sectionLabel.lineHeight) / 2.0, width(), height()),
                    text_, t.text.sectionLabel, muted);
    }

private:
    static constexpr int kIcon = 16;
    static constexpr int kGap = 8;
    ReportCadence cadence_;
    QString text_;
};

// Whether the keyboard is inside a report page, its header in the title
// bar included, or nowhere at all: then it follows the page's successor.
bool keyboardWith(const QWidget* page, const QWidget* within) {
    // Without a page there is no scope to be inside, so only a keyboard that is nowhere counts.
    if (!page) return keyboardAt(nullptr, within) == KeyboardAt::nowhere;
    const KeyboardAt at = keyboardAt(page, within);
    if (at == KeyboardAt::inScope || at == KeyboardAt::nowhere) return true;
    if (at != KeyboardAt::elsewhere) return false;
    const QWidget* focused = QApplication::focusWidget();
    // A header row shown in the title bar is not below the page in the widget tree, so focus in it
    // is reported as elsewhere. The slots are the page's children and lead to those rows.
    for (const ShellHeaderSlot* slot : page->findChildren<ShellHeaderSlot*>()) {
        const QWidget* row = slot->row();
        if (row && (row == focused || row->isAncestorOf(focused))) return true;
    }
    return false;
}

}  // namespace

// ---- card -------------------------------------------------------------------

ReportCard::ReportCard(const ReportSpec& spec, std::function<void(const ReportSpec&)> onOpen, int width,
                       QWidget* parent)
    : CardTap(nullptr, CardTapOptions{.onTap = {}, .radius = 16, .framed = true, .padding = {}}, parent), spec_(spec),
      opens_(reports_view::opens(spec)), width_(width) {
    setObjectName(QStringLiteral("reports.card.") + spec.id);
    setAccessibleName(spec.title);
    setAccessibleDescription(spec.blurb);
    if (opens_) {
        // The handler passes the card's own copy of the entry, so it does not depend on the list
        // the catalogue was built from.
        setOnTap([this, onOpen = std::move(onOpen)] {
            if (onOpen) onOpen(spec_);
        });
    } else {
        // The base was given no tap handler, and without focus or a special cursor the card does
        // not look or act like a control.
        setFocusPolicy(Qt::NoFocus);
        unsetCursor();
        // The reason can be dereferenced because this branch runs only when opens is false, and
        // whyNot then has a value.
        why_ = new WhyRow(spec.id, *reports_view::whyNot(spec), this);
    }
    setFixedWidth(width_);
}

void ReportCard::setCardWidth(int width) {
    if (width == width_) return;
    width_ = width;
    setFixedWidth(width);
    // The height follows from the width through text wrapping, so the layout has to ask for the
    // size again.
    updateGeometry();
}

int ReportCard::heightForWidth(int width) const {
    const AppThemeData& t = AppThemeContext::of(this);
    const int inner = width - 2 * kCardInset;
    // These terms must match the steps of paintEvent: inset, title, 4, blurb, 12, footer, inset.
    // With a title of 24 px, a blurb of 32 and a footer of 20, the card is 16 + 24 + 4 + 32 + 12 +
    // 20 + 16 = 124 px high. A change to one side alone makes texts overlap or leaves a hole.
    int h = kCardInset + wrappedHeight(spec_.title, t.textTheme.titleMedium, inner) + 4 +
            wrappedHeight(spec_.blurb, t.textTheme.bodySmall, inner) + 12;
    // The line height can be fractional and is rounded up, so that the footer is not a part of a
    // pixel short of room.
    h += why_ ? why_->heightForWidth(inner) : int(std::ceil(t.textTheme.labelLarge.lineHeight));
    return h + kCardInset;
}

// Uses the assigned width and not the current one, so the hint is right even before the layout has
// sized the card.
QSize ReportCard::sizeHint() const { return {width_, heightForWidth(width_)}; }
QSize ReportCard::minimumSizeHint() const { return sizeHint(); }

void ReportCard::resizeEvent(QResizeEvent* event) {
    CardTap::resizeEvent(event);
    if (!why_) return;
    const int inner = width() - 2 * kCardInset;
    const int h = why_->heightForWidth(inner);
    // Pinned to the bottom edge, not to the blurb: in a card 124 px high a reason of 14 px starts
    // at 124 - 16 - 14 = 94. If the card is given more height, the extra space falls above the
    // row.
    why_->setGeometry(kCardInset, height() - kCardInset - h, inner, h);
}

void ReportCard::paintEvent(QPaintEvent* event) {
    const AppThemeData& t = AppThemeContext::of(this);
    const ColorScheme& s = t.scheme;
    if (opens_) {
        // Runs before the texts are drawn, since the card's surface has to lie beneath them.
        CardTap::paintEvent(event);
    } else {
        // A card that cannot open is the plain panel: no hover, press or focus.
        QPainter frame(this);
        frame.setRenderHint(QPainter::Antialiasing);
        frame.setPen(QPen(s.outlineVariant, 1));
        frame.setBrush(s.surfaceContainer);
        // The half pixel inset puts the centre of the 1 px outline inside the widget, so that its
        // outer half is not cut off. The painter ends with this block, before the next one opens
        // on the same widget.
        frame.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int inner = width() - 2 * kCardInset;
    int y = kCardInset;
    // The y position moves on by the height really drawn, so a title that wraps pushes the blurb
    // down.
    y += drawWrapped(p, spec_.title, t.textTheme.titleMedium, opens_ ? s.onSurface : s.onSurfaceVariant,
                     QRect(kCardInset, y, inner, 100000));
    y += 4;
    drawWrapped(p, spec_.blurb, t.textTheme.bodySmall, s.onSurfaceVariant, QRect(kCardInset, y, inner, 100000));
    // The rest is the footer of a card that opens. On the other cards the reason row is a child
    // widget and paints itself in that place.
    if (!opens_) return;
    // "Open" and a forward arrow, in the normal text colour (the primary is
    // a fill, too dim as text in the dark theme).
    const TextStyle& label = t.textTheme.labelLarge;
    const double line = label.lineHeight;
    const double top = height() - kCardInset - line;
    Paint::text(p, QRectF(kCardInset, top, inner, line), QStringLiteral("Open"), label, s.onSurface);
    // The arrow's place follows from the measured width of the word, so it keeps its 6 px distance
    // when the font changes.
    const double after = kCardInset + Paint::textBox(label, QStringLiteral("Open")).width() + 6;
    p.drawImage(QPointF(after, top + (line - 16) / 2.0),
                renderTintedIcon(QStringLiteral("assets/icons/ui/arrow_forward.svg"), 16, s.onSurface,
                                 devicePixelRatioF()));
}

QString ReportCard::whyText() const {
    // The cast holds because the constructor stores nothing but a WhyRow in this field. The header
    // knows it only as a QWidget, since the class is local to this source file.
    const auto* why = static_cast<const WhyRow*>(why_);
    return why ? why->note() : QString();
}

// ---- catalogue --------------------------------------------------------------

ReportsCatalogue::ReportsCatalogue(const QList<ReportSpec>& entries, std::function<void(const ReportSpec&)> onOpen,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reports.catalogue"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("reports.scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The body takes the viewport's width, so that the cards can wrap to it. This goes with the
    // horizontal scroll bar being switched off.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The keyboard goes card to card; the page scrolls each into view.
    scroll_->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll_);

    // Made without a parent because setWidget below passes it to the scroll area, which then owns
    // it.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("reports.body"));
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(20, 20, 20, 24);
    body_->setSpacing(0);
    scroll_->setWidget(body);

    const AppThemeData& t = AppThemeContext::of(body);
    const ColorScheme& s = t.scheme;
    auto* title = textLabel(QStringLiteral("REPORTS"), t.textTheme.headlineSmall, s.onSurface, false, body);
    title->setObjectName(QStringLiteral("reports.title"));
    body_->addWidget(title);
    body_->addSpacing(4);
    auto* subtitle = textLabel(QStringLiteral("Grouped by when you send it. What you can open is what your role allows."),
                               t.textTheme.bodyMedium, s.onSurfaceVariant, true, body);
    subtitle->setObjectName(QStringLiteral("reports.subtitle"));
    body_->addWidget(subtitle);
    body_->addSpacing(20);

    if (entries.isEmpty()) {
        auto* none = new PanelCard(textLabel(QStringLiteral("No reports for your role yet."), t.textTheme.bodyMedium,
                                             s.onSurfaceVariant, true, nullptr));
        none->setObjectName(QStringLiteral("reports.none"));
        body_->addWidget(none);
    }
    bool first = true;
    for (const reports_view::CatalogueGroup& group : reports_view::groupsOf(entries)) {
        // Space goes only between groups; the subtitle has already left its own space above the
        // first one.
        if (!first) body_->addSpacing(24);
        first = false;
        body_->addWidget(new GroupHead(group.cadence, body));
        body_->addSpacing(10);
        auto* cards = new QWidget(body);
        cards->setObjectName(reports_view::groupKey(group.cadence) + QStringLiteral(".cards"));
        auto* wrap = new WrapLayout(kCardGap, cards);
        for (const ReportSpec& spec : group.entries) {
            // The width is a starting value that holds until the first resize of the viewport runs
            // fit.
            auto* card = new ReportCard(spec, onOpen, kCardWidth, cards);
            wrap->addWidget(card);
            cards_.append(card);
        }
        body_->addWidget(cards);
    }
    body_->addStretch(1);
    // Installed last, when the body layout and the cards that fit changes are in place.
    scroll_->viewport()->installEventFilter(this);
}

bool ReportsCatalogue::eventFilter(QObject* watched, QEvent* event) {
    // The viewport's width is the page as the cards see it, a scroll bar
    // taken off.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        fit(static_cast<QResizeEvent*>(event)->size().width());
    // The resize is only observed here. It goes on to the viewport's normal handling.
    return QWidget::eventFilter(watched, event);
}

ReportCard* ReportsCatalogue::card(const QString& id) const {
    for (ReportCard* c : cards_)
        if (c->spec().id == id) return c;
    return nullptr;
}

void ReportsCatalogue::fit(int pageWidth) {
    // A change of height alone ends here. The stored width starts at -1, which no real page width
    // equals, so the first call goes through.
    if (pageWidth == fitted_) return;
    fitted_ = pageWidth;
    const int margin = reports_view::sideMargin(pageWidth);
    const QMargins m = body_->contentsMargins();
    if (m.left() != margin) body_->setContentsMargins(margin, m.top(), margin, m.bottom());
    // Both margins come off first: a page of 599 px has margins of 12, an inner width of 575 and
    // cards of 575, while a page of 1000 px has margins of 20, an inner width of 960 and cards of
    // 340.
    const int width = reports_view::cardWidth(pageWidth - 2 * margin);
    for (ReportCard* c : cards_) c->setCardWidth(width);
}

void ReportsCatalogue::toTop() { scroll_->verticalScrollBar()->setValue(0); }

// ---- page -------------------------------------------------------------------

ReportsView::ReportsView(QWidget* parent, Registry* registry, std::shared_ptr<RouteOpening> routes)
    : QWidget(parent), registry_(registry ? *registry : Registry::instance()), routes_(std::move(routes)),
      workers_(Scheduler::system(), QStringLiteral("reports page")) {
    setObjectName(QStringLiteral("reports.view"));
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(0);
    // A pending intent is taken once before the page is first shown.
    take();
    if (ShellController* shell = registry_.isRegistered<ShellController>() ? registry_.tryFind<ShellController>()
                                                                           : nullptr) {
        watching_ = true;
        // The value passed in is ignored, because take reads the intent from the shell itself
        // after checking that this page may have it.
        workers_.ever(shell->reportIntent, [this](const std::optional<QString>&) { take(); });
    }
    if (AuthService* auth = registry_.isRegistered<AuthService>() ? registry_.tryFind<AuthService>() : nullptr) {
        workers_.ever(auth->permissions, [this](const QSet<QString>&) {
            // While a report is open the hidden catalogue is left as it is. showCatalogue compares
            // the sets on the way back and rebuilds it then if they differ.
            if (!pageKind_) rebuildCatalogue();
        });
    }
    // Until now setOpenId only stored the id. The call below therefore builds one view, either the
    // catalogue or the page of a pending intent, and not one after the other.
    mounted_ = true;
    present();
}

// The callbacks capture this object, so they are cancelled before its members go.
ReportsView::~ReportsView() { workers_.cancel(); }

void ReportsView::take() {
    if (!registry_.isRegistered<ShellController>()) return;
    ShellController* shell = registry_.tryFind<ShellController>();
    if (!shell) return;
    // A page the shell is ending (it left the destination) leaves the
    // intent to the page the shell makes when it comes back.
    if (shell->currentDestination() != NavId::reports || shell->page() != ShellPage::destination) return;
    // Taken only after the checks above, because an intent that has been taken is no longer there
    // for a later page. One that is refused below is not put back.
    const std::optional<QString> intent = shell->takeReportIntent();
    if (!intent) return;
    if (!reports_view::takes(*intent, reports_view::held(registry_))) return;  // dropped
    setOpenId(*intent);
}

void ReportsView::open(const ReportSpec& spec) { setOpenId(spec.id); }

void ReportsView::back() { setOpenId(std::nullopt); }

void ReportsView::setOpenId(std::optional<QString> id) {
    openId_ = std::move(id);
    // Each change of the open id passes through here, which keeps the stored id and the visible
    // page in step.
    if (mounted_) present();
}

void ReportsView::present() {
    const reports_view::ReportPageKind kind = reports_view::pageFor(openId_);
    // The catalogue is shown anew on each such call, which scrolls it to the top. A report page of
    // the same kind stays as it is: an intent for the hourly report while that report is open does
    // not rebuild it or lose its state.
    if (kind == reports_view::ReportPageKind::catalogue) showCatalogue();
    else if (!page_ || pageKind_ != kind) showPage(kind);
}

void ReportsView::rebuildCatalogue() {
    const QSet<QString> held = reports_view::held(registry_);
    // The entries depend only on the held set, so an equal set keeps the catalogue.
    if (catalogue_ && held == catalogueHeld_) return;
    // The focus and the focused widget's name are read before hide, because Qt moves the focus
    // away from a widget that is hidden.
    const bool keys = catalogue_ && keyboardAt(catalogue_, this) == KeyboardAt::inScope;
    const QString had = catalogue_ ? focusedNameIn(catalogue_) : QString();
    if (catalogue_) {
        catalogue_->hide();
        catalogue_->deleteLater();
    }
    catalogueHeld_ = held;
    catalogue_ = new ReportsCatalogue(reports_catalogue::reportsFor(held), [this](const ReportSpec& s) { open(s); }, this);
    box_->insertWidget(0, catalogue_, 1);
    // Works across a rebuild because card names come from the report ids and are the same in the
    // new catalogue.
    if (keys && !had.isEmpty()) restoreFocusByName(catalogue_, had, nullptr);
}

void ReportsView::showCatalogue() {
    QPointer<QWidget> old = page_;
    // Read before anything is shown or hidden, since either can move the focus.
    const bool keys = old && keyboardWith(old, this);
    const QString closed = lastOpened_;
    rebuildCatalogue();
    catalogue_->show();
    catalogue_->toTop();
    if (old) {
        if (keys) {
            // Focus returns to the card of the report just closed, before the page is hidden.
            // After a change of permissions that card may be missing or, as for any card with a
            // note, unable to take the keyboard; the focus is then not set here.
            if (ReportCard* card = catalogue_->card(closed); card && card->opens()) card->setFocus(Qt::OtherFocusReason);
        }
        retire(old);
    }
    page_ = nullptr;
    pageKind_ = std::nullopt;
}

void ReportsView::showPage(reports_view::ReportPageKind kind) {
    QPointer<QWidget> old = page_;
    // The keyboard is followed from whatever is being replaced: the old page, else the catalogue,
    // else this view itself on its first display. In each case a keyboard that is nowhere follows
    // too.
    const bool keys = old ? keyboardWith(old, this)
                          : (catalogue_ ? keyboardAt(catalogue_, this) == KeyboardAt::inScope ||
                                              keyboardAt(catalogue_, this) == KeyboardAt::nowhere
                                        : keyboardAt(this, this) == KeyboardAt::nowhere);
    // The page it replaces leaves the layout first and ends after the
    // current event (the intent may come from one of its own controls).
    if (old) {
        retire(old);
        page_ = nullptr;
    }
    QWidget* page = makePage(kind);
    // Made with the page as its parent, which is how retire recognises the entry that belongs to
    // the page it ends.
    systemBack_ = new SystemBack([this] { back(); }, page, registry_);
    page_ = page;
    pageKind_ = kind;
    // Kept apart from the open id, which back clears before showCatalogue needs to know which card
    // to focus.
    lastOpened_ = openId_.value_or(QString());
    box_->addWidget(page, 1);
    page->show();
    // The keyboard follows into the page before the catalogue hides: onto
    // the page itself, which its own redraws leave alone; the next Tab goes
    // to its first control.
    if (keys && isVisible()) page->setFocus(Qt::OtherFocusReason);
    // Hidden but not deleted, so that going back with the same permissions shows it again without
    // a rebuild.
    if (catalogue_) catalogue_->hide();
}

void ReportsView::retire(QWidget* page) {
    // Off the shell's back stack at once, so that system back on what
    // follows is not answered by the page that went.
    if (systemBack_ && systemBack_->parent() == page) {
        if (auto* shell = registry_.isRegistered<ShellController>() ? registry_.tryFind<ShellController>() : nullptr)
            shell->removeBack(systemBack_.data());
        // Only the pointer is cleared. The object is a child of the page and is deleted with it.
        systemBack_ = nullptr;
    }
    // Ended after the current event: the action that retires it may come
    // from one of its own controls.
    page->hide();
    // Leaves the layout now, because deleteLater keeps the widget alive until control returns to
    // the event loop.
    box_->removeWidget(page);
    page->deleteLater();
}

QWidget* ReportsView::makePage(reports_view::ReportPageKind kind) {
    using K = reports_view::ReportPageKind;
    // The callback may capture this view because the pages are created as its children and do not
    // outlive it.
    auto onBack = [this] { back(); };
    switch (kind) {
    case K::hourly: return new HourlyReportView(onBack, this, &registry_);
    case K::utilisation:
        return new MachineHoursReportView({MachineHoursSection::summary, MachineHoursSection::availability},
                                          reports_catalogue::kUtilisation.title, onBack, this, &registry_, routes_);
    case K::shift: return new ShiftReportView(onBack, this, {.registry = &registry_});
    case K::dieselSheet: return new DieselReportView(DieselReportKind::sheet, onBack, this, {.registry = &registry_});
    case K::dieselSummary:
        return new DieselReportView(DieselReportKind::summary, onBack, this, {.registry = &registry_});
    // The meters page is made by the return after the switch. The catalogue kind is listed for
    // completeness: present sends it to showCatalogue, so it does not reach this method.
    case K::meters:
    case K::catalogue: break;
    }
    return new MachineHoursReportView({MachineHoursSection::meters}, reports_catalogue::kMeters.title, onBack, this,
                                      &registry_, routes_);
}

}  // namespace qrd
