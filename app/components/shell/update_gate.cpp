/*
 * Lays a barrier over a child widget for as long as the update port's mustUpdate() answers true.
 * UpdateGate subscribes to the port, and follow() creates or deletes the UpdateBlocker to match.
 * The blocker has a subscription of its own: render() turns the port's values into texts and
 * visible parts, then place() sizes and centres the dialog. The install button just calls
 * applyAndRestart(); progress and failure come back through the port's values. Meanwhile the gate
 * filters the application's events to keep keys from the child.
 */
#include "app/components/shell/update_gate.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/components/common/layout_builders.h"
#include "app/components/common/progress_ring.h"
#include "app/components/icons/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"
#include "app/theme/painting.h"

namespace qrd {
namespace {

const QString kUpdateIcon = QStringLiteral("assets/icons/app/system_update.svg");
constexpr int kDialogMaxWidth = 420;

// A rounded box in a fill colour that is read when it paints.
class FilledBox : public QFrame {
public:
    FilledBox(std::function<QColor(const QWidget*)> fill, double radius, QWidget* parent = nullptr)
        : QFrame(parent), fill_(std::move(fill)), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Paint::roundedRect(QRectF(rect()), radius_), fill_(this));
    }

private:
    std::function<QColor(const QWidget*)> fill_;
    double radius_;
};

// Walks QObject parents, so objects that are not widgets, such as a QShortcut, count as inside
// too. The root itself counts, and a null object gives false.
bool within(const QObject* object, const QWidget* root) {
    for (const QObject* o = object; o; o = o->parent()) {
        if (o == root) return true;
    }
    return false;
}

}  // namespace

QString UpdateBlocker::sentenceOf(const std::optional<QString>& required, const std::optional<QString>& installed) {
    // Without an installed version the sentence reads "this copy is older". Both values go into
    // one arg() call, so a "%2" inside the first would not be replaced by the second.
    return QStringLiteral("QRD %1 is required from now on, and this copy is %2. "
                          "Your unsent work is kept on this device across the restart.")
        .arg(required.value_or(QString()), installed.value_or(QStringLiteral("older")));
}

UpdateBlocker::UpdateBlocker(UpdatePort service, QWidget* parent)
    : QWidget(parent), updates_(std::move(service)), workers_(Scheduler::system(), QStringLiteral("update gate")) {
    setObjectName(QStringLiteral("update.blocker"));
    setFocusPolicy(Qt::StrongFocus);

    dialog_ = new FilledBox([](const QWidget* w) { return AppThemeContext::scheme(w).surfaceContainerHigh; },
                            AppThemeContext::of(this).metrics.dialogRadius);
    dialog_->setObjectName(QStringLiteral("update.gate"));
    auto* icon = icon_ = new ConIcon(kUpdateIcon, 24, std::nullopt);
    icon->setObjectName(QStringLiteral("update.gate.icon"));
    title_ = new QLabel(kTitle);
    text_ = new QLabel;
    text_->setWordWrap(true);
    notice_ = new QLabel(kDownloadNotice);
    notice_->setObjectName(QStringLiteral("update.gate.notice"));
    notice_->setWordWrap(true);
    notice_->setContentsMargins(12, 12, 12, 12);
    install_ = new QPushButton(kInstall);
    install_->setObjectName(QStringLiteral("update.gate.install"));
    install_->setCursor(Qt::PointingHandCursor);
    connect(install_, &QPushButton::clicked, this, guarded(QStringLiteral("update could not be applied"), [this](bool) {
                updates_.applyAndRestart();
            }));
    ring_ = new ProgressRing(14, 1.8, AppThemeContext::scheme(this).onSurface);
    progressText_ = new QLabel(update_texts::downloading);
    progressText_->setWordWrap(true);
    progress_ = new QWidget;
    progress_->setObjectName(QStringLiteral("update.gate.progress"));
    progress_->setLayout(Row{ring_, Spacing{10}, Flex{progressText_, 1}}.build());

    // The install button and the progress row share the last line; render() shows one of them at a
    // time, and the hidden one takes no room.
    dialog_->setLayout(Column{
        Aligned{icon, Qt::AlignHCenter},
        Spacing{16},
        Aligned{title_, Qt::AlignHCenter},
        Spacing{16},
        text_,
        Spacing{12},
        notice_,
        Spacing{24},
        Row{Stretch{}, install_, progress_},
    }.margins(24).build());
    dialog_->setParent(this);

    // Fonts come before the subscription, since place() measures the wrapped text. The
    // subscription is last because render() touches the labels, the button and the progress row.
    restyle();
    workers_.subscribeAll(updates_.applying, updates_.applyError, updates_.required, updates_.installed,
                          [this] { render(); });
}

void UpdateBlocker::render() {
    text_->setText(sentenceOf(updates_.required(), updates_.installed()));
    // Any error shows the same fixed notice; the error's own text is not displayed.
    notice_->setVisible(updates_.applyError().has_value());
    const bool applying = updates_.applying();
    // Hiding the button while an update is applied also keeps a second click from starting
    // another.
    install_->setVisible(!applying);
    progress_->setVisible(applying);
    // A new sentence or a notice that comes or goes changes the height the dialog needs.
    place();
}

// The dialog in the centre, as tall as its wrapped text needs.
void UpdateBlocker::place() {
    // Keeps 24 px free on each side up to the maximum width: a width of 1000 gives 420 and 400
    // gives 352. Below 288 the floor of 240 wins, so at 200 the dialog overhangs by 20 px on each
    // side.
    const int w = std::max(240, std::min(kDialogMaxWidth, width() - 48));
    // Brings the layout up to date now, so the height below reflects texts and visibility that
    // have just changed.
    if (QLayout* l = dialog_->layout()) l->activate();
    // heightForWidth() is negative when the layout has no height that depends on width; the size
    // hint is used then.
    const int h = dialog_->heightForWidth(w) > 0 ? dialog_->heightForWidth(w) : dialog_->sizeHint().height();
    dialog_->setFixedSize(w, h);
    // The top never goes above 24: in a height of 600 a dialog of 300 sits at 150, while one of
    // 580 would sit at 10 and is moved to 24, running past the bottom edge.
    dialog_->move((width() - w) / 2, std::max(24, (height() - h) / 2));
}

// These colours are handed to the child widgets, unlike the scrim and the dialog's fill, which are
// looked up at each paint. That is why changeEvent() has to run this again.
void UpdateBlocker::restyle() {
    const AppThemeData& theme = AppThemeContext::of(this);
    AppTheme::styleText(title_, theme.textTheme.headlineSmall, theme.scheme.onSurface);
    AppTheme::styleText(text_, theme.textTheme.bodyMedium, theme.scheme.onSurfaceVariant);
    // The notice is one label that paints its own box, so its wrapped
    // height is known to the dialog's layout.
    AppTheme::styleText(notice_, theme.textTheme.bodyMedium, theme.colors.onWarnContainer);
    AppTheme::setSurface(notice_, {theme.colors.warnContainer, QColor(), 12});
    AppTheme::styleText(progressText_, theme.textTheme.bodyMedium, theme.scheme.onSurface);
    ring_->setColor(theme.scheme.onSurface);
    icon_->setColor(theme.scheme.onSurface);
}

void UpdateBlocker::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(e);
}

void UpdateBlocker::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

void UpdateBlocker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor scrim = AppThemeContext::scheme(this).scrim;
    if (!scrim.isValid()) scrim = Qt::black;
    p.fillRect(rect(), Paint::withOpacity(scrim, 0.55));
}

// The barrier cannot be dismissed: a press outside the dialog is taken here.
void UpdateBlocker::mousePressEvent(QMouseEvent* e) { e->accept(); }

UpdateGate::UpdateGate(QWidget* child, std::optional<UpdatePort> service, QWidget* parent)
    : QWidget(parent), child_(child), updates_(std::move(service)),
      workers_(Scheduler::system(), QStringLiteral("update gate")) {
    setLayout(Column{child_}.build());
    // Without a port there is no filter and no subscription, so blocker_ stays null.
    if (!updates_) return;
    // Installed on the application because key events go straight to the focused widget, where a
    // filter on the gate itself would not see them.
    qApp->installEventFilter(this);
    workers_.subscribeAll(updates_->ready, updates_->required, [this] { follow(); });
}

UpdateGate::~UpdateGate() {
    // qApp is null once the application object is gone. If no filter was installed, the removal
    // does nothing.
    if (qApp) qApp->removeEventFilter(this);
}

UpdateBlocker* UpdateGate::blocker() const { return blocker_.data(); }

void UpdateGate::follow() {
    const bool block = updates_->mustUpdate();
    // Acts only on a change: while a blocker exists further calls leave it alone, and it follows
    // the port by itself.
    if (block && !blocker_) {
        blocker_ = new UpdateBlocker(*updates_, this);
        // The blocker is not in the gate's layout, so its geometry is set by hand here and again
        // in resizeEvent().
        blocker_->setGeometry(rect());
        blocker_->show();
        blocker_->raise();
        // Takes the focus away from the child, so typing no longer goes to the shell.
        blocker_->setFocus(Qt::OtherFocusReason);
    } else if (!block && blocker_) {
        // Deleted at once, which clears the QPointer: blocker() answers null and eventFilter()
        // lets keys through from here on.
        delete blocker_.data();
    }
}

void UpdateGate::resizeEvent(QResizeEvent*) {
    if (blocker_) blocker_->setGeometry(rect());
}

// While the blocker shows, keys and shortcuts meant for the shell (Back
// among them) go nowhere.
bool UpdateGate::eventFilter(QObject* watched, QEvent* event) {
    if (!blocker_) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            // True swallows the event. The blocker is a sibling of child_, not inside it, so its
            // install button still gets keys.
            if (within(watched, child_)) return true;
            break;
        default:
            break;
    }
    return false;
}

}  // namespace qrd
