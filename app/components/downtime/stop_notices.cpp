/*
 * Builds the two warning boxes about machine stops and the small icon of a stop. Both boxes take
 * their wording from downtime_bits, paint the same rounded background through paintWarnBox and get
 * a Resume button only if a callback was given. DownNotice keeps its parameters so that setNow can
 * reword it, and arrange reshapes it when the window turns narrow or wide. ConflictNotice is
 * worded and laid out once, in its constructor. StopGlyph leaves a machine's picture to a child
 * widget and paints just the globe itself.
 */
#include "app/components/downtime/stop_notices.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/components/common/form_factor.h"
#include "app/components/common/layout_builders.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/forms/field_parts.h"
#include "app/components/icons/machine_glyph.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {
void paintWarnBox(QWidget* w) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& c = AppThemeContext::appColors(w);
    p.setPen(QPen(Paint::withOpacity(c.warn, 0.4), 1));
    p.setBrush(Paint::withOpacity(c.warnContainer, 0.5));
    // The half-pixel inset centres the 1 px pen inside the widget: a stroke along x = 0.5 covers 0
    // to 1, where one along x = 0 would lose its outer half to clipping.
    p.drawPath(Paint::roundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16));
}

// A button with a leading painted icon.
QPushButton* iconButton(const QString& text, FieldIcon icon, const QColor& ink) {
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to QIcon; a pixmap should
        // not be copied while a painter is still active on it.
        QPainter p(&pm);
        paintFieldIcon(p, icon, QRectF(0, 0, 18, 18), ink);
    }
    auto* b = new QPushButton(QIcon(pm), text);
    b->setIconSize(QSize(18, 18));
    return b;
}
}  // namespace

// ---- DownNotice ----------------------------------------------------------------

DownNotice::DownNotice(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), headline_(new ElidedLabel(QString())), detail_(new QLabel) {
    setObjectName(QStringLiteral("down_notice"));
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(headline_, t.textTheme.bodyMedium, t.colors.onWarnContainer);
    AppTheme::styleText(detail_, t.text.detail, t.scheme.onSurfaceVariant);
    // Stop descriptions and fleet numbers are record texts: shown as written.
    headline_->setTextFormat(Qt::PlainText);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    // The button has to exist before arrange runs below, because arrange puts it into the layout
    // on its first pass and not again.
    if (params_.onResume) {
        resume_ = iconButton(QStringLiteral("Resume"), FieldIcon::playArrow, t.scheme.onPrimary);
        resume_->setObjectName(QStringLiteral("logsheet.resume.") + params_.stop.id);
        connect(resume_, &QPushButton::clicked, this, [this] { callBack("down notice", params_.onResume); });
    }
    setNow(params_.now);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    arrange();
}

QString DownNotice::headline() const { return headline_->text(); }
QString DownNotice::detail() const { return detail_->text(); }

// Rewords the notice for a new current time. The time enters the headline alone; the detail
// depends on the stop, which does not change here.
void DownNotice::setNow(const Instant& now) {
    params_.now = now;
    headline_->setText(downtime_bits::downNoticeHeadline(params_.stop, now));
    detail_->setText(downtime_bits::downNoticeDetail(params_.stop));
}

// The first call builds the layouts; later calls just switch direction, margins, alignment and the
// height of the detail text. It runs from the constructor, on show and on each resize.
void DownNotice::arrange() {
    const bool narrow = Breakpoints::of(this) == FormFactor::mobile;
    // narrow_ starts out false, which would already match a wide window, so arranged_ is needed to
    // let the first call through. Afterwards a resize that stays on the same side of the
    // breakpoint leaves the layout untouched.
    if (arranged_ && narrow == narrow_) return;
    const AppThemeData& t = AppThemeContext::of(this);
    if (!arranged_) {
        icon_ = new FieldIconView(FieldIcon::pauseCircle, 20, t.colors.warn);
        top_ = Row{icon_, Spacing{10}, Flex{Column{headline_, detail_}.spacing(2), 1}}.build();
        outer_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        outer_->addLayout(top_, 1);
        if (resume_) {
            outer_->addSpacing(10);
            outer_->addWidget(resume_);
        }
    }
    arranged_ = true;
    narrow_ = narrow;
    // Two lines at most beside the icon, four when the window is narrow.
    detail_->setMaximumHeight(int(t.text.detail.lineHeight * (narrow ? 4 : 2)) + 1);
    outer_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    outer_->setContentsMargins(12, 10, narrow ? 12 : 10, 10);
    top_->setAlignment(icon_, narrow ? Qt::AlignTop : Qt::AlignVCenter);
    // Without an alignment the button fills the full width of the stack; centred, it keeps its own
    // height beside the lines.
    if (resume_) outer_->setAlignment(resume_, narrow ? Qt::Alignment() : Qt::AlignVCenter);
}

void DownNotice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void DownNotice::showEvent(QShowEvent* event) {
    // Since the constructor ran, the notice may have been placed in a window of another width, so
    // the shape is settled again before it appears.
    arrange();
    QWidget::showEvent(event);
}

void DownNotice::paintEvent(QPaintEvent*) { paintWarnBox(this); }

// ---- ConflictNotice ----------------------------------------------------------------

ConflictNotice::ConflictNotice(Params params, QWidget* parent)
    : QWidget(parent),
      headline_(new QLabel(downtime_bits::conflictHeadline(params.stop, params.hour, params.fleetNo, params.open))),
      detail_(new QLabel(downtime_bits::conflictDetail(params.stop, params.fleetNo, params.open))) {
    setObjectName(QStringLiteral("conflict_notice"));
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(headline_, t.textTheme.bodyMedium, t.colors.onWarnContainer);
    AppTheme::styleText(detail_, t.text.detail, t.scheme.onSurfaceVariant);
    headline_->setTextFormat(Qt::PlainText);
    detail_->setTextFormat(Qt::PlainText);
    headline_->setWordWrap(true);
    detail_->setWordWrap(true);
    auto* icon = new FieldIconView(FieldIcon::helpOutline, 20, t.colors.warn);
    auto* row = Row{Aligned{icon, Qt::AlignTop}, Spacing{10}, Flex{Column{headline_, detail_}.spacing(2), 1}}
                    .margins(12, 10, 10, 10)
                    .build();
    if (params.onResume) {
        resume_ = new QPushButton(QStringLiteral("Resume"));
        resume_->setProperty("variant", QStringLiteral("outlined"));  // the tonal button of the kit
        resume_->setObjectName(QStringLiteral("logsheet.contested.fix.") + params.stop.id);
        // Copied by value, since params is gone once the constructor returns and this class keeps
        // no copy of it; the click comes later.
        auto onResume = params.onResume;
        connect(resume_, &QPushButton::clicked, this, [onResume] { callBack("conflict notice", onResume); });
        row->addSpacing(10);
        row->addWidget(resume_, 0, Qt::AlignTop);
    }
    // The labels, icon and button were made without a parent; installing the layout makes them
    // children of the notice, which then owns them.
    setLayout(row);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void ConflictNotice::paintEvent(QPaintEvent*) { paintWarnBox(this); }

// ---- StopGlyph ----------------------------------------------------------------------

StopGlyph::StopGlyph(std::optional<Machine> machine, bool wholeSite, int size, QWidget* parent)
    : QWidget(parent),
      shows_(machine ? Shows::machine : wholeSite ? Shows::globe : Shows::nothing) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    // A given machine wins over wholeSite, as in the choice of shows_ above. The child glyph draws
    // itself and is deleted with this widget.
    if (machine) {
        auto* glyph = new MachineGlyph(machine->machineClass, size, std::nullopt, this);
        glyph->move(0, 0);
    }
}

void StopGlyph::paintEvent(QPaintEvent*) {
    // A machine is painted by the child, and a stop with nothing to show leaves its square empty.
    if (shows_ != Shows::globe) return;
    QPainter p(this);
    paintFieldIcon(p, FieldIcon::publicGlobe, QRectF(rect()), AppThemeContext::scheme(this).onSurfaceVariant);
}

}  // namespace qrd
