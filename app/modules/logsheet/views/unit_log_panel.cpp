/*
 * Builds the log rows for loading units and turns taps on them into controller calls. The build
 * method takes a snapshot from logOf, writes one head per unit and one row per entry, and the rows
 * call back into the controller to move the sheet, change a material or change a block. Entries
 * point into the snapshot's lists, so the snapshot has to live until the last row is made, and the
 * callbacks take copies of what they need. The words of an entry can be tapped when the sheet and
 * the entry's own hour both take captures, and are plain labels otherwise.
 */
#include "app/modules/logsheet/views/unit_log_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/common/status_pill.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_views::plainLabel;
namespace lp = logsheet_panel;

namespace {

// A word that takes a tap, Enter or Space: underlined, in the text colour.
class LinkWord : public EnterButton {
public:
    // The font is fixed here and kept for painting, because paintEvent draws the word itself and
    // does not ask the button's style for it.
    LinkWord(const QString& text, QWidget* parent = nullptr) : EnterButton(text, parent) {
        setFlat(true);
        QFont f = AppThemeContext::of(this).textTheme.bodySmall.font();
        f.setUnderline(true);
        font_ = f;
        AppTheme::setRole(this, "logsheetLink");
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The 6 px added to the width are the 3 px left free on either side in paintEvent. A word
        // 40 px wide gets a 46 px button, and the text still has its full 40 px.
        setFixedSize(QFontMetrics(f).horizontalAdvance(text) + 6, QFontMetrics(f).height() + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& s = AppThemeContext::scheme(this);
        // The style's own focus mark is lost with the custom painting, so the ring is drawn here
        // for those who move by keyboard.
        if (hasFocus()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(s.primary, 1.5));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
        p.setPen(s.onSurface);
        p.setFont(font_);
        p.drawText(rect().adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QFont font_;
};

// An unknown material gets the faint outline colour, as does a kind outside the switch. The widget
// is asked for since the colours come from the theme in force at that place.
QColor kindColour(const std::optional<Material>& m, const QWidget* place) {
    const auto& s = AppThemeContext::scheme(place);
    const auto& a = AppThemeContext::appColors(place);
    if (!m) return s.outlineVariant;
    switch (m->kind) {
    case MaterialKind::coal: return s.onSurface;
    case MaterialKind::waste: return a.warn;
    case MaterialKind::rehandle: return s.outline;
    }
    return s.outlineVariant;
}

// A 3 px bar of one colour.
class ColourBar : public QWidget {
public:
    ColourBar(QColor colour, QWidget* parent = nullptr) : QWidget(parent), colour_(std::move(colour)) {
        setFixedWidth(3);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), colour_);
    }

private:
    QColor colour_;
};

}  // namespace

UnitLogPanel::UnitLogPanel(LogsheetController& controller, std::shared_ptr<PanelFlows> flows, QWidget* parent)
    : PanelView(controller, parent), flows_(std::move(flows)) {
    watchSheet();
}

// The entries in the units point into the lines and rows held beside them, so both lists are
// filled before unitLog runs. Changing either list afterwards could move its elements and leave
// the entries pointing at nothing. Returning the struct keeps the lists' storage, and with it the
// pointers.
UnitLogPanel::ShownLog UnitLogPanel::logOf(LogsheetController& c) {
    ShownLog shown;
    for (const Instant& h : c.hours()) shown.lines << c.persistedLinesFor(h);
    shown.rows = c.tx();  // shared, not copied: a later change of the sheet detaches the controller's
    QHash<QString, QString> fleet;
    for (const Machine& m : c.machines()) fleet.insert(m.id, m.fleetNo);
    shown.units = lp::unitLog(shown.lines, shown.rows, c.selectedUnit(), fleet);
    return shown;
}

QWidget* UnitLogPanel::build() {
    auto& c = c_;
    const auto& t = AppThemeContext::of(this);
    auto* scroll = new PanelScroll(QStringLiteral("logsheet.unitlog"));
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);

    v->addWidget(lp::bodyHeader(QStringLiteral("Log"), QStringLiteral("logsheet.unitlog.title"), c.readOnly(),
                                QStringLiteral("logsheet.unitlog.close"), [&c] { c.selectUnit(std::nullopt); }));
    v->addWidget(plainLabel(QStringLiteral("By loading unit, newest first. Tap a material or a block to change it."),
                            t.textTheme.bodySmall, t.scheme.onSurfaceVariant));

    const Instant selected = c.selectedHour();
    // Two tests decide whether words can be tapped: this one for the selected hour and the lock,
    // and a second one in the loop for the hour of the entry itself. An entry in a closed hour
    // stays plain even while the selected hour is open.
    const bool sheetEditable = !c.isLocked() && c.canCaptureInto(selected);
    const ShownLog log = logOf(c);
    for (const lp::UnitLog& unit : log.units) {
        const bool isSelected = c.selectedUnit() && *c.selectedUnit() == unit.unitId;
        // The id is copied because the tap callback outlives the log it comes from.
        const QString id = unit.unitId;
        auto* head = new TapRow([&c, id, isSelected] {
            if (!isSelected) c.selectUnit(id);
        });
        // A tap on the selected unit's head does nothing, so the head is also kept out of the tab
        // order.
        if (isSelected) head->setFocusPolicy(Qt::NoFocus);
        head->setObjectName(QStringLiteral("logsheet.unitlog.unit.") + id);
        auto* uh = new QHBoxLayout(head);
        uh->setContentsMargins(4, 10, 4, 4);
        uh->addWidget(plainLabel(c.fleetNo(id), t.textTheme.titleSmall,
                                 isSelected ? t.scheme.onSurface : t.scheme.onSurfaceVariant, false),
                      1);
        uh->addWidget(plainLabel(Fmt::loads(double(unit.netLoads)) + u' ' +
                                     (unit.netLoads == 1 ? QStringLiteral("load") : QStringLiteral("loads")) +
                                     QStringLiteral(" this shift"),
                                 t.textTheme.bodySmall, t.scheme.onSurfaceVariant, false));
        v->addWidget(head);
        for (const lp::LogEntry& e : unit.entries) {
            const bool editable = sheetEditable && c.canCaptureInto(e.line->hourSlot.toLocal());
            v->addWidget(entryRow(e, editable));
        }
    }
    v->addStretch(1);
    scroll->setBody(content);
    return scroll;
}

// Everything the callbacks use later is copied out of the entry here, since the entry's pointers
// end with the snapshot in build.
QWidget* UnitLogPanel::entryRow(const lp::LogEntry& e, bool editable) {
    auto& c = c_;
    const auto& t = AppThemeContext::of(this);
    const QString id = e.tx->id;
    const Instant hour = e.line->hourSlot.toLocal();
    auto* row = new TapRow([&c, hour] { c.goToHour(hour); });
    row->setObjectName(QStringLiteral("logsheet.unitlog.entry.") + id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 6, 4, 6);
    h->setSpacing(8);
    auto* head = plainLabel(LogsheetController::hourHead(hour), t.text.bodyStrong, t.scheme.onSurface, false);
    head->setFixedWidth(52);
    head->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    h->addWidget(head);
    const std::optional<Material> own = c.material(e.tx->materialId);
    // For a moved load the bar and the word show the material it went to, while the note below
    // gets both names to tell the move.
    const std::optional<Material> shown = e.movedTo ? c.material(e.movedTo->materialId) : own;
    auto* bar = new ColourBar(kindColour(shown, this));
    bar->setObjectName(QStringLiteral("logsheet.unitlog.entry.kind.") + id);
    h->addWidget(bar);
    auto* col = new QWidget;
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* words = new QWidget;
    auto* wh = new QHBoxLayout(words);
    wh->setContentsMargins(0, 0, 0, 0);
    wh->setSpacing(0);
    const QString materialText = shown ? shown->name : QStringLiteral("Material");
    // A block made of spaces counts as none and reads "no block".
    const QString block = e.line->block.value_or(QString()).trimmed();
    const QString blockText = block.isEmpty() ? QStringLiteral("no block") : QStringLiteral("block ") + block;
    QWidget* materialWord;
    QWidget* blockWord;
    if (editable) {
        auto* m = new LinkWord(materialText);
        auto* b = new LinkWord(blockText);
        // The picker answers later, when this panel may be gone, so the answer checks the guarded
        // pointer before it acts.
        QPointer<QWidget> self = this;
        const auto flows = flows_;
        // The two words change different lines: a new material applies to the line the load now
        // stands on, a new block to the line of the entry. For a load moved from line A to line B,
        // the material word changes B and the block word A.
        const LogsheetLine target = e.movedTo ? *e.movedTo : *e.line;
        const LogsheetLine ownLine = *e.line;
        const bool isLoad = e.tx->kind == TransactionKind::load;
        const std::optional<qint64> number = e.tx->loadNumber;
        QObject::connect(m, &QPushButton::clicked, m, [self, flows, &c, shown, target, isLoad, number] {
            if (!flows->pickMaterial) return;
            flows->pickMaterial(self, c, shown, [self, &c, target, isLoad, number](std::optional<Material> picked) {
                // Three answers end here without a write: no choice, a panel that has gone, and
                // the material the line already has.
                if (!picked || !self || picked->id == target.materialId) return;
                lp::fire(QStringLiteral("logsheet.unitlog"), [&c, target, picked, isLoad, number]() -> QFuture<void> {
                    QFuture<bool> moved = isLoad ? c.moveLineToMaterial(target, *picked, number, qint64(1))
                                                 : c.moveLineToMaterial(target, *picked);
                    // The yes or no of the move is dropped, as the callback given to fire returns
                    // a future without a value.
                    return QFuture<void>(moved);
                });
            });
        });
        const QString truckFleet = c.fleetNo(e.tx->truckId);
        QObject::connect(b, &QPushButton::clicked, b, [self, flows, &c, ownLine, truckFleet] {
            if (!flows->askBlock) return;
            flows->askBlock(self, ownLine.block, truckFleet, [self, &c, ownLine](std::optional<QString> value) {
                // No value means no answer was given. An empty string is an answer and goes on to
                // setLineBlock.
                if (!value || !self) return;
                lp::fire(QStringLiteral("logsheet.unitlog"), [&c, ownLine, value] { return c.setLineBlock(ownLine, *value); });
            });
        });
        materialWord = m;
        blockWord = b;
    } else {
        materialWord = plainLabel(materialText, t.textTheme.bodySmall, t.scheme.onSurfaceVariant, false);
        blockWord = plainLabel(blockText, t.textTheme.bodySmall, t.scheme.onSurfaceVariant, false);
    }
    materialWord->setObjectName(QStringLiteral("logsheet.unitlog.entry.material.") + id);
    blockWord->setObjectName(QStringLiteral("logsheet.unitlog.entry.block.") + id);
    wh->addWidget(materialWord, 0, Qt::AlignVCenter);
    wh->addWidget(plainLabel(QStringLiteral(" · "), t.textTheme.bodySmall, t.scheme.onSurfaceVariant, false), 0,
                  Qt::AlignVCenter);
    wh->addWidget(blockWord, 0, Qt::AlignVCenter);
    wh->addStretch(1);
    v->addWidget(words);
    auto* title = new ElidedLabel(c.fleetNo(e.tx->truckId) + lp::entryTitle(*e.tx));
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("logsheet.unitlog.entry.title.") + id);
    TextStyle strong = t.textTheme.bodyMedium;
    strong.weight = 600;
    AppTheme::styleText(title, strong, t.scheme.onSurface);
    v->addWidget(title);
    auto* logged = new ElidedLabel(QStringLiteral("logged ") + lp::ago(e.tx->capturedAt.toLocal(), c.now().toLocal()));
    logged->setTextFormat(Qt::PlainText);
    logged->setObjectName(QStringLiteral("logsheet.unitlog.entry.logged.") + id);
    AppTheme::styleText(logged, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    v->addWidget(logged);
    const QStringList note = lp::entryNote(e, own ? std::optional(own->name) : std::nullopt,
                                           shown ? std::optional(shown->name) : std::nullopt);
    if (!note.isEmpty()) {
        auto* n = plainLabel(note.join(u'\n'), t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
        QFont f = n->font();
        f.setItalic(true);
        n->setFont(f);
        n->setObjectName(QStringLiteral("logsheet.unitlog.entry.note.") + id);
        // A long note is cut at four lines: with a line spacing of 16 px the limit is 16 * 4 + 2 =
        // 66 px.
        n->setMaximumHeight(n->fontMetrics().lineSpacing() * 4 + 2);
        v->addWidget(n);
    }
    h->addWidget(col, 1);
    return row;
}

}  // namespace qrd
