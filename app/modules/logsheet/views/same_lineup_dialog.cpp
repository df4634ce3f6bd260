/*
 * Offers the clerk the lines handed over by the caller and sends the ones left ticked to the
 * controller. The dialog's choice lives in one set of unticked pair keys: a click on a unit box or
 * a truck chip edits that set, and refresh() then derives the boxes, chips and add button from it.
 * The add button belongs to the surrounding AppDialog, so it has to exist before the content is
 * built. sameLineUpFlow() ties the two ends together, from the question to addLastShiftPairs.
 */
#include "app/modules/logsheet/views/same_lineup_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/field_parts.h"  // OverlayLayer, behind the dialogs
#include "app/components/common/plain_label.h"
#include "app/components/common/wrap_layout.h"
#include "app/core/reactive/futures.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace same_lineup {

// Two lines with the same unit and truck share one key, so they are ticked and unticked together.
QString pairKey(const LogsheetLine& line) { return line.excavatorId + QLatin1Char(':') + line.truckId; }

// The set holds exclusions, so an empty one means every line is ticked, and a key that matches no
// line has no effect.
QList<LogsheetLine> ticked(const QList<LogsheetLine>& lines, const QSet<QString>& off) {
    QList<LogsheetLine> out;
    for (const LogsheetLine& l : lines) {
        if (!off.contains(pairKey(l))) out << l;
    }
    return out;
}

// Units are counted once each through a set, trucks by line. The lines E1:T1, E1:T2 and E2:T3 give
// n = 2 and m = 3, so "Add 2 loading units, 3 trucks to ...". A truck listed under two units
// counts twice.
QString addLabel(const QList<LogsheetLine>& ticked, const QString& hourHead) {
    if (ticked.isEmpty()) return QStringLiteral("Nothing ticked");
    QSet<QString> units;
    for (const LogsheetLine& l : ticked) units.insert(l.excavatorId);
    const qsizetype n = units.size();
    const qsizetype m = ticked.size();
    return QStringLiteral("Add ") + QString::number(n) + QStringLiteral(" loading unit") +
           (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(", ") + QString::number(m) +
           QStringLiteral(" truck") + (m == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" to ") + hourHead;
}

// The word "material" stands in only when there is no name at all; an absent block and an empty
// one are both left out.
QString unitSubtitle(const std::optional<QString>& materialName, const std::optional<QString>& block) {
    QString s = materialName.value_or(QStringLiteral("material"));
    if (block && !block->isEmpty()) s += QStringLiteral(" · block ") + *block;
    return s;
}

// Lines of one unit need not be adjacent: units A, B, A give A, B, and the constructor gathers the
// scattered lines under their unit.
QStringList unitsInOrder(const QList<LogsheetLine>& lines) {
    QStringList out;
    for (const LogsheetLine& l : lines) {
        if (!out.contains(l.excavatorId)) out << l.excavatorId;
    }
    return out;
}

}  // namespace same_lineup

SameLineUpDialog::SameLineUpDialog(LogsheetController& c, QList<LogsheetLine> lines, QPushButton* add,
                                   QWidget* parent)
    : QWidget(parent), lines_(std::move(lines)), hourHead_(LogsheetController::hourHead(c.selectedHour())), add_(add) {
    // The hour's text was read once in the initialiser list, so the lead line and the button label
    // name the same hour for as long as the dialog is up.
    setObjectName(QStringLiteral("logsheet.lineup.dialog"));
    const AppThemeData& t = AppThemeContext::of(parent ? parent : this);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(plainLabel(QStringLiteral("Tick what is working now. They are added to ") + hourHead_ +
                                QStringLiteral("; earlier hours stay as they are."),
                            t.textTheme.bodyMedium, muted, true));
    v->addSpacing(8);
    for (const QString& unitId : same_lineup::unitsInOrder(lines_)) {
        QList<LogsheetLine> mine;
        for (const LogsheetLine& l : lines_) {
            if (l.excavatorId == unitId) mine << l;
        }
        // There is at least one line here because unitId was taken from lines_. The subtitle shows
        // this first line's material and block, even when later lines of the unit differ.
        const LogsheetLine& first = mine.first();
        const auto unit = c.machine(unitId);
        const auto material = c.material(first.materialId);
        auto* head = new QWidget;
        auto* hh = new QHBoxLayout(head);
        hh->setContentsMargins(0, 4, 0, 4);
        hh->setSpacing(12);
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("logsheet.lineup.unit.") + unitId);
        const QString fleet = unit ? unit->fleetNo : QStringLiteral("--");
        box->setAccessibleName(fleet);
        hh->addWidget(box, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(0);
        auto* title = plainLabel(fleet, t.textTheme.bodyLarge, t.scheme.onSurface, false);
        title->setObjectName(QStringLiteral("logsheet.lineup.unit.title.") + unitId);
        words->addWidget(title);
        auto* sub = plainLabel(same_lineup::unitSubtitle(material ? std::optional<QString>(material->name) : std::nullopt,
                                                         first.block),
                               t.textTheme.bodySmall, muted, false);
        sub->setObjectName(QStringLiteral("logsheet.lineup.unit.subtitle.") + unitId);
        words->addWidget(sub);
        hh->addLayout(words, 1);
        v->addWidget(head);
        // This listens to clicked, not toggled: refresh() calls setChecked, which emits toggled
        // but not clicked, so redrawing the ticks does not call back into setUnit.
        connect(box, &QCheckBox::clicked, this, [this, unitId](bool on) { setUnit(unitId, on); });
        unitBoxes_.append({unitId, box});

        auto* chipRow = new QWidget;
        auto* wrap = new WrapLayout(8, chipRow);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (const LogsheetLine& l : mine) {
            const auto truck = c.machine(l.truckId);
            auto* chip = new QPushButton(truck ? truck->fleetNo : QStringLiteral("--"));
            chip->setObjectName(QStringLiteral("logsheet.lineup.truck.") + unitId + QLatin1Char('.') + l.truckId);
            // Being checkable makes clicked carry the chip's new state, which setPair takes as its
            // on value.
            chip->setCheckable(true);
            AppTheme::setRole(chip, "logsheetChip");
            chip->setFocusPolicy(Qt::StrongFocus);
            const QString key = same_lineup::pairKey(l);
            connect(chip, &QPushButton::clicked, this, [this, key](bool on) { setPair(key, on); });
            wrap->addWidget(chip);
            chips_.append({key, chip});
        }
        // Under the unit, inset 40 on the left and 8 below.
        auto* inset = new QHBoxLayout;
        inset->setContentsMargins(40, 0, 0, 8);
        inset->addWidget(chipRow, 1);
        v->addLayout(inset);
    }
    // Boxes and chips were created unticked. With off_ still empty, this call ticks them all and
    // gives the add button its first label.
    refresh();
}

// Overwrites the single choices of the unit's trucks: after unticking one truck, then the unit,
// ticking the unit again brings back all its trucks.
void SameLineUpDialog::setUnit(const QString& unitId, bool on) {
    for (const LogsheetLine& l : lines_) {
        if (l.excavatorId != unitId) continue;
        if (on) off_.remove(same_lineup::pairKey(l));
        else off_.insert(same_lineup::pairKey(l));
    }
    refresh();
}

void SameLineUpDialog::setPair(const QString& key, bool on) {
    if (on) off_.remove(key);
    else off_.insert(key);
    refresh();
}

void SameLineUpDialog::refresh() {
    const QList<LogsheetLine> picked = tickedLines();
    QSet<QString> units;
    for (const LogsheetLine& l : picked) units.insert(l.excavatorId);
    // A unit's box is ticked while at least one of its trucks is. With trucks T1 and T2, unticking
    // T1 leaves it ticked; unticking T2 as well clears it.
    for (auto& [unitId, box] : unitBoxes_) box->setChecked(units.contains(unitId));
    for (auto& [key, chip] : chips_) chip->setChecked(!off_.contains(key));
    if (add_) {
        add_->setText(same_lineup::addLabel(picked, hourHead_));
        add_->setEnabled(!picked.isEmpty());
    }
}

namespace logsheet_widgets {

QFuture<std::optional<QList<LogsheetLine>>> askSameLineUp(QWidget* context, LogsheetController& c,
                                                          const QList<LogsheetLine>& lines) {
    auto* dialog = new AppDialog(QStringLiteral("Machines from last shift"), context);
    ModalAnswer<QList<LogsheetLine>> answer(dialog);
    dialog->addAction(QStringLiteral("Cancel"), [dialog] { dialog->dismiss(); }, DialogActionStyle::text,
                      QStringLiteral("logsheet.lineup.cancel"));
    // Created without a label or callback: the content's constructor fills in the label through
    // refresh(), and the click is connected below, once the content exists.
    QPushButton* add = dialog->addAction(QString(), {}, DialogActionStyle::filled, QStringLiteral("logsheet.lineup.add"));
    dialog->setDefaultAction(add);
    auto* body = new SameLineUpDialog(c, lines, add, dialog);
    // The window's width less 48, held between 300 and 420: a window of 400 gives 352, one of 320
    // gives 300, one of 1000 gives 420.
    dialog->setContent(body, std::min(420, std::max(300, context->window()->width() - 48)));
    QPointer<SameLineUpDialog> content = body;
    QObject::connect(add, &QPushButton::clicked, dialog, [content, answer] {
        if (!content) return;
        const QList<LogsheetLine> picked = content->tickedLines();
        // With nothing ticked no answer is given, so an answer from the add button holds at least
        // one line.
        if (picked.isEmpty()) return;
        answer.give(picked);
    });
    QWidget* focus = add;
    // Focus starts on a unit box; the add button is the fallback when the content has no checkbox.
    if (auto* firstBox = body->findChild<QCheckBox*>()) focus = firstBox;
    dialog->open(focus);
    return answer.future();
}

QFuture<void> sameLineUpFlow(QWidget* context, LogsheetController& c, const QList<LogsheetLine>& pairs) {
    if (!context || pairs.isEmpty()) return readyFuture();
    // The answer arrives long after this call returns, so the controller is checked again before
    // use.
    QPointer<LogsheetController> controller = &c;
    return askSameLineUp(context, c, pairs)
        .then(&c,
              [controller](std::optional<QList<LogsheetLine>> picked) -> QFuture<void> {
                  if (!picked || picked->isEmpty() || !controller) return readyFuture();
                  // The bool result is dropped so that both branches return QFuture<void>;
                  // unwrap() then flattens the nested future.
                  return controller->addLastShiftPairs(*picked).then([](bool) {});
              })
        .unwrap();
}

}  // namespace logsheet_widgets
}  // namespace qrd
