/*
 * Builds and paints a dashed row that offers to put a loading unit to work, and words its labels.
 * The contents are laid out a single time: in the constructor when the form is given, otherwise at
 * the first show. That build reads the controller and the idle list as they stand then, so a later
 * change needs a new row. A click passes the pressed button, the controller and the machine or
 * pairs on to a flow from the params. The controller must be set and outlive the row, because the
 * build and both clicks dereference it.
 */
#include "app/modules/logsheet/views/new_pair_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include "app/components/common/form_factor.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/status_pill.h"
#include "app/components/icons/machine_glyph.h"
#include "app/components/shell/shell_icons.h"
#include "app/modules/logsheet/views/logsheet_widgets.h"
#include "app/theme/app_theme.h"
#include "app/theme/button_colours.h"

namespace qrd {

namespace {

// A button whose text wraps onto a second line when the row is narrow.
class WrappingButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // The plain hint would ask for the whole text on one line; a fixed 120 px lets the layout
    // squeeze the button until the words wrap.
    QSize minimumSizeHint() const override { return {120, QPushButton::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton o;
        initStyleOption(&o);
        const QString words = o.text;
        // Text and icon are taken out of the option so that the style draws just the button's
        // background and frame; both are painted by hand below, and leaving them in would draw
        // them twice.
        o.text.clear();
        const QIcon icon = o.icon;
        o.icon = QIcon();
        p.drawControl(QStyle::CE_PushButton, o);
        const QRect inner = rect().adjusted(16, 4, -16, -4);
        const QSize is = iconSize();
        QFontMetrics fm(font());
        const int textWidth = inner.width() - is.width() - 8;
        const QRect bound = fm.boundingRect(QRect(0, 0, textWidth, inner.height()), Qt::TextWordWrap, words);
        const int whole = is.width() + 8 + bound.width();
        // Icon, 8 px gap and wrapped words are centred as one block. With a 360 px button, an 18
        // px icon and words 200 px wide, inner is 328 and whole 226, so left is 16 + 51 = 67. The
        // max keeps a block wider than inner at the left padding.
        const int left = inner.left() + std::max(0, (inner.width() - whole) / 2);
        icon.paint(&p, QRect(left, inner.center().y() - is.height() / 2, is.width(), is.height()));
        p.setPen(palette().color(QPalette::ButtonText));
        // The words are drawn at the same textWidth they were measured with, so they break at the
        // same places as in bound.
        p.drawText(QRect(left + is.width() + 8, inner.top(), textWidth, inner.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, words);
    }
};

}  // namespace

namespace new_pair_row {

QString sameLabel(const QList<LogsheetLine>& pairs) {
    // Sets, because a unit or truck can stand in several pairs: E1-T1, E1-T2 and E2-T2 give 2
    // loading units and 2 trucks.
    QSet<QString> units, trucks;
    for (const LogsheetLine& l : pairs) {
        units.insert(l.excavatorId);
        trucks.insert(l.truckId);
    }
    const qsizetype n = units.size(), m = trucks.size();
    return QStringLiteral("Same machines as last shift (") + QString::number(n) + QStringLiteral(" loading unit") +
           (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(", ") + QString::number(m) +
           QStringLiteral(" truck") + (m == 1 ? QString() : QStringLiteral("s")) + QLatin1Char(')');
}

QString lastCaptured(const std::optional<Instant>& lastHour) {
    if (!lastHour) return QStringLiteral("nothing captured this shift");
    return QStringLiteral("last captured ") + LogsheetController::hourLabel(*lastHour);
}

QString idleLine(int idle, const QString& siteCode) {
    return QString::number(idle) + QStringLiteral(" idle at ") + siteCode;
}

}  // namespace new_pair_row

NewPairRow::NewPairRow(Params params, QWidget* parent) : QFrame(parent), params_(std::move(params)) {
    setObjectName(QStringLiteral("logsheet.pair.new"));
    if (params_.form) build(*params_.form);
}

void NewPairRow::showEvent(QShowEvent* event) {
    // Without a given form the row waits until it is shown, so the form is that of the window it
    // ended up in. The flag keeps later shows from adding a second set of widgets.
    if (!built_) build(Breakpoints::of(this));
    QFrame::showEvent(event);
}

void NewPairRow::build(FormFactor form) {
    built_ = true;
    LogsheetController& c = *params_.controller;
    const AppThemeData& t = AppThemeContext::of(parentWidget() ? parentWidget() : this);
    const QColor muted = t.scheme.onSurfaceVariant;
    compact_ = !isDesktop(form);
    // Exactly one idle unit is named outright, with its own glyph, last hour and "Add" label. With
    // none or several, the row stays general and gives the count.
    const bool one = params_.idle.size() == 1;
    const std::optional<Machine> only = one ? std::optional<Machine>(params_.idle.first()) : std::nullopt;

    // The widgets are created without a parent; adding them to the layouts under root makes this
    // row their owner.
    auto* glyph = new MachineGlyph(only ? only->machineClass : MachineClass::excavator, 22, muted);
    auto* name = plainLabel(only ? only->fleetNo : QStringLiteral("New loading unit"), t.text.bodyStrong,
                            t.scheme.onSurface, false);
    name->setObjectName(QStringLiteral("logsheet.pair.new.name"));
    TagChipOptions o;
    o.upperCase = false;
    auto* tag = new TagChip(QStringLiteral("Not working this hour"), o);
    auto* line = plainLabel(only ? new_pair_row::lastCaptured(c.lastHourOf(only->id))
                                 : new_pair_row::idleLine(int(params_.idle.size()), c.siteCode()),
                            t.textTheme.bodySmall, muted, true);
    line->setObjectName(QStringLiteral("logsheet.pair.new.line"));

    // Each icon in its button's label colour.
    add_ = new QPushButton(only ? QStringLiteral("Add ") + only->fleetNo : QStringLiteral("Add loading unit"));
    add_->setObjectName(QStringLiteral("logsheet.excavator.start"));
    add_->setProperty("variant", QStringLiteral("outlined"));
    logsheet_widgets::labelIcon(add_, QStringLiteral("add"), 18);
    QPointer<NewPairRow> self = this;
    // The machine is captured by value because the local ends with build. An empty one tells the
    // flow that no unit was preselected, and a flow that was not supplied makes the click do
    // nothing.
    connect(add_, &QPushButton::clicked, this, [self, only] {
        if (!self || !self->params_.flows.startExcavator) return;
        self->params_.flows.startExcavator(self->add_, *self->params_.controller, only);
    });

    // The missing pairs are looked up just when the sheet is unlocked and the selected hour takes
    // captures; otherwise the list is empty and same_ stays null. The label counts this same list
    // and the click hands it on, so the two agree.
    const QList<LogsheetLine> missing =
        !c.isLocked() && c.canCaptureInto(c.selectedHour()) ? c.lastShiftPairsMissing() : QList<LogsheetLine>{};
    if (!missing.isEmpty()) {
        // The compact row gives the button the full width on its own line, where the long label
        // may need to wrap; the desktop row leaves it at its natural width.
        same_ = compact_ ? new WrappingButton(new_pair_row::sameLabel(missing))
                         : new QPushButton(new_pair_row::sameLabel(missing));
        same_->setObjectName(QStringLiteral("logsheet.lineup.same"));
        same_->setProperty("variant", QStringLiteral("text"));
        logsheet_widgets::labelIcon(same_, QStringLiteral("history"), 18);
        connect(same_, &QPushButton::clicked, this, [self, missing] {
            if (!self || !self->params_.flows.sameLineUp) return;
            self->params_.flows.sameLineUp(self->same_, *self->params_.controller, missing);
        });
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    root->setSpacing(compact_ ? 10 : 6);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(name);
    top->addWidget(tag);
    top->addStretch(1);
    words->addLayout(top);
    words->addWidget(line);
    if (compact_) {
        auto* head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(glyph, 0, Qt::AlignTop);
        head->addLayout(words, 1);
        root->addLayout(head);
        // 56 px over the theme's button heights (the outlined one has a 1 px border).
        AppTheme::setRole(add_, "logsheetPhoneAdd");
        if (same_) AppTheme::setRole(same_, "logsheetPhoneSame");
        // same_ is null when there was nothing to offer, hence the check.
        for (QPushButton* b : {add_, same_}) {
            if (!b) continue;
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            root->addWidget(b);
        }
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(glyph, 0, Qt::AlignVCenter);
        row->addLayout(words, 1);
        row->addWidget(add_, 0, Qt::AlignVCenter);
        root->addLayout(row);
        // On the desktop the second button gets a line of its own, and the stretch after it keeps
        // it at the left instead of spreading it.
        if (same_) {
            auto* under = new QHBoxLayout;
            under->setContentsMargins(0, 0, 0, 0);
            under->addWidget(same_);
            under->addStretch(1);
            root->addLayout(under);
        }
    }
}

void NewPairRow::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const AppThemeData& t = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(t.scheme.outline, 1.2, Qt::CustomDashLine);
    // Dash lengths count in pen widths: at 1.2 px the dashes are 6 px and the gaps 4.8 px.
    pen.setDashPattern({5, 4});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The inset of 0.6 is half the pen's width, so the stroke lies wholly inside the widget and is
    // not clipped at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 12, 12);
}

}  // namespace qrd
