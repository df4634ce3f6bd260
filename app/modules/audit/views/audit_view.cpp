/*
 * Builds the audit page: a header, filters and a tab strip over one scrolling body, with the texts
 * and grouping rules they show as free functions. State lives in AuditController: the controls
 * write to it, its change signals reach AuditView::schedule(), and one queued render() brings the
 * fixed parts up to date and compares a BodyKey with the last one. A different key changes the
 * body; with the same key a tab's list is refreshed in place and an overview stays as it is.
 * Overviews and skeletons are built once and thrown away, while tab lists are hidden and used
 * again.
 */
#include "app/modules/audit/views/audit_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/cards/card_tap.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/cards/step_button.h"
#include "app/components/common/app_dialog.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/progress_ring.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/form_rules.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "app/modules/audit/views/audit_findings.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace audit_view {

int sideMargin(int width) { return width >= kSideMarginsFrom ? 20 : 12; }
bool isWide(int width) { return width >= kWideFrom; }
int tilesPerRun(int width) { return width >= kFourTilesFrom ? 4 : 2; }
// The gaps of 12, one fewer than the tiles, come off before the width is shared: four in 836 are
// (836 - 36) / 4 = 200 wide, and two in 412 are 200 as well.
double tileWidth(int width, int perRun) { return (width - (perRun - 1) * 12.0) / perRun; }

QString titleText(const QString& windowLabel) { return QStringLiteral("Audit \u00B7 ") + windowLabel; }

// Open is serious plus minor; explained findings are counted apart. With 2 serious, 3 minor and 4
// explained, read at 14:05 local time, it gives "5 open · 2 serious · 4 explained · as of 14:05".
// Until the first load the counts are ignored, so zeros are not taken for a good result.
QString statusText(bool loaded, const AuditSummary& summary, const std::optional<Instant>& readAt) {
    if (!loaded) return kChecking;
    QString out = QString::number(summary.serious + summary.minor) + QStringLiteral(" open \u00B7 ") +
                  QString::number(summary.serious) + QStringLiteral(" serious \u00B7 ") +
                  QString::number(summary.explained) + QStringLiteral(" explained");
    if (readAt) out += QStringLiteral(" \u00B7 as of ") + readAt->toLocal().time().toString(QStringLiteral("HH:mm"));
    return out;
}

// The tags come in a fixed order: period, sites, show, serious. The compact form shortens each
// wording but drops none, except that the serious tag appears just while that filter is on.
QStringList tagsFor(const AuditController& controller, bool compact) {
    QStringList out;
    const PerfWindow w = controller.window();
    out << (compact ? audit_figures::auditPeriodTag(controller.period(), w.start()) : w.label());
    // With fewer than two sites there is nothing to choose, so no site tag is given, in step with
    // _FilterPanel::buildSites(), which hides its boxes then. An empty choice means every site;
    // one chosen site is named by its code, and three read "3 sites".
    if (controller.auditSites().size() >= 2) {
        const QSet<QString>& chosen = controller.chosenSites();
        if (chosen.isEmpty()) out << QStringLiteral("All sites");
        else if (chosen.size() == 1) out << controller.siteCode(*chosen.begin());
        else out << QString::number(chosen.size()) + QStringLiteral(" sites");
    }
    switch (controller.show()) {
        case AuditShow::open:
        case AuditShow::explained: out << label(controller.show()); break;
        case AuditShow::all: out << (compact ? QStringLiteral("All") : QStringLiteral("Open and explained")); break;
    }
    if (controller.seriousOnly()) out << (compact ? QStringLiteral("Serious") : QStringLiteral("Serious only"));
    return out;
}

// The period's label is lowered because it stands in the middle of the sentence, after "The".
QString stepTooltip(PerfPeriod period, bool later) {
    return QStringLiteral("The ") + label(period).toLower() + (later ? QStringLiteral(" after") : QStringLiteral(" before"));
}

// The count is left off on the overview, before the first load and at zero, so a number on a tab
// always means open findings. _Tabs compares these texts to decide whether its strip must be
// rebuilt.
QString tabLabel(AuditTab tab, bool loaded, int open) {
    if (tab == AuditTab::overview || !loaded || open <= 0) return label(tab);
    return label(tab) + QLatin1Char(' ') + QString::number(open);
}

// The first check with a serious count, in the summary's own order, decides the tab. The fallback
// matters just for a summary without serious findings, and _Overview gives its serious tile no tap
// then.
AuditTab _firstTabWith(const AuditSummary& summary) {
    for (const AuditCheckCount& c : summary.checks)
        if (c.serious > 0) return audit_figures::auditCheck(c.check.code).tab;
    return AuditTab::figures;
}

// Explained findings do not count against a site. Of four sites, one with a minor finding and one
// with two explained ones, it gives "3 of 4".
QString cleanSites(const AuditSummary& summary) {
    const auto clean = std::count_if(summary.sites.begin(), summary.sites.end(),
                                     [](const AuditSiteCount& s) { return s.serious == 0 && s.minor == 0; });
    return QString::number(clean) + QStringLiteral(" of ") + QString::number(summary.sites.size());
}

// Zero counts are left out, and minor findings are not named here: the pill beside this line shows
// serious plus minor, so a pill of 5 with "2 serious" means 3 minor.
QString checkLine(const AuditCheckCount& count) {
    QString out = label(audit_figures::auditCheck(count.check.code).tab);
    if (count.serious > 0) out += QStringLiteral(" \u00B7 ") + QString::number(count.serious) + QStringLiteral(" serious");
    if (count.explained > 0)
        out += QStringLiteral(" \u00B7 ") + QString::number(count.explained) + QStringLiteral(" explained");
    return out;
}

QString nothingFound(const QString& windowLabel) {
    return QStringLiteral("Nothing found. Every check ran across ") + windowLabel.toLower() +
           QStringLiteral(" and came back clean.");
}

// Leaving the switch by break on "all" leads to the last return, which also gives the function a
// result for a value outside the enum.
QString emptyText(AuditShow show, AuditTab tab) {
    switch (show) {
        case AuditShow::open: return QStringLiteral("Nothing open in ") + label(tab) + QLatin1Char('.');
        case AuditShow::explained: return QStringLiteral("Nothing explained yet.");
        case AuditShow::all: break;
    }
    return QStringLiteral("Nothing found in ") + label(tab) + QLatin1Char('.');
}

// An empty result makes _TabList drop the line. It is empty while one check is picked, when no
// check is quiet, and in the Explained view, where a check without explained findings may still
// have open ones, so "nothing" would mislead.
QString alsoChecked(AuditShow show, const std::optional<QString>& openCode, const QList<AuditCheck>& quiet) {
    if (openCode || quiet.isEmpty() || show == AuditShow::explained) return {};
    QStringList titles;
    for (const AuditCheck& c : quiet) titles << c.title.toLower();
    return QStringLiteral("Also checked, nothing ") +
           (show == AuditShow::open ? QStringLiteral("open") : QStringLiteral("found")) + QStringLiteral(": ") +
           titles.join(QStringLiteral("; ")) + QLatin1Char('.');
}

// Findings are first gathered by code, then the checks are walked in the order of auditChecks(),
// so the cards' order does not depend on the findings. Within a check the findings keep the order
// they were listed in. A finding whose code belongs to another tab, or to no known check, is not
// in the result; a check of this tab without findings goes to quiet.
TabGroups tabGroups(AuditTab tab, const QList<AuditFinding>& listed) {
    QHash<QString, QList<AuditFinding>> byCode;
    for (const AuditFinding& f : listed) byCode[f.code].append(f);
    TabGroups out;
    for (const AuditCheck& c : audit_figures::auditChecks()) {
        if (c.tab != tab) continue;
        const auto it = byCode.constFind(c.code);
        if (it != byCode.cend()) out.shown.append({c, *it});
        else out.quiet.append(c);
    }
    return out;
}

}  // namespace audit_view

using namespace audit_view;

namespace {

// Plain text format makes a site name or title holding angle brackets show as written, not as
// markup. Without a key the label gets no object name.
QLabel* line(const QString& text, const TextStyle& style, const QColor& colour, const QString& key = {}) {
    auto* l = new ElidedLabel(text);
    l->setTextFormat(Qt::PlainText);
    AppTheme::styleText(l, style, colour);
    if (!key.isEmpty()) l->setObjectName(key);
    return l;
}

// A text button that Enter presses as Space does.
QPushButton* textButton(const QString& label, const QString& key) {
    auto* b = new QPushButton(label);
    b->setObjectName(key);
    // QPushButton answers Enter just when it is an auto-default or default button, and
    // auto-default is off for a button outside a QDialog, so it is switched on here.
    b->setAutoDefault(true);
    b->setCursor(Qt::PointingHandCursor);
    styleActionButton(b, DialogActionStyle::text);
    return b;
}

// setLayout() gives the layout to the widget and makes the widgets already in it the box's
// children, so deleting the box deletes them too.
QWidget* boxOf(QLayout* layout) {
    auto* w = new QWidget;
    w->setLayout(layout);
    return w;
}

// A dense switch: a track with a thumb, on or off. Space and Enter flip it.
class _Switch : public QAbstractButton {
public:
    explicit _Switch(QWidget* parent = nullptr) : QAbstractButton(parent) {
        // Being checkable is what makes click() flip the state before clicked is emitted; the
        // handler gets the new state as its argument.
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {36, 20}; }

protected:
    // At the hinted 36 by 20 the track is 34 by 18, set in by 1 so that its border is not cut off.
    // The thumb is 18 - 6 = 12 across, 3 from the track's edge: its left is at 4 when off and at
    // 35 - 3 - 12 = 20 when on.
    void paintEvent(QPaintEvent*) override {
        const AppThemeData& t = AppThemeContext::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(isChecked() ? t.scheme.primary : t.scheme.outline, 1));
        p.setBrush(isChecked() ? t.scheme.primary : t.scheme.surfaceContainerHighest);
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double d = track.height() - 6;
        const double x = isChecked() ? track.right() - 3 - d : track.left() + 3;
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? t.scheme.onPrimary : t.scheme.outline);
        p.drawEllipse(QRectF(x, track.top() + 3, d, d));
        // The focus ring is drawn last, with no brush, so that it lies over the track without
        // covering the thumb.
        if (hasFocus()) {
            p.setPen(QPen(t.scheme.onSurface, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        }
    }
    // click() goes the same way as a mouse press, so the handler connected to clicked runs too.
    // Returning here keeps Enter from passing on to a parent that might act on it.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
};

// A tick box that Enter ticks as Space does.
class _CheckRow : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // As in _Switch, click() is used and not setChecked(), because the site boxes act on clicked,
    // which setChecked() does not emit.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QCheckBox::keyPressEvent(e);
    }
};

// The "Only:" chip: its text and a cross; a press, Delete or Backspace
// takes it away.
class _OnlyChip : public QPushButton {
public:
    _OnlyChip(const QString& text, std::function<void()> remove) : remove_(std::move(remove)) {
        setObjectName(QStringLiteral("audit.only"));
        setText(text);
        setAutoDefault(true);
        setCursor(Qt::PointingHandCursor);
        setLayoutDirection(Qt::RightToLeft);  // the cross after the words
        setToolTip(QStringLiteral("Show every check of this tab"));
        styleActionButton(this, DialogActionStyle::outlined);
        restyle();
        // The press empties openCode but does not delete the chip on the spot: the page answers
        // with a queued render, and _TabList::refresh() deletes the chip there, after this handler
        // has returned. A direct refresh from here would delete the button inside its own signal.
        connect(this, &QPushButton::clicked, this, [this] { remove_(); });
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
            remove_();
            return;
        }
        QPushButton::keyPressEvent(e);
    }
    // The cross is drawn in a colour fixed when the icon is made, so a new style or palette needs
    // a new icon.
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::StyleChange || e->type() == QEvent::PaletteChange) restyle();
        QPushButton::changeEvent(e);
    }

private:
    void restyle() { setIcon(shellIcon(QStringLiteral("close"), 16, AppThemeContext::scheme(this).onSurface)); }
    std::function<void()> remove_;
};

// A sideways-scrolling holder of a table that keeps a least width: as tall
// as the table, and the bar's height more while the bar shows.
class _SideScroll : public QScrollArea {
public:
    explicit _SideScroll(QWidget* table) {
        setObjectName(QStringLiteral("audit.bysite.scroll"));
        setFrameShape(QFrame::NoFrame);
        // The table is stretched to the viewport while there is room. Below its minimum width it
        // stops shrinking, and the horizontal bar appears in its place.
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        AppTheme::setRole(this, "clear");
        setFocusPolicy(Qt::NoFocus);
        setWidget(table);
        // The height is fixed to the hint, which already covers the whole table, so the vertical
        // bar can stay off without hiding rows.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The bar's height is added just while the table's least width exceeds the viewport's. With a
    // table 200 tall and a bar 12 high the hint is 212 when it must scroll and 200 when it fits;
    // without the extra the bar would cover the last row.
    QSize sizeHint() const override {
        const int bar = widget()->minimumWidth() > viewport()->width() ? horizontalScrollBar()->sizeHint().height() : 0;
        return {kBySiteWidth, widget()->sizeHint().height() + bar};
    }
    // A least width of 0 lets the page become narrower than the table; the height must not give
    // way.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        // The hint depends on the viewport's width, so the parent layout is asked to read it again
        // after a resize. The base call comes first because it gives the viewport its new size.
        updateGeometry();
    }
};

}  // namespace

// ---- header ----

class _RefreshButton : public RoundIconButton {
public:
    // The button starts with an empty icon, and restyle() puts in the real one. The ring has to
    // exist by then, since restyle() colours it as well.
    explicit _RefreshButton(std::function<void()> run)
        : RoundIconButton(QIcon(), std::move(run), QStringLiteral("Check again")) {
        setObjectName(QStringLiteral("audit.refresh"));
        setFocusPolicy(Qt::StrongFocus);
        ring_ = new ProgressRing(18, 2, AppThemeContext::scheme(this).onSurfaceVariant, this);
        ring_->setObjectName(QStringLiteral("audit.refresh.busy"));
        ring_->hide();
        restyle();
    }
    // _Header::refresh() calls this on each render, so an unchanged state returns at once. While
    // loading, the button is disabled, which keeps a second press from starting another load.
    void setLoading(bool loading) {
        if (loading == loading_) return;
        loading_ = loading;
        setEnabled(!loading);
        ring_->setVisible(loading);
        restyle();
    }
    bool loading() const { return loading_; }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && isEnabled()) {
            click();
            return;
        }
        RoundIconButton::keyPressEvent(e);
    }
    // Keeps the ring of 18 in the middle: in a button 40 wide it stands at (40 - 18) / 2 = 11.
    void resizeEvent(QResizeEvent* e) override {
        RoundIconButton::resizeEvent(e);
        ring_->move((width() - 18) / 2, (height() - 18) / 2);
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::StyleChange || e->type() == QEvent::PaletteChange) restyle();
        RoundIconButton::changeEvent(e);
    }

private:
    // The icon is taken away while loading because the ring turns in the same place. The ring's
    // colour is set in both states, so that it is right when next shown.
    void restyle() {
        const ColorScheme& s = AppThemeContext::scheme(this);
        setIcon(loading_ ? QIcon() : shellIcon(QStringLiteral("refresh"), 17, s.onSurfaceVariant));
        ring_->setColor(s.onSurfaceVariant);
    }
    ProgressRing* ring_;
    bool loading_ = false;
};

_Header::_Header(AuditController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("audit.header"));
    setMinimumHeight(56);
    const AppThemeData& t = AppThemeContext::of(this);
    title_ = line(QString(), t.textTheme.titleLarge, t.scheme.onSurface, QStringLiteral("audit.title"));
    status_ = line(QString(), t.textTheme.bodySmall, t.scheme.onSurfaceVariant, QStringLiteral("audit.status"));
    // The lambda reads controller_ through this header when pressed. The controller is held by
    // reference and must outlive the page, as it must for the callbacks of the other parts.
    refresh_ = new _RefreshButton([this] { controller_.load(); });
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(title_);
    words->addWidget(status_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(12);
    row->addLayout(words, 1);
    row->addWidget(refresh_, 0, Qt::AlignVCenter);
    // The labels were made empty; this first refresh fills them and sets the button's state from
    // the controller.
    refresh();
}

QAbstractButton* _Header::refreshButton() const { return refresh_; }

// Runs on each render. A text is set just when it differs, which spares the labels a new layout
// when something else on the page changed.
void _Header::refresh() {
    const QString title = titleText(controller_.window().label());
    if (title_->text() != title) title_->setText(title);
    const QString status = statusText(controller_.loaded(), controller_.summary(), controller_.readAt());
    if (status_->text() != status) status_->setText(status);
    refresh_->setLoading(controller_.loading());
}

// ---- filters ----

_FilterPanel::_FilterPanel(AuditController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("audit.filters.panel"));
    // The callbacks copy this pointer and not a reference to the local variable, which would be
    // gone once the constructor returns.
    AuditController* c = &controller_;
    auto* period = new AppSegmentedRow<PerfPeriod>({.options = {PerfPeriod::day, PerfPeriod::week, PerfPeriod::month},
                                                    .selected = controller_.period(),
                                                    .labelOf = [](const PerfPeriod& p) { return label(p); },
                                                    .onChanged = [c](const PerfPeriod& p) { c->setPeriod(p); }});
    period->setObjectName(QStringLiteral("audit.period"));
    periodBox_ = period;
    prev_ = new StepButton(QStringLiteral("chevron_left"), QString(), [c] { c->step(-1); }, QStringLiteral("audit.prev"));
    // Made without an action: refresh(), called at the end of the constructor, gives it one if a
    // later window exists.
    next_ = new StepButton(QStringLiteral("chevron_right"), QString(), {}, QStringLiteral("audit.next"));
    const AppThemeData& t = AppThemeContext::of(this);
    window_ = line(QString(), t.textTheme.bodyMedium, t.scheme.onSurface, QStringLiteral("audit.window"));
    now_ = textButton(QStringLiteral("Now"), QStringLiteral("audit.now"));
    connect(now_, &QPushButton::clicked, this, [c] { c->goToNow(); });
    auto* show = new AppSegmentedRow<AuditShow>({.options = {AuditShow::open, AuditShow::explained, AuditShow::all},
                                                 .selected = controller_.show(),
                                                 .labelOf = [](const AuditShow& s) { return label(s); },
                                                 .onChanged = [c](const AuditShow& s) { c->show = s; }});
    show->setObjectName(QStringLiteral("audit.show"));
    showBox_ = show;
    auto* serious = new _Switch;
    serious->setObjectName(QStringLiteral("audit.serious"));
    serious->setAccessibleName(QStringLiteral("Serious only"));
    // Connected to clicked and not to toggled, so that refresh() can set the switch from the
    // controller without the value being written back.
    connect(serious, &QAbstractButton::clicked, this, [c](bool on) { c->seriousOnly = on; });
    serious_ = serious;
    auto* seriousLabel = line(QStringLiteral("Serious only"), t.textTheme.bodyMedium, t.scheme.onSurface);
    sites_ = new QWidget;
    sitesColumn_ = new QVBoxLayout(sites_);
    sitesColumn_->setContentsMargins(0, 16, 0, 0);
    sitesColumn_->setSpacing(2);

    setLayout(Column{
        new FilterHeading(QStringLiteral("Period")),
        period,
        Spacing{10},
        Row{prev_, next_, Flex{window_, 1}, now_}.spacing(8),
        Spacing{16},
        new FilterHeading(QStringLiteral("Show")),
        show,
        Spacing{8},
        Row{Flex{seriousLabel, 1}, serious},
        sites_,
    }.build());

    // The panel follows the controller by itself, because _FilterButton::refresh() refreshes the
    // button and not the panel. Changes made elsewhere therefore reach an open panel, such as the
    // overview's serious tile, which sets both Show and Serious only.
    for (const auto* o : std::initializer_list<const ObservableSignal*>{
             controller_.period.signal(), controller_.anchor.signal(), controller_.show.signal(),
             controller_.seriousOnly.signal(), controller_.chosenSites.signal(), controller_.sites.signal()})
        connect(o, &ObservableSignal::changed, this, [this] { refresh(); });
    refresh();
}

// Copies the controller's state into each control, whoever changed it. It can be called at any
// time and as often as wanted, since it writes nothing back.
void _FilterPanel::refresh() {
    AuditController* c = &controller_;
    static_cast<AppSegmentedRow<PerfPeriod>*>(periodBox_)->setSelected(controller_.period());
    static_cast<AppSegmentedRow<AuditShow>*>(showBox_)->setSelected(controller_.show());
    prev_->setToolTip(stepTooltip(controller_.period(), false));
    next_->setToolTip(stepTooltip(controller_.period(), true));
    // An empty action stands for "no later window". The lambda is made anew on each refresh
    // because the answer changes with the period and the anchor.
    next_->setAction(controller_.canStepForward() ? std::function<void()>([c] { c->step(1); }) : std::function<void()>());
    const QString label = controller_.window().label();
    if (window_->text() != label) window_->setText(label);
    // Without an anchor the window is already the current one, so "Now" would have nothing to do.
    now_->setEnabled(controller_.anchor().has_value());
    {
        // Signals are held back while the switch takes the controller's value, so that setting it
        // cannot look like a reader's press.
        const QSignalBlocker quiet(serious_);
        serious_->setChecked(controller_.seriousOnly());
    }
    serious_->update();
    buildSites();
}

// Makes the tick boxes anew just when the list of sites differs from the one shown; otherwise it
// only sets the ticks. With fewer than two sites the group is hidden but kept, and the same list
// coming back finds its boxes ready.
void _FilterPanel::buildSites() {
    const QList<Site> active = controller_.auditSites();
    if (active.size() < 2) {
        sites_->hide();
        return;
    }
    if (sitesShown_ != active) {
        const bool hadFocus = sites_->isAncestorOf(QApplication::focusWidget());
        // The name of the focused box is read before the boxes are deleted; afterwards the focus
        // goes to the new box of the same name.
        const QString had = focusedNameIn(sites_);
        // takeAt() hands the item over to the caller, and deleting an item does not delete its
        // widget, so both are deleted, the widget first because it is reached through the item.
        while (QLayoutItem* item = sitesColumn_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        sitesColumn_->addWidget(new FilterHeading(QStringLiteral("Sites")));
        auto* all = new _CheckRow(QStringLiteral("All sites"));
        all->setObjectName(QStringLiteral("audit.sites.all"));
        AuditController* c = &controller_;
        connect(all, &QAbstractButton::clicked, this, [this, c] {
            c->allSites();
            // A click on "All sites" while it is already ticked unticks the box, although the
            // choice stays empty. If the controller then has no change to signal, this refresh is
            // what ticks it again.
            refresh();
        });
        sitesColumn_->addWidget(all);
        allSites_ = all;
        for (const Site& s : active) {
            const QString title = s.name.isEmpty() || s.name == s.code ? s.code : s.code + QStringLiteral(" \u00B7 ") + s.name;
            auto* row = new _CheckRow(title);
            row->setObjectName(QStringLiteral("audit.sites.") + s.code);
            // The id is kept on the box because the loop at the end of this method finds the boxes
            // by type and has to match each with the chosen ids.
            row->setProperty("siteId", s.id);
            const QString id = s.id;
            connect(row, &QAbstractButton::clicked, this, [this, c, id] {
                c->toggleSite(id);
                refresh();
            });
            sitesColumn_->addWidget(row);
        }
        sitesShown_ = active;
        if (hadFocus) restoreFocusByName(sites_, had, sites_);
    }
    const QSet<QString>& chosen = controller_.chosenSites();
    for (auto* box : sites_->findChildren<QCheckBox*>()) {
        const QSignalBlocker quiet(box);
        // "All sites" is ticked exactly when nothing is chosen, and the single sites are all
        // unticked then: an empty choice stands for every site.
        box->setChecked(box == allSites_ ? chosen.isEmpty() : chosen.contains(box->property("siteId").toString()));
    }
    sites_->show();
}

_FilterButton::_FilterButton(AuditController& controller, QWidget* parent) : QWidget(parent) {
    panel_ = new _FilterPanel(controller);
    panel_->setMinimumWidth(0);
    AuditController* c = &controller;
    button_ = new FilterMenuButton({.menuKey = QStringLiteral("audit.filters"),
                                    .tagsFor = [c](bool compact) { return tagsFor(*c, compact); },
                                    .panel = panel_,
                                    .panelHeight = 420});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(button_);
}

void _FilterButton::refresh() { button_->refresh(); }

// The panel's width follows the drop-down's, which is worked out from this button's width. A menu
// 340 wide leaves 340 - 42 = 298; below 202 the panel stays at 160.
void _FilterButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panel fills the drop-down: its width less the card's edges, the
    // 16 of padding each side and room for a scroll bar.
    panel_->setFixedWidth(std::max(160, forms::filterMenuWidth(event->size().width()) - 2 - 32 - 8));
}

// ---- tabs ----

_Tabs::_Tabs(AuditController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("audit.tabs.holder"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    refresh();
}

// The strip takes its labels when it is made, so a changed count needs a new strip, while a mere
// change of tab moves the selection on the old one. Since the page calls this from a queued
// render, a press on a segment is over before its strip may be deleted.
void _Tabs::refresh() {
    QStringList labels;
    // labelOf below looks a label up by the tab's enum value, so this list must stay in the enum's
    // order, beginning at 0. A value beyond the list would give an empty label.
    for (AuditTab t : {AuditTab::overview, AuditTab::figures, AuditTab::process, AuditTab::books})
        labels << tabLabel(t, controller_.loaded(), controller_.openOn(t));
    const AuditTab tab = controller_.tab();
    if (row_ && labels == labels_) {
        if (tab != shown_) static_cast<AppSegmentedRow<AuditTab>*>(row_)->setSelected(tab);
        shown_ = tab;
        return;
    }
    // The focused segment is remembered by its position, because the segment itself is deleted
    // with the old strip.
    int focusedSegment = -1;
    for (int i = 0; row_ && i < row_->count(); ++i)
        if (row_->segment(i)->hasFocus()) focusedSegment = i;
    AuditController* c = &controller_;
    auto* fresh = new AppSegmentedRow<AuditTab>(
        {.options = {AuditTab::overview, AuditTab::figures, AuditTab::process, AuditTab::books},
         .selected = tab,
         .labelOf = [labels](const AuditTab& t) { return labels.value(int(t)); },
         .onChanged = [c](const AuditTab& t) { c->setTab(t); }});
    fresh->setObjectName(QStringLiteral("audit.tabs"));
    fresh->setMaximumWidth(kTabsMaxWidth);
    auto* box = static_cast<QHBoxLayout*>(layout());
    // The strip gets a stretch of 100 against the 1 of the empty space after it, so it takes
    // nearly the whole width until its maximum stops it; the empty space takes the rest.
    box->insertWidget(0, fresh, 100);
    delete row_;
    row_ = fresh;
    labels_ = labels;
    shown_ = tab;
    // The keyboard stays on the segment it was on.
    if (focusedSegment >= 0) fresh->segment(focusedSegment)->setFocus(Qt::OtherFocusReason);
}

// ---- overview ----

_BySite::_BySite(AuditController& controller, const AuditSummary& summary, QWidget* parent) : QWidget(parent) {
    // The table is a picture of the summary it was given and is not updated. New counts or sites
    // change the page's BodyKey, and render() then builds a new overview.
    setObjectName(QStringLiteral("audit.bysite"));
    const AppThemeData& t = AppThemeContext::of(this);
    QWidget* content = nullptr;
    if (summary.sites.isEmpty()) {
        content = plainLabel(QStringLiteral("No site to audit."), t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
        content->setObjectName(QStringLiteral("audit.bysite.none"));
    } else {
        auto* table = new QWidget;
        table->setObjectName(QStringLiteral("audit.bysite.table"));
        table->setMinimumWidth(kBySiteWidth);
        auto* grid = new QGridLayout(table);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(0);
        grid->setVerticalSpacing(0);
        // The columns share the width in 41 parts: a table 820 wide gives 160, 120, 120, 140 and
        // 280. The header and the rows stand in one grid, so they line up.
        const int stretch[5] = {8, 6, 6, 7, 14};
        for (int c = 0; c < 5; ++c) grid->setColumnStretch(c, stretch[c]);
        int row = 0;
        // Places a label in the current row: row is captured by reference, and the caller moves it
        // on once the five cells are in.
        const auto cell = [&](QLabel* l, int column) {
            l->setContentsMargins(8, 4, 8, 4);
            // An ignored width keeps long texts from widening their column, so the stretches alone
            // decide; a text that does not fit is elided by the label.
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            l->setAlignment((column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            grid->addWidget(l, row, column);
        };
        // A rule takes a grid row of its own across the five columns and moves row on, so the
        // cells that follow land below it.
        const auto rule = [&] {
            auto* r = new QFrame;
            r->setProperty("divider", true);
            grid->addWidget(r, row++, 0, 1, 5);
        };
        const QStringList heads{QStringLiteral("Site"), QStringLiteral("Serious"), QStringLiteral("Minor"),
                                QStringLiteral("Explained"), QStringLiteral("Found most")};
        for (int c = 0; c < 5; ++c) cell(line(heads[c], t.textTheme.bodySmall, t.scheme.onSurfaceVariant), c);
        ++row;
        // Nothing here sorts: the rows follow summary.sites, so the card's "Most serious first"
        // holds by the order in which the summary lists them.
        for (const AuditSiteCount& s : summary.sites) {
            rule();
            const QString code = controller.siteCode(s.siteId);
            cell(line(code, t.textTheme.titleSmall, t.scheme.onSurface, QStringLiteral("audit.bysite.site")), 0);
            TextStyle serious = t.textTheme.bodyMedium;
            QColor seriousInk = t.scheme.onSurface;
            if (s.serious >= 1) {
                serious.weight = 600;
                seriousInk = t.colors.danger;
            }
            cell(line(QString::number(s.serious), serious, seriousInk, QStringLiteral("audit.bysite.serious")), 1);
            cell(line(QString::number(s.minor), t.textTheme.bodyMedium, t.scheme.onSurface), 2);
            cell(line(QString::number(s.explained), t.textTheme.bodyMedium, t.scheme.onSurface), 3);
            const auto worst = s.worst();
            cell(line(worst ? audit_figures::auditCheck(*worst).title : QStringLiteral("Clean"), t.textTheme.bodyMedium,
                      t.scheme.onSurface, QStringLiteral("audit.bysite.most")),
                 4);
            ++row;
        }
        content = new _SideScroll(table);
    }
    auto* card = new SectionCard(QStringLiteral("By site"), {content}, QStringLiteral("Most serious first"));
    // Goes over the card's labels as a whole, so that those SectionCard made for its title and
    // caption are plain text as well.
    for (QLabel* l : card->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card);
}

// Builds one tappable row for each check that found something, in the summary's order; a tap opens
// that check through the controller. Like the site table it is built once from its summary, and
// windowLabel is used just for the sentence shown when nothing was found.
_ByCheck::_ByCheck(AuditController& controller, const AuditSummary& summary, const QString& windowLabel, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("audit.bycheck"));
    const AppThemeData& t = AppThemeContext::of(this);
    QList<QWidget*> rows;
    AuditController* c = &controller;
    for (const AuditCheckCount& count : summary.checks) {
        if (count.serious + count.minor + count.explained == 0) continue;
        const QString code = count.check.code;
        auto* pillBox = new QWidget;
        pillBox->setFixedWidth(44);
        auto* pillColumn = new QVBoxLayout(pillBox);
        pillColumn->setContentsMargins(0, 0, 0, 0);
        // The pill counts what is open. With 2 serious and 1 minor it is a red "3"; with nothing
        // open but 3 explained it is a green "0", and the line beside it says "3 explained".
        pillColumn->addWidget(new _SeverityPill(count.serious > 0, QString::number(count.serious + count.minor),
                                                count.serious == 0 && count.minor == 0),
                              0, Qt::AlignLeft | Qt::AlignVCenter);
        auto* words = new QVBoxLayout;
        words->setSpacing(0);
        words->addWidget(line(count.check.title, t.textTheme.titleSmall, t.scheme.onSurface));
        words->addWidget(line(checkLine(count), t.textTheme.bodySmall, t.scheme.onSurfaceVariant));
        auto* chevron = new ConIcon(shellIconAsset(QStringLiteral("chevron_right")), 18);
        AppTheme::setInk(chevron, t.scheme.onSurfaceVariant);
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(pillBox);
        row->addSpacing(10);
        row->addLayout(words, 1);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
        // The tap copies the code, since count belongs to the loop and to the caller's summary,
        // which may be gone when the row is pressed.
        auto* tap = new CardTap(content, {.onTap = [c, code] { c->openCheck(code); }, .radius = 14,
                                          .padding = QMargins(8, 4, 8, 4)});
        tap->setObjectName(QStringLiteral("audit.check.") + code);
        rows << tap;
    }
    // Reached when no check has a serious, minor or explained finding. A check with explained
    // findings alone still has its row, so the sentence does not appear then.
    if (rows.isEmpty()) {
        auto* tick = new ConIcon(shellIconAsset(QStringLiteral("check_circle")), 18);
        AppTheme::setInk(tick, t.colors.good);
        auto* text = plainLabel(nothingFound(windowLabel), t.textTheme.bodyMedium, t.scheme.onSurface);
        text->setObjectName(QStringLiteral("audit.bycheck.none"));
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(tick, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        rows << boxOf(row);
    }
    auto* card = new SectionCard(QStringLiteral("What was found"), rows, QStringLiteral("Tap one to see every case"));
    for (QLabel* l : card->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card);
}

namespace {

// The four tiles, n to a run, 12 apart both ways.
QWidget* tileRuns(const QList<StatTile*>& tiles, int perRun) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("audit.tiles"));
    box->setProperty("perRun", perRun);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    // The tiles fill the runs from the left: with two to a run the third tile, i = 2, goes to row
    // 1, column 0. perRun must not be 0; tilesPerRun() gives 4 or 2.
    for (int i = 0; i < tiles.size(); ++i) grid->addWidget(tiles[i], i / perRun, i % perRun);
    for (int c = 0; c < perRun; ++c) grid->setColumnStretch(c, 1);
    return box;
}

StatTile* tile(const QString& key, const QString& label, const QString& value, const QString& footer,
               std::function<void()> onTap = {}, bool loading = false) {
    StatTileOptions o;
    o.key = key;
    o.label = label;
    o.value = value;
    o.sub = footer;
    o.framed = true;
    o.subLines = 2;
    o.onTap = std::move(onTap);
    o.loading = loading;
    auto* t = new StatTile(o);
    t->setObjectName(key);
    // The width hint is ignored so that the equal column stretches give equal tiles, however long
    // a label or footer is.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return t;
}

}  // namespace

_Overview::_Overview(AuditController& controller, bool wide, int width, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("audit.overview"));
    const AuditSummary summary = controller.summary();
    AuditController* c = &controller;
    // Left empty when nothing is serious, so that the tile gets no tap leading to an empty list.
    std::function<void()> seriousTap;
    if (summary.serious > 0) {
        // The lambda keeps its own copy of the summary, because the local one ends with the
        // constructor. The three changes may each signal, but the page gathers them into one
        // queued render, so the tab opens with both filters already set.
        seriousTap = [c, summary] {
            c->seriousOnly = true;
            c->show = AuditShow::open;
            c->setTab(_firstTabWith(summary));
        };
    }
    tiles_ = {
        tile(QStringLiteral("audit.tile.serious"), QStringLiteral("Open, serious"), Fmt::loads(summary.serious),
             summary.serious > 0 ? QStringLiteral("need an answer first") : QStringLiteral("nothing serious"), seriousTap),
        tile(QStringLiteral("audit.tile.minor"), QStringLiteral("Open, minor"), Fmt::loads(summary.minor),
             QStringLiteral("worth a look")),
        tile(QStringLiteral("audit.tile.explained"), QStringLiteral("Explained"), Fmt::loads(summary.explained),
             QStringLiteral("answered with a note")),
        tile(QStringLiteral("audit.tile.clean"), QStringLiteral("Clean sites"), cleanSites(summary),
             QStringLiteral("nothing open")),
    };
    auto* bySite = new _BySite(controller, summary);
    auto* byCheck = new _ByCheck(controller, summary, controller.window().label());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(tileRuns(tiles_, tilesPerRun(width)));
    column->addSpacing(14);
    // When wide, the two cards share the width equally, and the top alignment lets each keep its
    // own height where the shorter would otherwise be stretched to match the taller.
    if (wide) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        row->addWidget(bySite, 1, Qt::AlignTop);
        row->addWidget(byCheck, 1, Qt::AlignTop);
        column->addLayout(row);
    } else {
        column->addWidget(bySite);
        column->addSpacing(14);
        column->addWidget(byCheck);
    }
}

// ---- a tab's list ----

_TabList::_TabList(AuditController& controller, AuditTab tab, QWidget* parent)
    : QWidget(parent), controller_(controller), tab_(tab) {
    setObjectName(QStringLiteral("audit.tab.") + enumName(tab));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // A new list is filled at once, so render() can place it without a further refresh.
    refresh();
}

void _TabList::startAgain() {
    for (_CheckCard* card : std::as_const(cards_)) card->startAgain();
}

// cards_ is a hash and has no useful order; order_ keeps the codes as last laid out.
QList<_CheckCard*> _TabList::cards() const {
    QList<_CheckCard*> out;
    for (const QString& code : order_) out << cards_.value(code);
    return out;
}

// Brings the list up to date in place. The chip, the empty card and the closing line are each made
// again just when what they say differs from what was last shown, and cards are kept by check
// code, so a refresh does not close what a reader has open in a card that stays.
void _TabList::refresh() {
    const AppThemeData& t = AppThemeContext::of(this);
    const TabGroups groups = tabGroups(tab_, controller_.listed());
    const std::optional<QString> openCode = controller_.openCode();
    const AuditShow show = controller_.show();

    // The "Only:" chip.
    if (openCode != onlyShown_) {
        // Asked before the delete, since the focus is lost with the old chip. If another check
        // takes its place, the new chip takes the focus.
        const bool hadFocus = only_ && only_->hasFocus();
        delete only_;
        if (openCode) {
            AuditController* c = &controller_;
            only_ = new _OnlyChip(QStringLiteral("Only: ") + audit_figures::auditCheck(*openCode).title,
                                  [c] { c->openCode = std::nullopt; });
        }
        if (hadFocus && only_) only_->setFocus(Qt::OtherFocusReason);
        onlyShown_ = openCode;
    }

    // The empty card.
    const QString empty = groups.shown.isEmpty() ? emptyText(show, tab_) : QString();
    // The sentence itself is the test: it changes with the Show filter and is empty while there
    // are cards, so one comparison covers making, replacing and removing the card.
    if (empty != emptyShown_) {
        delete empty_;
        if (!empty.isEmpty()) {
            auto* tick = new ConIcon(shellIconAsset(QStringLiteral("check_circle")), 20);
            AppTheme::setInk(tick, t.colors.good);
            auto* text = plainLabel(empty, t.textTheme.bodyMedium, t.scheme.onSurface);
            text->setObjectName(QStringLiteral("audit.empty.text"));
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(tick, 0, Qt::AlignVCenter);
            row->addWidget(text, 1);
            PanelCardOptions inside;
            inside.inset = 16;
            auto* card = new PanelCard(boxOf(row), inside);
            card->setObjectName(QStringLiteral("audit.empty"));
            empty_ = card;
        }
        emptyShown_ = empty;
    }

    // The cards, kept by code.
    QHash<QString, _CheckCard*> kept;
    QList<QString> order;
    for (const auto& [check, findings] : groups.shown) {
        // take() removes the card from cards_, so what is left there after the loop are the cards
        // of checks no longer listed, which are then deleted.
        _CheckCard* card = cards_.take(check.code);
        if (card) card->setFindings(findings);
        else card = new _CheckCard(controller_, check, findings);
        kept.insert(check.code, card);
        order << check.code;
    }
    for (_CheckCard* gone : std::as_const(cards_)) {
        // The list takes the focus before a card holding it is deleted, so that the keyboard stays
        // in this part of the page. With no focused widget isAncestorOf() gets null and answers
        // false.
        if (gone->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
        delete gone;
    }
    cards_ = std::move(kept);
    order_ = std::move(order);

    // The quiet checks.
    const QString also = alsoChecked(show, openCode, groups.quiet);
    if (also != alsoShown_) {
        delete also_;
        if (!also.isEmpty()) {
            also_ = plainLabel(also, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
            also_->setObjectName(QStringLiteral("audit.also"));
        }
        alsoShown_ = also;
    }

    // In their order, with their gaps: the parts are only moved, not made.
    while (QLayoutItem* item = column_->takeAt(0)) delete item;
    // The gaps went with the old layout items, so each part is added together with the gap below
    // it; a part that is absent leaves no gap behind.
    if (only_) {
        column_->addWidget(only_, 0, Qt::AlignLeft);
        column_->addSpacing(12);
    }
    if (empty_) {
        column_->addWidget(empty_);
        column_->addSpacing(14);
    }
    for (const QString& code : order_) {
        column_->addWidget(cards_.value(code));
        column_->addSpacing(14);
    }
    if (also_) column_->addWidget(also_);
}

// ---- reading ----

_Reading::_Reading(int width, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("audit.skeleton"));
    // The labels and the runs are those of _Overview, so the loading tiles stand as the real ones
    // do and the page does not jump when the figures arrive. They carry no key and no tap.
    QList<StatTile*> tiles;
    for (const QString& label : {QStringLiteral("Open, serious"), QStringLiteral("Open, minor"), QStringLiteral("Explained"),
                                 QStringLiteral("Clean sites")})
        tiles << tile(QString(), label, QString(), QString(), {}, true);
    SkeletonBox::Options shape;
    shape.height = 260;
    shape.radius = 16;
    auto* box = new SkeletonBox(shape);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(tileRuns(tiles, tilesPerRun(width)));
    column->addSpacing(14);
    column->addWidget(new SkeletonCard(box));
}

// ---- page ----

AuditView::AuditView(AuditController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("audit"));
    header_ = new _Header(controller_);
    auto* bar = new FloatingBar(header_, QMargins(12, 12, 12, 0), true);
    bar->setObjectName(QStringLiteral("audit.bar"));
    filters_ = new _FilterButton(controller_);
    tabs_ = new _Tabs(controller_);
    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("audit.column"));
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setSpacing(0);
    // The order of these items matters: filters 0, gap 1, tabs 2, gap 3, stretch 4. render() puts
    // the notice in at 4 and placeBody() counts from the tabs, so an item added here would shift
    // both. The stretch stays last and keeps a short body at the top.
    columnLayout_->addWidget(filters_);
    columnLayout_->addSpacing(12);
    columnLayout_->addWidget(tabs_);
    columnLayout_->addSpacing(14);
    columnLayout_->addStretch(1);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("audit.scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppTheme::setRole(scroll_, "clear");
    scroll_->setWidget(column_);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(bar);
    page->addWidget(scroll_, 1);

    for (const ObservableSignal* s : std::initializer_list<const ObservableSignal*>{
             controller_.findings.signal(), controller_.loading.signal(), controller_.loaded.signal(),
             controller_.error.signal(), controller_.readAt.signal(), controller_.tab.signal(),
             controller_.period.signal(), controller_.anchor.signal(), controller_.chosenSites.signal(),
             controller_.show.signal(), controller_.seriousOnly.signal(), controller_.openCode.signal(),
             controller_.sites.signal()})
        connect(s, &ObservableSignal::changed, this, [this] { schedule(); });
    // The first render runs directly, so the page has its parts before it is shown. Its width may
    // not be final yet; the resize that follows schedules another.
    render();
}

AuditView::~AuditView() = default;

// Gathers changes: loading, findings and summary filters may signal one after another, and the
// flag lets just the first queue a render. Because it runs later from the event loop, a control
// whose press caused it has finished its handler before render() may delete it.
void AuditView::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

// Renders without waiting for the event loop. A render already queued is not withdrawn and still
// comes, normally finding the same body key and changing little.
void AuditView::renderNow() { render(); }

void AuditView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    schedule();
}

void AuditView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange) schedule();
    QWidget::changeEvent(event);
}

// Refreshes the fixed parts, then the notice, then describes the wanted body in a BodyKey and
// replaces the body just when that differs from the last one. Running it again without a change
// keeps the widgets, and with them the scroll position, the focus and the open rows.
void AuditView::render() {
    // Cleared first, so that a change signalled during this render queues another and is not lost.
    scheduled_ = false;
    const int w = width();
    const int side = sideMargin(w);
    columnLayout_->setContentsMargins(side, 14, side, 28);
    wide_ = isWide(w);
    header_->refresh();
    filters_->refresh();
    tabs_->refresh();

    // The notice over the body.
    const QString error = controller_.error().value_or(QString());
    // Also true when the error is the same but its widget is gone, so a standing error is shown
    // again.
    if (error != noticeText_ || (!error.isEmpty() && !notice_)) {
        const bool hadFocus = notice_ && notice_->isAncestorOf(QApplication::focusWidget());
        delete notice_;
        noticeText_ = error;
        if (!error.isEmpty()) {
            auto* holder = new QWidget;
            holder->setObjectName(QStringLiteral("audit.notice"));
            auto* v = new QVBoxLayout(holder);
            v->setContentsMargins(0, 0, 0, 12);
            v->addWidget(new GridNotice(error));
            // Index 4 is right after the gap below the tabs, so the notice comes above the current
            // body and above the hidden tab lists, which stay in the layout.
            columnLayout_->insertWidget(4, holder);
            notice_ = holder;
        }
        // Focus inside a removed notice goes to the tabs, even when another notice takes its
        // place.
        if (hadFocus) tabs_->setFocus(Qt::OtherFocusReason);
    }

    BodyKey key;
    // The width left between the side margins: 800 with 20 on each side leaves 760. It is held at
    // 0 for a page narrower than its margins.
    const int inner = std::max(0, w - 2 * side);
    key.perRun = tilesPerRun(inner);
    // The skeleton is for the first load. While loaded() holds, a further load keeps the present
    // body, and the ring in the header shows that it is running.
    if (!controller_.loaded()) {
        key.kind = controller_.loading() ? BodyKey::Kind::reading : BodyKey::Kind::none;
    } else if (controller_.tab() == AuditTab::overview) {
        key.kind = BodyKey::Kind::overview;
        // The overview does not update itself, so whatever it draws from belongs in the key;
        // leaving something out would keep an old overview on the page. The sites are here because
        // the table shows their codes.
        key.summary = controller_.summary();
        key.windowLabel = controller_.window().label();
        key.sites = controller_.sites();
        key.wide = wide_;
    } else {
        key.kind = BodyKey::Kind::tab;
        key.tab = controller_.tab();
        // A tab's list does not depend on the tiles per run. Setting 0 keeps the key equal when a
        // resize crosses that limit, so the list is not closed and started again.
        key.perRun = 0;
    }
    if (bodyKey_ && *bodyKey_ == key) {
        // Findings and filters are not part of a tab's key, so the list has to look at them
        // itself. An overview with an equal key has nothing new to show.
        if (auto* list = dynamic_cast<_TabList*>(body_.data())) list->refresh();
        return;
    }
    bodyKey_ = key;
    switch (key.kind) {
        case BodyKey::Kind::none: placeBody(nullptr); break;
        case BodyKey::Kind::reading: placeBody(new _Reading(inner)); break;
        case BodyKey::Kind::overview: placeBody(new _Overview(controller_, wide_, inner)); break;
        case BodyKey::Kind::tab: {
            // One list is kept for each tab and made when the tab is first opened, indexed by the
            // enum value.
            QPointer<_TabList>& list = lists_[int(key.tab)];
            if (list) {
                // Coming back to a tab starts it afresh: the cards go back to their first rows
                // before the refresh lays out the current findings, so rows about to be hidden are
                // not updated first.
                list->startAgain();
                list->refresh();
            } else {
                list = new _TabList(controller_, key.tab);
            }
            placeBody(list);
            break;
        }
    }
}

// Puts in the new body before the old one goes, so that the focus can move across. A null body
// leaves the space under the tabs empty.
void AuditView::placeBody(QWidget* body) {
    QWidget* old = body_;
    if (old == body) return;
    // Both are read while the old body is still in place and shown; hiding or deleting it would
    // already have moved the focus.
    const QString had = old ? focusedNameIn(old) : QString();
    const bool hadFocus = old && old->isAncestorOf(QApplication::focusWidget());
    if (body) {
        // A list shown before is still in the layout, where it took no room while hidden, so it is
        // shown again and not inserted twice.
        if (columnLayout_->indexOf(body) < 0) {
            // With a notice at 4 the body goes to 4 + 1 = 5; without one it goes two after the
            // tabs, 2 + 2 = 4, past the gap. Either way it comes before the stretch.
            const int at =
                columnLayout_->indexOf(notice_ ? notice_.data() : static_cast<QWidget*>(tabs_)) + (notice_ ? 1 : 2);
            columnLayout_->insertWidget(at, body);
        }
        body->show();
    }
    body_ = body;
    if (old) {
        // The focus goes to the part of the same name in the new body if there is one, else to the
        // tabs, for instance when there is no new body or the focused part had no name.
        if (hadFocus && !(body && !had.isEmpty() && restoreFocusByName(body, had, old)))
            tabs_->setFocus(Qt::OtherFocusReason);
        // Tab lists are hidden because lists_ will hand them out again. The other bodies are built
        // for one state of the page and would be out of date, so they are deleted.
        if (dynamic_cast<_TabList*>(old)) old->hide();
        else delete old;
    }
}

}  // namespace qrd
