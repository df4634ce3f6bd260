/*
 * Puts the shell on screen for the width it is given and keeps its parts in step with the shell
 * controller. The first resize builds a frame, and a later one replaces it when the width crosses
 * the mobile limit. The frame subscribes groups of observables to the update methods that read
 * them, which either hand new parameters to a widget or discard it and build another. Clicks go
 * back to the controller, whose observables then drive the redraw. The binding scope belongs to
 * the view, so page bindings are not tied to the life of one frame.
 */
#include "app/modules/shell/views/shell_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <optional>

#include "app/components/common/layout_builders.h"
#include "app/components/common/logo_mark.h"
#include "app/components/common/retire_later.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/field_parts.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/app_sidebar.h"
#include "app/components/shell/app_title_bar.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/route_names.h"
#include "app/core/shell/shell_texts.h"
#include "app/modules/shell/shell_pages.h"
#include "app/modules/shell/views/shell_header_slot.h"
#include "app/modules/shell/views/shell_page_catalogue.h"
#include "app/modules/shell/views/system_back.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// The colour is looked up at each paint instead of being stored, so a repaint is enough to follow
// a change of theme.
class Fill : public QWidget {
public:
    enum class Role { surface, surfaceContainer };
    Fill(Role role, QWidget* parent = nullptr) : QWidget(parent), role_(role) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& s = AppThemeContext::scheme(this);
        p.fillRect(rect(), role_ == Role::surface ? s.surface : s.surfaceContainer);
    }

private:
    Role role_;
};

// The theme is read through `place`, because the new line has no parent yet through which its own
// could be found.
QWidget* line(const QWidget* place) {
    auto* w = new QWidget;
    w->setFixedHeight(1);
    AppTheme::Surface fill;
    fill.fill = AppThemeContext::scheme(place).outlineVariant;
    AppTheme::setSurface(w, fill);
    return w;
}

// A navigation entry whose icon is tinted from the theme: drawn again when a
// change of theme reaches it, as its text colour is.
class NavEntry : public QToolButton {
public:
    using Tint = std::function<QImage(const AppThemeData&)>;
    explicit NavEntry(Tint tint, QWidget* parent = nullptr) : QToolButton(parent), tint_(std::move(tint)) {
        retint();
    }

protected:
    void changeEvent(QEvent* e) override {
        QToolButton::changeEvent(e);
        const auto type = e->type();
        // A new parent counts as well: the entry is tinted in its constructor, often before it has
        // a parent, and may come under another theme once it is placed.
        if (type == QEvent::PaletteChange || type == QEvent::StyleChange || type == QEvent::ParentChange) retint();
    }

private:
    void retint() {
        const AppThemeData& t = AppThemeContext::of(this);
        // Brightness alone decides whether to draw again, so repeated style and palette events
        // cost nothing. `tinted_` starts empty, which makes the first call draw in any case. A
        // tint that depends on something other than brightness would go stale here.
        if (t.brightness == tinted_) return;
        tinted_ = t.brightness;
        setIcon(QIcon(QPixmap::fromImage(tint_(t))));
    }
    Tint tint_;
    std::optional<Brightness> tinted_;
};

// The mobile frame's navigation row, built for one selection and one badge state. It has no
// setters: ShellFrame::updateBottomBar replaces the whole bar when either changes.
class BottomBar : public QWidget {
public:
    BottomBar(const QList<NavDestination>& visible, int index, std::function<void(int)> onSelect, bool trackerBadge,
              QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("shell.bottom_bar"));
        // `visible` is the full list that `index` counts in, while `shown` is what the bar has
        // room to offer. The two must not be mixed when an index is passed on.
        const QList<NavDestination> shown = shelltext::bottomBarShown(visible, index);
        if (shown.isEmpty()) {
            setFixedHeight(0);
            return;
        }
        setFixedHeight(68);
        const auto& t = AppThemeContext::of(parent);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 6, 4, 6);
        row->setSpacing(0);
        // An index outside the list, such as -1 or one equal to its size, selects the first entry
        // shown instead of reading past the end.
        const NavId current = index >= 0 && index < visible.size() ? visible[index].id : shown.first().id;
        for (const auto& d : shown) {
            const bool selected = d.id == current;
            const QString asset = d.asset.value_or(QString());
            // The selected entry carries no badge, so the dot appears on the tracker only while
            // another destination is open.
            const bool badge = !selected && trackerBadge && d.id == NavId::tracker;
            auto* entry = new NavEntry([asset, selected, badge](const AppThemeData& t) {
                QImage icon = renderTintedIcon(asset, 22, selected ? t.scheme.onPrimary : t.scheme.onSurfaceVariant, 2.0);
                // A painter cannot draw on a null image, so an entry without a usable icon goes
                // without its dot.
                if (badge && !icon.isNull()) {
                    QPainter p(&icon);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(Qt::NoPen);
                    p.setBrush(t.colors.info);
                    // Centre (19, 3) with radius 3 covers x 16 to 22 and y 0 to 6, the top right
                    // corner of a 22 by 22 icon.
                    p.drawEllipse(QPointF(19, 3), 3, 3);
                }
                return icon;
            });
            entry->setObjectName(QStringLiteral("bottom.") + enumName(d.id));
            entry->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            entry->setText(shelltext::bottomBarLabel(d));
            entry->setIconSize(QSize(22, 22));
            entry->setAutoRaise(true);
            entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            AppTheme::setRole(entry, "bottomNav");
            TextStyle label = t.textTheme.bodyMedium;
            label.size = 11;
            label.color.reset();
            if (selected) label.weight = 600;
            AppTheme::styleText(entry, label, selected ? t.scheme.onSurface : t.scheme.onSurfaceVariant);
            // Read back in paintEvent to find the entry that gets the indicator.
            entry->setProperty("sel", selected);
            // The callback expects a position in the full list. If the bar shows entries 0, 1 and
            // 4 of it, a click on the third reports 4, not 2.
            const int full = int(visible.indexOf(d));
            QObject::connect(entry, &QToolButton::clicked, entry, [onSelect, full] { if (onSelect) onSelect(full); });
            row->addWidget(entry);
        }
    }

protected:
    // A parent paints before its children, so what is drawn here ends up beneath the buttons and
    // their icons.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& s = AppThemeContext::scheme(this);
        p.fillRect(rect(), s.surfaceContainer);
        p.setRenderHint(QPainter::Antialiasing);
        // the selection indicator behind the current entry's icon
        for (auto* b : findChildren<QToolButton*>()) {
            if (!b->property("sel").toBool()) continue;
            const QRect r = b->geometry();
            p.setPen(Qt::NoPen);
            p.setBrush(s.primary);
            // The shape is 56 wide and centred on the button, hence the 28 to the left of its
            // centre. The radius of 15 is half the height of 30, which rounds the ends fully.
            p.drawRoundedRect(QRectF(r.center().x() - 28, r.top() + 1, 56, 30), 15, 15);
        }
    }
};

}  // namespace

// ---- view ----------------------------------------------------------------

ShellView::ShellView(ShellController& shell, ShellViewOptions options, QWidget* parent)
    : QWidget(parent), shell_(shell), options_(std::move(options)) {
    setObjectName(QStringLiteral("shell.view"));
    Registry& registry = options_.registry ? *options_.registry : Registry::instance();
    // The scope is made once per view and lent to each frame by reference, so it has to exist
    // before build() runs.
    scope_ = std::make_unique<BindingScope>(registry, Routes::shell);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // Back requests that no page handled go to the shell; what it cannot go
    // back to becomes its close request, never a pop of this route.
    installEventFilter(new SystemBackFilter(shell_, this));
}

ShellView::~ShellView() = default;

// No frame exists until the first resize, because the choice between wide and mobile needs a real
// width.
void ShellView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const FormFactor next = Breakpoints::of(double(e->size().width()));
    const bool wasMobile = factor_ == FormFactor::mobile;
    factor_ = next;
    // `built_` covers the first call: `factor_` starts as desktop, so a first desktop width would
    // otherwise look like no change and nothing would be built. Going from desktop to tablet keeps
    // the frame, while tablet to mobile rebuilds it.
    if (!built_ || wasMobile != (next == FormFactor::mobile)) build();
}

void ShellView::build() {
    built_ = true;
    // The old frame is hidden at once but destroyed later from the event loop, since the resize
    // may arrive while its code is still running. Until then both frames exist and share the
    // controller and the scope.
    if (gate_) {
        gate_->hide();
        gate_->deleteLater();
    }
    frame_ = new ShellFrame(shell_, options_, mobile(), *scope_);
    // Without a gate, `gate_` is the frame itself, so hiding, deleting and placing work the same
    // way in both cases.
    gate_ = options_.gate ? options_.gate(frame_) : frame_;
    layout()->addWidget(gate_);
    gate_->show();
}

// ---- frame -----------------------------------------------------------------

ShellFrame::ShellFrame(ShellController& shell, const ShellViewOptions& options, bool compact, BindingScope& scope,
                       QWidget* parent)
    : QWidget(parent), shell_(shell), options_(options), compact_(compact), scope_(scope) {
    setObjectName(compact ? QStringLiteral("shell.mobile") : QStringLiteral("shell.wide"));
    Scheduler& scheduler = options_.scheduler ? *options_.scheduler : Scheduler::system();

    titleBar_ = new AppTitleBar({.compact = compact_, .window = options_.window, .account = options_.account});
    ruler_ = new RulerBar({.filter = shell_.filter(),
                           .spec = shell_.spec(),
                           .clock = options_.clock,
                           .scrubTime = shell_.scrubTime(),
                           .onFilterChanged = [this](const ShellFilter& f) { shell_.changeFilter(f); },
                           .onScrub = [this](const QDateTime& t) { shell_.scrubRuler(t); },
                           .onStep = [this](int step) { shell_.stepRuler(step); },
                           .onGoLive = [this] { shell_.goLive(); },
                           .compact = compact_,
                           .marks = marks()},
                          scheduler);
    // On the wide frame the ruler has no parent yet and stays hidden until updateBottom() places
    // it. The mobile frame puts it in its band below.
    ruler_->hide();

    auto* region = new Fill(Fill::Role::surface);
    region->setObjectName(QStringLiteral("shell.content"));
    host_ = new ShellHeaderHost;
    region->setLayout(Column{new ShimmerScope(host_)}.build());

    setLayout(Column{
        titleBar_,
        If(bool(options_.updateStrip), [&] { return options_.updateStrip(compact_); }),
        If(
            !compact_,
            [&] {
                // Set on the wide frame only. updateRail() and updateDrawer() take a null here to
                // mean the mobile frame and return.
                railHost_ = new QWidget;
                railHost_->setLayout(Column{}.margins(12, 12, 0, 12).build());
                drawer_ = new AppEndDrawer({.open = false});
                return Flex{Row{railHost_, Flex{region, 1}, drawer_}, 1};
            },
            [&] {
                // The mobile counterparts: updateBottom() and updateBottomBar() test these for
                // null in the same way.
                rulerBand_ = new Fill(Fill::Role::surfaceContainer);
                rulerBand_->setLayout(Column{ruler_}.margins(10, 6, 10, 6).build());
                rulerBand_->hide();
                bottomBarHost_ = new QWidget;
                bottomBarHost_->setLayout(Column{}.build());
                return Items{new SyncStrip(shell_.syncState(), shell_.pendingWrites()), rulerBand_, line(this),
                             Flex{region, 1}, bottomBarHost_};
            }),
    }.build());
    // The edge swipe may start over any child of the content region.
    if (compact_) QApplication::instance()->installEventFilter(this);

    // The page is among these because the menu button exists only while a destination shows.
    workers_.subscribeAll(shell_.syncState, shell_.pendingWrites, shell_.titleBarSites, shell_.page,
                          [this] { updateTitle(); });
    // The title bar is updated along with the ruler because the selected site is part of the
    // filter.
    workers_.everAll({shell_.filter.signal(), shell_.spec.signal(), shell_.scrubTime.signal(),
                      shell_.markLabels.signal(), shell_.markHours.signal()},
                     [this] {
                         ruler_->setInputs(shell_.filter(), shell_.spec(), shell_.scrubTime(), marks());
                         updateTitle();
                     });
    // Page and tab together decide what is shown, so both lead to the same full pass over content,
    // rail, header, panel and bottom bar.
    workers_.subscribeAll(shell_.page, shell_.tabIndex, [this] {
        updateContent();
        updateRail();
        updateBottom();
        updateDrawer();
        updateBottomBar();
    });
    // Headers can arrive after the page change that caused them, as updateContent() publishes a
    // hosted header from a timer, so the header row needs its own trigger.
    workers_.everAll({shell_.pageHeader.signal(), shell_.hostedHeader.signal()}, [this] { updateBottom(); });
    workers_.everAll({shell_.unsavedPlanChanges.signal()}, [this] {
        updateRail();
        updateBottomBar();
    });
    workers_.everAll({shell_.detailTitle.signal(), shell_.detailSubtitle.signal()}, [this] { updateDrawer(); });
    if (options_.unread) workers_.everAll({options_.unread->signal()}, [this] { updateTitle(); });
    // The badge state is handed to the rail when it is built, so a change means building the rail
    // again.
    if (options_.updateWaitingChanged) workers_.everAll({options_.updateWaitingChanged}, [this] { updateRail(); });
}

ShellFrame::~ShellFrame() {
    // The ruler, a hosted row and a page's header row may hang in the title
    // bar; the ruler and the hosted row are ours, the page's row its slot's.
    titleBar_->setBottom(nullptr);
    // With the title bar emptied, a ruler without a parent has no owner and would leak. One that
    // sits in the mobile band is deleted with that band.
    if (!ruler_->parent()) delete ruler_;
    // Deleting a widget deletes its children, so the page's row has to leave the hosted row before
    // the next line can delete that.
    if (hostedRow_ && placedPageRow_ && placedPageRow_->parentWidget()) placedPageRow_->setParent(nullptr);
    if (hostedRow_ && !hostedRow_->parent()) delete hostedRow_.data();
}

// Marks belong to the logsheet alone. Any other destination and every hosted page gives nullopt,
// which differs from a set of marks that happens to be empty.
std::optional<RulerMarks> ShellFrame::marks() const {
    if (shell_.page() != ShellPage::destination || shell_.currentDestination() != NavId::logsheet) return std::nullopt;
    RulerMarks m;
    for (const auto& l : shell_.markLabels()) m.labels.append({l.at, l.text});
    m.hours = shell_.markHours();
    return m;
}

void ShellFrame::changeSite(const MineSite& site) {
    shell_.closeDetail();
    shell_.changeFilter(shell_.filter().copyWith({.site = site, .section = std::nullopt}));
}

// Starts from the bar's current parameters, fills in what the shell and the options supply, and
// hands the result over only if something visible differs. This lets several observables call it
// freely.
void ShellFrame::updateTitle() {
    AppTitleBar::Params p = titleBar_->params();
    p.syncState = shell_.syncState();
    p.pending = shell_.pendingWrites();
    p.sites = shell_.titleBarSites();
    p.site = shell_.filter().site();
    p.onSite = [this](const MineSite& s) { changeSite(s); };
    p.onAlerts = options_.onAlerts;
    p.unread = options_.unread ? options_.unread->get() : 0;
    p.onProfile = [this] { shell_.showProfile(); };
    p.onSettings = [this] { shell_.showSettings(); };
    p.onSignOut = options_.onSignOut;
    p.quit = options_.quit;
    // An empty function stands for no menu button, which is the case on the wide frame and on
    // hosted pages.
    p.onMenu = compact_ && shell_.page() == ShellPage::destination ? std::function<void()>([this] { openNavDrawer(); })
                                                                    : std::function<void()>();
    // Callbacks cannot be compared, so for the menu only its presence counts. A bar that has no
    // title row yet takes its parameters regardless. A new parameter that can change must be added
    // to this test, or its changes will not reach the bar.
    const bool changed = p.syncState != titleBar_->params().syncState || p.pending != titleBar_->params().pending ||
                         p.sites != titleBar_->params().sites || p.site != titleBar_->params().site ||
                         p.unread != titleBar_->params().unread ||
                         bool(p.onMenu) != bool(titleBar_->params().onMenu) || !titleBar_->titleRow();
    if (changed) titleBar_->setParams(std::move(p));
}

// Builds the back button, title and optional page actions for a hosted page. The layout makes
// `pageRow` a child of the new row, but it is only borrowed: updateBottom() and the destructor
// take it out again before the row goes.
QWidget* ShellFrame::buildHostedRow(const HostedHeader& header, QWidget* pageRow) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("shell.hosted.header"));
    const auto& t = AppThemeContext::of(this);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("shell.hosted.back"));
    back->setIcon(shellIcon(QStringLiteral("back"), 20, t.scheme.onSurfaceVariant));
    back->setIconSize(QSize(20, 20));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    // Copied, because `header` refers to a value in the shell that may be replaced while the
    // button still exists.
    auto onBack = header.onBack;
    connect(back, &QToolButton::clicked, back, [onBack] { if (onBack) guard(QStringLiteral("hosted back"), onBack); });
    box->addWidget(back);
    auto* title = new ElidedLabel(header.title);
    title->setObjectName(QStringLiteral("shell.hosted.title"));
    AppTheme::styleText(title, t.textTheme.titleMedium, t.scheme.onSurface);
    box->addWidget(title, 1);
    // A hosted page's own header row (its actions, such as "Add") is shown
    // here too, rather than nowhere.
    if (pageRow) {
        // Stretch 2 against the title's 1 favours the actions: of 300 spare pixels they get about
        // 200 and the title about 100.
        box->addWidget(pageRow, 2);
        // The row may have been hidden when updateBottom() took it out of an earlier hosted row.
        pageRow->show();
    }
    return row;
}

// Chooses the one widget that hangs under the title: the ruler on a wide frame that shows it, else
// a destination's own row, else a newly built hosted row. It may also be nothing.
void ShellFrame::updateBottom() {
    // Free a page row held in an old hosted row before that row goes.
    if (placedPageRow_ && hostedRow_ && placedPageRow_->parentWidget() == hostedRow_) {
        placedPageRow_->hide();
        placedPageRow_->setParent(nullptr);
    }
    placedPageRow_ = nullptr;
    // Remembered so that the old row can be retired after the title bar has let go of it.
    QWidget* oldHosted = hostedRow_;
    hostedRow_ = nullptr;

    QWidget* bottom = nullptr;
    const bool rulerShown = shell_.showsRuler();
    // On the mobile frame the ruler lives in its band, so this place stays free for a header row
    // even while the ruler shows.
    if (!compact_ && rulerShown) {
        bottom = ruler_;
    } else if (shell_.page() == ShellPage::destination) {
        if (shell_.pageHeader() && shell_.pageHeader()->row) bottom = shell_.pageHeader()->row;
    } else if (shell_.hostedHeader()) {
        // The row is held by a guarded pointer, so one that its page has already destroyed reads
        // as null and the header is built without it.
        QWidget* pageRow = shell_.pageHeader() ? shell_.pageHeader()->row.data() : nullptr;
        placedPageRow_ = pageRow;
        hostedRow_ = buildHostedRow(*shell_.hostedHeader(), pageRow);
        bottom = hostedRow_;
    }
    titleBar_->setBottom(bottom);
    // Retired only once the bar holds the new content, and not deleted on the spot, because a
    // click on this row's own back button may be what led here.
    if (oldHosted && oldHosted != bottom) retireLater(oldHosted, this);
    if (compact_ && rulerBand_) {
        if (rulerShown) {
            // The ruler is added to the band only if it is elsewhere, so repeated updates do not
            // insert it twice.
            if (ruler_->parentWidget() != rulerBand_) rulerBand_->layout()->addWidget(ruler_);
            ruler_->show();
        }
        rulerBand_->setVisible(rulerShown);
    } else if (!rulerShown && ruler_->parentWidget()) {
        ruler_->hide();
    }
}

// Replaces the rail as a whole, since its index, badges and destinations are fixed when it is
// built.
void ShellFrame::updateRail() {
    if (!railHost_) return;
    // A click in the rail changes the tab, which can lead straight back here, so the old rail must
    // survive until that click has been handled.
    if (rail_) rail_->deleteLater();
    rail_ = nullptr;
    // Hiding the host as well gives its margins back to the content.
    railHost_->setVisible(shell_.showsRail());
    if (!shell_.showsRail()) return;
    QSet<NavId> unsaved;
    if (shell_.unsavedPlanChanges() > 0) unsaved.insert(NavId::tracker);
    rail_ = new AppSidebar({.index = shell_.tabIndex(),
                            .onSelect = [this](int i) { shell_.changeTab(i); },
                            .destinations = shell_.destinations(),
                            .onSettings = [this] { shell_.showSettings(); },
                            .onWhatsNew = [this] { shell_.showWhatsNew(); },
                            .updateWaiting = options_.updateWaiting ? options_.updateWaiting() : false,
                            .unsaved = unsaved},
                           options_.scheduler ? *options_.scheduler : Scheduler::system());
    railHost_->layout()->addWidget(rail_);
}

void ShellFrame::updateDrawer() {
    if (!drawer_) return;
    // The subtitle decides whether the panel opens. A title without a subtitle leaves it closed,
    // and a subtitle without a title opens it under "Details".
    drawer_->setParams({.open = shell_.showsRail() && shell_.detailSubtitle().has_value(),
                        .title = shell_.detailTitle().value_or(QStringLiteral("Details")),
                        .subtitle = shell_.detailSubtitle(),
                        .onClose = [this] { shell_.closeDetail(); }});
}

// Swaps the page in a fixed order: look up the entry, retire the old page, run the binding, build,
// place, then publish a hosted page's header.
void ShellFrame::updateContent() {
    const bool destination = shell_.page() == ShellPage::destination;
    ShellPageEntry entry = destination ? destinationPage(shell_.currentDestination(), &scope_.registry())
                                       : hostedPage(shell_.page(), &scope_.registry());
    // The same key keeps the existing widget and whatever state it has, such as when a tab is
    // chosen twice. The guarded pointer lets a page that was destroyed elsewhere be built again.
    if (page_ && entry.key == pageKey_) return;
    if (page_) {
        // Serves only as an identity to match the header's owner. The page may be gone when the
        // timer fires, so this address must not be dereferenced.
        const void* owner = page_.data();
        QPointer<ShellController> shell(&shell_);
        // Waits for the event loop so that the header does not change while observers of the page
        // change are still running. It is queued ahead of the new page's publication below, so the
        // old header goes first.
        QTimer::singleShot(0, &shell_, [shell, owner] {
            if (shell) shell->withdrawHostedHeader(owner);
        });
        page_->hide();
        page_->deleteLater();
    }
    // The binding must come before the build, which looks up its controller in the registry that
    // the binding fills.
    if (entry.binding) guard(QStringLiteral("page binding"), [&] { entry.binding->dependencies(scope_); });
    QWidget* page = entry.build(nullptr);
    page->setObjectName(entry.key);
    pageKey_ = entry.key;
    page_ = page;
    host_->setChild(page);
    if (!destination) {
        // Kept for the timer, because the shell may have moved to another page by the time it
        // fires.
        const ShellPage which = shell_.page();
        QPointer<QWidget> ref(page);
        QTimer::singleShot(0, &shell_, [this, ref, which] {
            // A page destroyed in the meantime reads as null and publishes nothing.
            if (ref) shell_.publishHostedHeader(hostedHeaderFor(shell_, which, ref.data()));
        });
    }
}

void ShellFrame::updateBottomBar() {
    if (!bottomBarHost_) return;
    // Deleted later for the same reason as the rail: one of its own buttons may be the sender of
    // the click being handled.
    if (bottomBar_) bottomBar_->deleteLater();
    bottomBar_ = nullptr;
    bottomBarHost_->setVisible(shell_.page() == ShellPage::destination);
    if (shell_.page() != ShellPage::destination) return;
    bottomBar_ = new BottomBar(shell_.destinations(), shell_.tabIndex(), [this](int i) { shell_.changeTab(i); },
                               shell_.unsavedPlanChanges() > 0, this);
    bottomBarHost_->layout()->addWidget(bottomBar_);
}

// Opens the mobile menu as an overlay from the left edge. It is built anew each time from the
// current destinations, so it needs no subscriptions.
void ShellFrame::openNavDrawer() {
    const auto& t = AppThemeContext::of(this);
    auto* drawer = new Fill(Fill::Role::surfaceContainer);
    drawer->setObjectName(QStringLiteral("shell.nav_drawer"));
    auto* box = new QVBoxLayout(drawer);
    box->setContentsMargins(16, 16, 16, 16);
    auto* head = new QHBoxLayout;
    head->addWidget(new LogoMark(34));
    head->addSpacing(12);
    auto* name = new QLabel(QStringLiteral("QRD"));
    TextStyle tag = t.text.tag;
    tag.letterSpacing = 1.2;
    AppTheme::styleText(name, tag, t.scheme.onSurface);
    head->addWidget(name, 1);
    box->addLayout(head);
    box->addWidget(line(this));
    const auto list = shell_.destinations();
    QPointer<OverlayLayer> layerRef;
    auto* layer = OverlayLayer::open(this, drawer, [](const QSize& window) {
        // At least 56 pixels of the window stay uncovered: a window 400 wide gives a drawer of
        // 304, and one 320 wide gives 264.
        return QRect(0, 0, std::min(304, window.width() - 56), window.height());
    });
    // Has to be set before the loop, because each click handler copies the pointer as it is at
    // that moment and would otherwise keep a null.
    layerRef = layer;
    for (int i = 0; i < list.size(); ++i) {
        const bool current = i == shell_.tabIndex();
        const QString asset = list[i].asset.value_or(QString());
        auto* entry = new NavEntry([asset, current](const AppThemeData& t) {
            return renderTintedIcon(asset, 22, current ? t.scheme.onPrimaryContainer : t.scheme.onSurfaceVariant, 2.0);
        });
        entry->setObjectName(QStringLiteral("drawer.") + enumName(list[i].id));
        entry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        entry->setText(list[i].label);
        entry->setIconSize(QSize(22, 22));
        entry->setAutoRaise(true);
        entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        entry->setMinimumHeight(44);
        AppTheme::setRole(entry, current ? "drawerNavCurrent" : "drawerNav");
        AppTheme::setInk(entry, t.scheme.onSurface);
        connect(entry, &QToolButton::clicked, entry, [this, i, layerRef] {
            shell_.changeTab(i);
            // The layer may already be gone, for instance after being dismissed another way, and
            // then there is nothing to close.
            if (layerRef) layerRef->dismiss();
        });
        box->addWidget(entry);
    }
    box->addStretch(1);
}

void ShellFrame::openEndDrawer() {
    if (!compact_ || shell_.page() != ShellPage::destination) return;
    // One drawer at a time. A drawer that is already on its way out does not block a new one.
    if (endDrawerLayer_ && !endDrawerLayer_->isClosing()) return;
    // The close callback belongs to the drawer and might run after the frame is gone, hence the
    // guarded pointer. It looks up the layer when it runs, since the layer is created only after
    // the drawer.
    QPointer<ShellFrame> self(this);
    auto* drawer = AppEndDrawer::asDrawer({.title = shell_.detailTitle().value_or(QStringLiteral("Details")),
                                           .subtitle = shell_.detailSubtitle()},
                                          [self] {
                                              if (self && self->endDrawerLayer_) self->endDrawerLayer_->dismiss();
                                          });
    endDrawerLayer_ = OverlayLayer::open(this, drawer, [](const QSize& window) {
        // The inner limit keeps the width from going negative: a window 40 wide gives 0 instead of
        // -16. The drawer is then placed against the right edge.
        const int w = std::min(AppEndDrawer::kWidth, std::max(0, window.width() - 56));
        return QRect(window.width() - w, 0, w, window.height());
    });
}

// A drawer that is closing counts as not open, in line with the test in openEndDrawer().
QWidget* ShellFrame::openedEndDrawer() const {
    return endDrawerLayer_ && !endDrawerLayer_->isClosing() ? endDrawerLayer_->content() : nullptr;
}

// Watches mouse events of the whole application for a swipe in from the right edge. Events pass on
// untouched, except for the move that completes the swipe.
bool ShellFrame::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (compact_ && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                     type == QEvent::MouseButtonRelease)) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The filter sits on the application and sees other windows and overlays too, so only this
        // frame and its descendants count.
        if (w && (w == this || isAncestorOf(w))) {
            auto* me = static_cast<QMouseEvent*>(event);
            // The event's own position is relative to whichever child received it. Going through
            // global coordinates makes press and move comparable.
            const QPoint at = mapFromGlobal(me->globalPosition().toPoint());
            if (type == QEvent::MouseButtonPress) {
                // A new press drops any unfinished swipe, so a release that never arrived cannot
                // leave an old starting point behind.
                swipeFrom_.reset();
                // In a frame 400 wide, a press counts from x 380 onwards.
                if (me->button() == Qt::LeftButton && at.x() >= width() - kEdgeSwipeZone) swipeFrom_ = at;
            } else if (type == QEvent::MouseMove && swipeFrom_ && (me->buttons() & Qt::LeftButton)) {
                // A press at x 390 opens the drawer once the pointer reaches 358, which is 32 to
                // the left. Vertical movement is not considered.
                if (swipeFrom_->x() - at.x() >= kEdgeSwipeDistance) {
                    // Cleared before opening, so further moves of the same press do not trigger it
                    // again.
                    swipeFrom_.reset();
                    openEndDrawer();
                    return true;
                }
            } else if (type == QEvent::MouseButtonRelease) {
                swipeFrom_.reset();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qrd
