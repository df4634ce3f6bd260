#include "app/components/cards/open_stop_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/downtime/stop_notices.h"
#include "app/components/shell/shell_icons.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {

constexpr int kResumeHeight = 36;

QLabel* styled(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    AppTheme::styleText(label, style, color);
    return label;
}

}  // namespace

OpenStopRow::OpenStopRow(Options o, QWidget* parent) : QFrame(parent), o_(std::move(o)) {
    setObjectName(QStringLiteral("downtime.open.") + o_.stop.id);
    if (o_.onTap) setCursor(Qt::PointingHandCursor);
    const auto& s = AppThemeContext::scheme(this);
    const auto& c = AppThemeContext::appColors(this);
    const auto& tt = AppThemeContext::of(this).textTheme;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(o_.inset ? 12 : 16, 12, o_.inset ? 12 : 16, 12);
    row->setSpacing(12);
    row->addWidget(new StopGlyph(o_.machine, !o_.stop.machineId, 20, this), 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* title = styled(this->title(), tt.titleSmall, s.onSurface, this);
    title->setObjectName(QStringLiteral("open_stop.title"));
    title->setWordWrap(false);
    head->addWidget(title);
    head->addWidget(new TagChip(downtime_bits::categoryLabel(o_.stop.category),
                                TagChipOptions{c.warnContainer, c.onWarnContainer, std::nullopt, false}, this));
    head->addStretch(1);
    auto* running = styled(runningLine(), tt.labelMedium, c.onWarnContainer, this);
    running->setObjectName(QStringLiteral("open_stop.running"));
    running->setWordWrap(false);
    head->addWidget(running);
    lines->addLayout(head);
    if (!o_.stop.description.trimmed().isEmpty())
        lines->addWidget(styled(o_.stop.description, tt.bodyMedium, s.onSurface, this));
    if (o_.stop.comments && !o_.stop.comments->trimmed().isEmpty())
        lines->addWidget(styled(*o_.stop.comments, tt.bodySmall, s.onSurfaceVariant, this));
    row->addLayout(lines, 1);

    if (o_.onResume) {
        resume_ = new QPushButton(shellIcon(QStringLiteral("play"), 16, s.onPrimary), QStringLiteral("Resume"), this);
        resume_->setObjectName(QStringLiteral("downtime.resume.") + o_.stop.id);
        resume_->setFixedHeight(kResumeHeight);
        resume_->setCursor(Qt::PointingHandCursor);
        connect(resume_, &QPushButton::clicked, this, [this] { o_.onResume(); });
        row->addWidget(resume_, 0, Qt::AlignTop);
    }
    if (o_.onCorrect) {
        menu_ = new QToolButton(this);
        menu_->setObjectName(QStringLiteral("downtime.menu.") + o_.stop.id);
        menu_->setIcon(shellIcon(QStringLiteral("more"), 18, s.onSurfaceVariant));
        menu_->setAutoRaise(true);
        menu_->setMinimumSize(32, 32);
        menu_->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(menu_);
        correct_ = menu->addAction(QStringLiteral("Correct this stop…"));
        connect(correct_, &QAction::triggered, this, [this] { o_.onCorrect(); });
        menu_->setMenu(menu);
        row->addWidget(menu_, 0, Qt::AlignTop);
    }
}

QString OpenStopRow::title() const {
    if (!o_.stop.machineId) return QStringLiteral("Whole site");
    if (o_.pending || !o_.machine) return QStringLiteral("--");
    return o_.machine->fleetNo;
}

QString OpenStopRow::runningLine() const {
    return downtime_bits::downFor(o_.stop.downAsOf(o_.now)) + QStringLiteral(" · since ") +
           downtime_bits::hhmm(o_.stop.stoppedAt.toLocal());
}

void OpenStopRow::paintEvent(QPaintEvent*) {
    const auto& c = AppThemeContext::appColors(this);
    const auto& s = AppThemeContext::scheme(this);
    const bool wholeSite = o_.emphasiseWholeSite && !o_.stop.machineId;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = Paint::roundedRect(box, 14);
    p.fillPath(path, wholeSite ? Paint::withOpacity(c.warnContainer, 0.6) : Paint::withOpacity(c.warnContainer, 0.25));
    p.setPen(QPen(wholeSite ? c.warn : s.outlineVariant, 1));
    p.drawPath(path);
}

void OpenStopRow::mouseReleaseEvent(QMouseEvent* event) {
    if (o_.onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) o_.onTap();
    QFrame::mouseReleaseEvent(event);
}

namespace OpenStopList {

QWidget* skeleton(bool actions, bool inset, QWidget* parent) {
    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("open_stop.skeleton"));
    auto* v = new QVBoxLayout(list);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const auto& tt = AppThemeContext::of(list).textTheme;
    for (int i = 0; i < 3; ++i) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(inset ? 12 : 16, 12, inset ? 12 : 16, 12);
        h->setSpacing(12);
        h->addWidget(new SkeletonBox({20.0, std::nullopt, 20, 6, false}), 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(6);
        lines->addWidget(new SkeletonLine(tt.titleSmall, 0.4));
        lines->addWidget(new SkeletonLine(tt.bodyMedium, 0.7));
        h->addLayout(lines, 1);
        if (actions) {
            auto* button = new SkeletonBox({96.0, std::nullopt, qreal(OpenStopRowSkeleton::resumeHeight(list)), 10, false});
            h->addWidget(button, 0, Qt::AlignTop);
        }
        v->addWidget(new SkeletonCard(row));
    }
    return list;
}

}  // namespace OpenStopList

namespace OpenStopRowSkeleton {

int resumeHeight(const QWidget*) { return kResumeHeight; }

}  // namespace OpenStopRowSkeleton

}  // namespace qrd
