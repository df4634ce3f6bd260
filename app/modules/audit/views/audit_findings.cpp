/*
 * Shows the findings of one audit check as a card of rows and lets someone explain a finding or
 * restore refused captures. A _CheckCard keeps one _FindingRow for each finding it shows and hands
 * rows over to other findings rather than making them anew. A row's buttons open the explanation
 * or the restore dialog, which call the AuditController; previews are asked of the controller too
 * and drawn when their read ends. Widgets may be gone or show another finding by the time an
 * answer comes, so late answers are tied to an owner or checked through guarded pointers first.
 */
#include "app/modules/audit/views/audit_findings.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/components/common/plain_label.h"
#include "app/components/common/progress_ring.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/offline_writes.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "app/modules/audit/refusal_preview.h"
#include "app/modules/audit/views/refusal_preview_view.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace audit_view {

namespace {
QString count(qsizetype n) { return QString::number(n); }
}  // namespace

// Counts all the findings handed in, not just the rows on show: 12 findings with 3 serious end in
// "12 found, 3 serious". With no serious one, that part is left out.
QString checkCaption(const AuditCheck& check, const QList<AuditFinding>& findings) {
    const auto serious = std::count_if(findings.begin(), findings.end(), [](const AuditFinding& f) { return f.serious(); });
    QString out = check.description + QStringLiteral(" \u00B7 ") + count(findings.size()) + QStringLiteral(" found");
    if (serious >= 1) out += QStringLiteral(", ") + count(serious) + QStringLiteral(" serious");
    return out;
}

// The first number is what one press adds, capped by what is left, so with 7 left and a larger
// step it reads "Show 7 more of 7".
QString showMoreLabel(qsizetype left) {
    return QStringLiteral("Show ") + count(std::min<qsizetype>(kMoreRows, left)) + QStringLiteral(" more of ") + count(left);
}

// Data without an "ids" list counts as 0 rows rather than as an error; the restore dialog builds
// its words and its button from this number.
int idsCount(const AuditFinding& finding) {
    const QJsonValue ids = finding.data.value(QLatin1String("ids"));
    return ids.isArray() ? int(ids.toArray().size()) : 0;
}

QString rowsWord(int n) { return n == 1 ? QStringLiteral("1 row") : count(n) + QStringLiteral(" rows"); }

QString restoreExplanation(int n) {
    return QStringLiteral("Puts ") + rowsWord(n) +
           QStringLiteral(" back exactly as the device sent them, under the name of whoever captured them. A row whose "
                          "shift has been signed, or that is wrong in itself, is refused again and says why.");
}

// Only the first of the errors is quoted: 3 restored and 2 failed with the error "Shift signed"
// reads "Restored 3 rows; 2 refused again: Shift signed".
QString restoreMessage(const AuditRestore& answer) {
    const QString restored = QStringLiteral("Restored ") + rowsWord(answer.restored);
    if (answer.failed == 0) return restored + QStringLiteral(" to the shift.");
    QString out = restored + QStringLiteral("; ") + count(answer.failed) + QStringLiteral(" refused again");
    if (!answer.errors.isEmpty()) out += QStringLiteral(": ") + answer.errors.first();
    return out;
}

// Throws the kept exception again so that the catch clauses can sort it by type. A refusal is
// quoted in its own words; a failure of an unknown type gets the text for an unreachable server.
QString restoreFailure(const std::exception_ptr& failure) {
    // Trims the sentence and gives it one closing full stop: "shift signed" becomes "Not restored:
    // shift signed." A blank sentence has nothing to quote and falls back to the unreachable text.
    const auto refused = [](QString sentence) {
        sentence = sentence.trimmed();
        if (sentence.isEmpty()) return kNotRestoredUnreachable;
        if (!sentence.endsWith(QLatin1Char('.'))) sentence += QLatin1Char('.');
        return QStringLiteral("Not restored: ") + sentence;
    };
    try {
        // The pointer must hold an exception, as rethrowing a null one is undefined; _restore
        // calls this from inside its catch, where there is one.
        std::rethrow_exception(failure);
    } catch (const BackendError& e) {
        // The queue's own "kept for later" is no answer of the server's.
        if (e.code() == QLatin1String("501") && e.message() == QLatin1String(kQueuedAnswer)) return kNotRestoredUnreachable;
        return refused(e.message());
    } catch (const UserFacingError& e) {
        // Recognised by the exact words of the title, so this text has to change together with the
        // title wherever it is set.
        if (e.title() == QLatin1String("Server not reached")) return kNotRestoredUnreachable;
        return refused(e.sentence());
    } catch (...) {
        return kNotRestoredUnreachable;
    }
}

// Either part may be missing: with neither name nor time the line is the single word "Explained".
QString explainedLine(const AuditFinding& finding) {
    QString out = QStringLiteral("Explained");
    if (finding.notedBy) out += QStringLiteral(" by ") + *finding.notedBy;
    if (finding.notedAt) out += QStringLiteral(" \u00B7 ") + audit_figures::auditStamp(*finding.notedAt);
    return out;
}

QString explainLabel(const AuditFinding& finding) {
    return finding.open() ? QStringLiteral("Explain") : QStringLiteral("Edit note");
}

// Explained is asked first, so a serious finding that has its note is shown in the explained tone.
PillTone pillTone(bool serious, bool explained) {
    if (explained) return PillTone::explained;
    return serious ? PillTone::serious : PillTone::minor;
}

}  // namespace audit_view

using namespace audit_view;

namespace {

// A button that Enter presses as Space does.
QPushButton* actionButton(const QString& label, const QString& key, DialogActionStyle style) {
    // Made without a parent; the layout it is added to gives it one.
    auto* b = new QPushButton(label);
    b->setObjectName(key);
    b->setAutoDefault(true);
    b->setCursor(Qt::PointingHandCursor);
    styleActionButton(b, style);
    return b;
}

QFont pillFont(const QWidget* w) {
    TextStyle s = AppThemeContext::of(w).textTheme.labelSmall;
    s.weight = 600;
    return s.font();
}

// A tinted icon, drawn once for each name, size and colour.
QIcon cachedIcon(const QString& name, int size, const QColor& color) {
    // Kept for the rest of the run and never trimmed. The colour is part of the key, so a change
    // of theme makes new icons instead of showing old ones: "expand" at 18 in opaque black is kept
    // under "expand|18|4278190080".
    static QHash<QString, QIcon> made;
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + QString::number(color.rgba());
    auto it = made.find(key);
    if (it == made.end()) it = made.insert(key, shellIcon(name, size, color));
    return *it;
}

// The dialog the widget sits in, if any.
AppDialog* dialogOf(QWidget* w) {
    // The search starts at the parent, so a widget that is itself a dialog does not find itself. A
    // null widget gives null.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* d = qobject_cast<AppDialog*>(p)) return d;
    }
    return nullptr;
}

}  // namespace

// The holders of a card's rows, one under the next, each as tall as its
// rows are for the stack's width. It has no layout of its own: a holder
// shown or grown is placed alone (a layout would lay every holder out again,
// first squeezed into the stack's old height, then at the new one), and the
// holders above it keep their places.
class _RowsStack final : public QWidget {
public:
    _RowsStack() {
        setObjectName(QStringLiteral("audit.card.rows"));
        // Without this flag a surrounding layout would go by the size hint alone and never ask for
        // the height at its own width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    qsizetype count() const { return holders_.size(); }
    QWidget* holder(qsizetype i) const { return holders_[i]; }
    // Placed, then shown: its rows are laid out once, at their width.
    void add(QWidget* holder) {
        holder->setParent(this);
        holders_.append(holder);
        place();
        holder->show();
        updateGeometry();
    }
    void dropLast() {
        // Deletes the holder together with any row still inside it, so _CheckCard::lay first moves
        // the rows it keeps to their new holders.
        delete holders_.takeLast();
        place();
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        int h = 0;
        for (QWidget* w : holders_) h += heightOf(w, width);
        return h;
    }
    QSize sizeHint() const override {
        // Where there is no width yet, 400 is used, because wrapped rows cannot be measured at 0.
        const int w = width() > 0 ? width() : 400;
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool event(QEvent* e) override {
        // A holder's rows changed their height.
        if (e->type() == QEvent::LayoutRequest) {
            // With no layout on this widget, nothing else would answer the request: the holders
            // are placed anew here, and updateGeometry passes the changed height on to the card.
            place();
            updateGeometry();
            return true;
        }
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        place();
    }

private:
    static int heightOf(QWidget* w, int width) {
        // Asks isHidden and not isVisible, since a holder in a card that is itself not on screen
        // yet is not visible but must still be given its height.
        if (w->isHidden()) return 0;
        return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    }
    void place() {
        if (width() <= 0) return;
        // The holders are stacked from the top: heights 120 and 80 put them at 0 and 120.
        int y = 0;
        for (QWidget* w : std::as_const(holders_)) {
            const int h = heightOf(w, width());
            const QRect at(0, y, width(), h);
            // A holder that is already in its place is left alone, so growing the last one does
            // not disturb those above it.
            if (w->geometry() != at) w->setGeometry(at);
            y += h;
        }
    }
    QList<QWidget*> holders_;
};

namespace {

// The rows and the show-more button of a check card, made before the card.
QList<QWidget*> cardParts() {
    // The object names matter: the list goes to the base class's constructor before the card's own
    // fields exist, and _CheckCard finds both widgets again by these names. The button is renamed
    // after that.
    auto* rows = new _RowsStack;
    auto* more = new QPushButton;
    more->setObjectName(QStringLiteral("audit.card.more"));
    return {rows, more};
}

// The restore dialogs by finding key, one store for the whole program. A guarded pointer turns
// null when its dialog is deleted, so an entry may outlast its dialog and readers check the
// pointer before they use it.
QHash<QString, QPointer<AppDialog>>& openConfirmations() {
    static QHash<QString, QPointer<AppDialog>> open;
    return open;
}

}  // namespace

// ---- severity pill ----

_SeverityPill::_SeverityPill(bool serious, const QString& text, bool explained, QWidget* parent)
    : QWidget(parent), serious_(serious), text_(text), explained_(explained) {
    setObjectName(QStringLiteral("audit.pill"));
    // A fixed policy holds the pill at its size hint, so the grid cell around it cannot stretch
    // the coloured shape.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(pillFont(this));
}

void _SeverityPill::setState(bool serious, const QString& text, bool explained) {
    if (serious == serious_ && text == text_ && explained == explained_) return;
    // Compared before the text is replaced. The size depends on the text alone, so a change of
    // tone only repaints and leaves the row's layout in peace.
    const bool resized = text != text_;
    serious_ = serious;
    text_ = text;
    explained_ = explained;
    if (resized) updateGeometry();
    update();
}

QColor _SeverityPill::fill() const {
    // All tones are named and there is no default, which lets the compiler point out a tone added
    // later. The minor tone leaves the switch for the last return, here and in ink.
    switch (tone()) {
        case PillTone::explained: return AppThemeContext::appColors(this).goodContainer;
        case PillTone::serious: return AppThemeContext::scheme(this).errorContainer;
        case PillTone::minor: break;
    }
    return AppThemeContext::appColors(this).warnContainer;
}

QColor _SeverityPill::ink() const {
    switch (tone()) {
        case PillTone::explained: return AppThemeContext::appColors(this).onGoodContainer;
        case PillTone::serious: return AppThemeContext::scheme(this).onErrorContainer;
        case PillTone::minor: break;
    }
    return AppThemeContext::appColors(this).onWarnContainer;
}

QSize _SeverityPill::sizeHint() const {
    const QFontMetrics m(font());
    // That is 8 on either side and 3 above and below: a text 40 wide and 14 high makes a pill of
    // 56 by 20.
    return {m.horizontalAdvance(text_) + 16, m.height() + 6};
}

void _SeverityPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    // A radius of half the height makes both ends fully round.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(ink());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text_);
}

void _SeverityPill::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        // Setting the font sends a font change and not a style change, so this does not call
        // itself without end.
        setFont(pillFont(this));
        update();
    }
    QWidget::changeEvent(event);
}

// ---- facts ----

_Facts::_Facts(const QList<AuditFact>& facts, bool compact, QWidget* parent)
    : QWidget(parent), facts_(facts), compact_(compact) {
    setObjectName(QStringLiteral("audit.facts"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

_Facts::~_Facts() = default;

void _Facts::setFacts(const QList<AuditFact>& facts, bool compact) {
    if (facts == facts_ && compact == compact_) return;
    // The shaped texts are dropped only when the facts differ; a switch between compact and wide
    // keeps them and just places them again.
    if (facts != facts_) texts_.clear();
    facts_ = facts;
    compact_ = compact;
    // No widget is -1 wide, so this value marks the placing as stale, and the next call of placed
    // works it out afresh.
    placed_.width = -1;
    updateGeometry();
    update();
}

// Qt's text layout shapes its text again each time its lines are broken,
// so a text keeps the heights it was broken to, and breaks its lines again
// only to be drawn at a width it is not broken at now.
struct _Facts::Text {
    QTextLayout layout;
    int natural = 0;     // its width on one line
    int oneLine = 0;     // its height on one line
    int laidWidth = -1;  // the width its lines are broken at (0: on one line)
    std::array<std::pair<int, int>, 4> heights{};  // broken widths and their heights
    int next = 0;

    Text(const QString& text, const QFont& font) : layout(text, font) {
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);  // its glyphs kept from the last breaking for the drawing
        // Laid on one line first, because the natural width can only be read while the lines stand
        // unbroken. Every later question compares a width with that number.
        oneLine = lay(0);
        for (int i = 0; i < layout.lineCount(); ++i)
            natural = std::max(natural, int(std::ceil(layout.lineAt(i).naturalTextWidth())));
    }
    // Its height broken into lines `width` wide; a text that fits keeps its one line.
    int heightAt(int width) {
        // With a natural width of 180, a width of 200 gives 0 and the height on one line, while
        // 120 is broken at 120 and its height remembered.
        const int target = breakAt(width);
        if (target == 0) return oneLine;
        // Unused entries have width 0, and a target of 0 has returned already, so they can never
        // be taken for an answer.
        for (const auto& [w, h] : heights) {
            if (w == target) return h;
        }
        const int h = lay(target);
        // Overwrites the oldest of the four, with next running 0, 1, 2, 3 and then 0 again.
        heights[size_t(next)] = {target, h};
        next = (next + 1) % int(heights.size());
        return h;
    }
    // Drawn with its lines broken `width` wide.
    void draw(QPainter& p, const QPoint& at, int width) {
        // Measuring, or another widget that shares this text, may have left the lines broken at
        // some other width, so the width is compared before every drawing.
        if (const int target = breakAt(width); target != laidWidth) lay(target);
        layout.draw(&p, at);
    }

private:
    // At least 1, because 0 means "on one line" to lay; a column with no room left is broken at 1
    // and not laid out unbroken.
    int breakAt(int width) const { return width >= natural ? 0 : std::max(width, 1); }
    int lay(int width) {
        constexpr int kUnbroken = 1 << 20;
        laidWidth = width;
        int height = 0;
        layout.beginLayout();
        // The layout leaves the placing of its lines to the caller. Each line's height is rounded
        // up, so two lines of 14.2 take 30 and the sum stays in whole pixels.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width > 0 ? width : kUnbroken);
            line.setPosition(QPointF(0, height));
            height += int(std::ceil(line.height()));
        }
        layout.endLayout();
        return height;
    }
};

void _Facts::shape() const {
    const QFont f = AppThemeContext::of(this).textTheme.bodySmall.font();
    // Two texts belong to each fact, the label at 2i and the value at 2i + 1. setFacts empties the
    // list when the facts change, so this test of size and font is enough to notice it.
    if (texts_.size() == size_t(facts_.size()) * 2 && f == font_) return;
    font_ = f;
    // The texts shaped in the facts' font, shared while that font holds;
    // dropped whole when the font changes or the store grows past its bound.
    static struct {
        QFont font;
        QHash<QString, std::shared_ptr<Text>> shaped;
    } store;
    constexpr qsizetype kBound = 1500;
    // The bound is tested before the texts are added, so the store may pass it by the texts of one
    // widget until the next shaping.
    if (store.font != f || store.shaped.size() > kBound) {
        store.font = f;
        // Widgets that still use the old texts are not harmed, since each holds its own shares of
        // them.
        store.shaped.clear();
    }
    texts_.clear();
    texts_.reserve(size_t(facts_.size()) * 2);
    for (const auto& [label, value] : facts_) {
        for (const QString* text : {&label, &value}) {
            // This reference into the hash is good only until the next insertion, so the share is
            // copied out within the same turn of the loop.
            std::shared_ptr<Text>& at = store.shaped[*text];
            if (!at) {
                at = std::make_shared<Text>(*text, f);
                ++shapes_;
            }
            texts_.push_back(at);
        }
    }
    placed_.width = -1;
}

const _Facts::Placed& _Facts::placed(int width) const {
    // Comes before the comparison of widths because shaping marks the placing as stale when the
    // font or the facts have changed.
    shape();
    if (placed_.width == width) return placed_;
    placed_ = Placed{width, {}, 0};
    int y = 4;  // 4 of space above
    for (qsizetype i = 0; i < facts_.size(); ++i) {
        Text& label = *texts_[size_t(i) * 2];
        Text& value = *texts_[size_t(i) * 2 + 1];
        if (compact_) {
            // QRect's bottom is its last row of pixels, so the next free one is bottom + 1: a
            // label at 4 and 15 high ends at 18, and its value starts at 19.
            const QRect l(0, y, width, label.heightAt(width));
            const QRect v(0, l.bottom() + 1, width, value.heightAt(width));
            placed_.rects.append({l, v});
            y = v.bottom() + 1 + 4;
        } else {
            // Label and value stand side by side, and 8 of the label's column stay empty as the
            // gap between them.
            const int labelWidth = std::min(kFactLabelWidth, width);
            const QRect l(0, y, labelWidth - 8, label.heightAt(labelWidth - 8));
            const QRect v(labelWidth, y, std::max(width - labelWidth, 1), value.heightAt(width - labelWidth));
            placed_.rects.append({l, v});
            // The taller of the two decides where the next fact starts: from 4, a label 15 high
            // and a value 30 high end at 18 and 33, so the next one stands at 38.
            y = std::max(l.bottom(), v.bottom()) + 1 + 4;
        }
    }
    // Without facts even the space above is taken back, so the widget has no height at all.
    placed_.height = facts_.isEmpty() ? 0 : y;
    return placed_;
}

// An index out of range gives an empty rectangle, as value falls back to a default pair.
QRect _Facts::labelRect(int i) const { return placed(width()).rects.value(i).first; }
QRect _Facts::valueRect(int i) const { return placed(width()).rects.value(i).second; }
int _Facts::heightForWidth(int width) const { return placed(width).height; }
QSize _Facts::sizeHint() const { return {kFactLabelWidth + 240, heightForWidth(kFactLabelWidth + 240)}; }
QSize _Facts::minimumSizeHint() const { return {0, 0}; }

void _Facts::paintEvent(QPaintEvent* event) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    QPainter p(this);
    const Placed& at = placed(width());
    const QRect dirty = event->rect();
    for (qsizetype i = 0; i < facts_.size() && i < at.rects.size(); ++i) {
        const auto& [l, v] = at.rects[i];
        // A fact outside the part to be repainted is skipped, which also spares breaking its lines
        // again.
        if (!dirty.intersects(l.united(v))) continue;
        // The lines as the placing broke them: each text's width there.
        Text& label = *texts_[size_t(i) * 2];
        Text& value = *texts_[size_t(i) * 2 + 1];
        p.setPen(s.onSurfaceVariant);
        label.draw(p, l.topLeft(), l.width());
        p.setPen(s.onSurface);
        value.draw(p, v.topLeft(), v.width());
    }
}

void _Facts::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        // The theme's font may be another one now; dropping the placing makes the next question go
        // through shape, which compares the fonts.
        placed_.width = -1;
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

// ---- preview loader ----

_PreviewLoader::_PreviewLoader(AuditController& controller, const AuditFinding& finding, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("audit.loader"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 6, 0, 0);
    column_->setSpacing(0);
    SkeletonBox::Options shape;
    shape.height = 96;
    shape.radius = 14;
    auto* box = new SkeletonBox(shape);
    // The skeleton goes in before the read is asked for, so the column has content from the start
    // and the answer swaps it out through the same show.
    show(new SkeletonCard(box));
    whenFinished(
        this, controller.preview(finding),
        [this](QFuture<QList<AuditRefusedRow>> read) {
            QList<RefusalParent> parents;
            try {
                // Taking the result, checking the rows and grouping them all happen inside the
                // try, so a row of the wrong shape ends in the same failed label as a read that
                // did not succeed.
                parents = refusalParents(refusalItems(resultOf(std::move(read))));
            } catch (...) {
                logLine(QStringLiteral("audit preview"), Guard::currentDetail());
                const AppThemeData& t = AppThemeContext::of(this);
                auto* failed = plainLabel(kPreviewFailed, t.textTheme.bodySmall, t.scheme.error);
                failed->setObjectName(QStringLiteral("audit.preview.failed"));
                state_ = State::failed;
                show(failed);
                return;
            }
            state_ = State::shown;
            show(new RefusalPreview(parents));
        },
        QStringLiteral("audit preview"));
}

// Hides QWidget::show: within this class show(part) swaps the part and does not make the loader
// itself visible.
void _PreviewLoader::show(QWidget* part) {
    // The part it replaces leaves the layout at once, so nothing sizes by both.
    if (part_) {
        part_->hide();
        column_->removeWidget(part_);
        part_->deleteLater();
    }
    part_ = part;
    column_->addWidget(part);
    // A preview seldom has the skeleton's height, so an open dialog is sized again around it.
    // Outside a dialog, or before it opens, there is nothing to refit.
    if (AppDialog* d = dialogOf(this); d && d->isOpen()) d->refit();
}

// ---- what it changes ----

_WhatItChanges::_WhatItChanges(AuditController& controller, const AuditFinding& finding, QWidget* parent)
    : QWidget(parent), controller_(controller), finding_(finding) {
    setObjectName(QStringLiteral("audit.whatItChanges"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 4, 0, 0);
    column_->setSpacing(0);
    button_ = actionButton(QStringLiteral("What it changes"), QStringLiteral("audit.changes.") + finding.key,
                           DialogActionStyle::text);
    button_->setIconSize(QSize(18, 18));
    column_->addWidget(button_, 0, Qt::AlignLeft);
    connect(button_, &QPushButton::clicked, this, [this] { toggle(); });
    restyle();
}

void _WhatItChanges::toggle() {
    if (loader_) {
        // The words and the icon below are chosen by loader_, so it has to read as null once this
        // widget is gone.
        delete loader_;
    } else {
        // Made afresh at each opening rather than hidden and kept; the loader asks the controller
        // again, which holds its preview reads by finding key.
        loader_ = new _PreviewLoader(controller_, finding_);
        column_->addWidget(loader_);
    }
    button_->setText(loader_ ? QStringLiteral("Hide what it changes") : QStringLiteral("What it changes"));
    restyle();
}

void _WhatItChanges::rebind(const AuditFinding& finding) {
    // Closed before the finding is replaced, so a preview of the old finding never stands under
    // the new one's row.
    close();
    finding_ = finding;
    button_->setObjectName(QStringLiteral("audit.changes.") + finding.key);
}

void _WhatItChanges::close() {
    if (loader_) toggle();
}

void _WhatItChanges::restyle() {
    const QColor ink = AppThemeContext::scheme(this).onSurface;
    button_->setIcon(cachedIcon(loader_ ? QStringLiteral("expand_less") : QStringLiteral("expand"), 18, ink));
}

void _WhatItChanges::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) restyle();
    QWidget::changeEvent(event);
}

// ---- finding row ----

_FindingRow::_FindingRow(AuditController& controller, const AuditFinding& finding, bool last, QWidget* parent)
    : QWidget(parent), controller_(controller), finding_(finding), last_(last) {
    setObjectName(QStringLiteral("audit.finding.") + finding.key);
    const AppThemeData& t = AppThemeContext::of(this);
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 10, 0, 10);
    grid_->setSpacing(0);

    // The content and the actions each in a holder of its own: a holder
    // keeps its height for a width, which a layout alone asks again each time.
    pill_ = new _SeverityPill(finding.serious(), finding.serious() ? QStringLiteral("Serious") : QStringLiteral("Minor"),
                              !finding.open());
    content_ = new QWidget;
    contentColumn_ = new QVBoxLayout(content_);
    contentColumn_->setContentsMargins(0, 0, 0, 0);
    contentColumn_->setSpacing(0);
    sentence_ = plainLabel(audit_figures::auditSentence(finding), t.textTheme.bodyMedium, t.scheme.onSurface);
    sentence_->setObjectName(QStringLiteral("audit.sentence"));
    contentColumn_->addWidget(sentence_);
    contentColumn_->addSpacing(4);
    // showWhere inserts its widget at position 2 of this column, which counts on the sentence and
    // the spacing after it being the first two items.
    showWhere();
    // Decided once: show never adds or removes this part, so a row should only be handed on
    // between findings of the same check.
    if (finding.code == QLatin1String("refused_capture")) {
        changes_ = new _WhatItChanges(controller_, finding);
        contentColumn_->addWidget(changes_);
    }
    // Comes after the part above so that the box with the note stands last in the column.
    showNote();

    actions_ = new QWidget;
    actionRow_ = new QHBoxLayout(actions_);
    actionRow_->setContentsMargins(0, 0, 0, 0);
    actionRow_->setSpacing(6);
    explain_ = actionButton(explainLabel(finding), QStringLiteral("audit.explain.") + finding.key, DialogActionStyle::text);
    actionRow_->addWidget(explain_);
    // The handler reads finding_ when the button is pressed, so after the row takes over another
    // finding it explains that one. The Restore button works the same way.
    connect(explain_, &QPushButton::clicked, this, [this] { _explain(this, controller_, finding_); });
    // Needs the row of actions and the Explain button to exist, as it inserts beside that button
    // and sets the tab order against it.
    showRestore();
    if (finding.code == QLatin1String("refused_capture"))
        controller_.restoring.watch(this, [this](const QSet<QString>&) { showRestore(); }, QStringLiteral("audit row"));

    placeParts();
}

void _FindingRow::startAgain() {
    if (changes_) changes_->close();
}

void _FindingRow::setLast(bool last) {
    if (last == last_) return;
    last_ = last;
    // Only the line under the row depends on this, so a repaint is enough and the layout is not
    // asked again.
    update();
}

void _FindingRow::show(const AuditFinding& finding, bool last) {
    // Compared before finding_ is replaced further down.
    const bool sameFinding = finding == finding_;
    setLast(last);
    if (sameFinding) {
        // The rights may have moved, or the site's code arrived.
        showRestore();
        showWhere();
        return;
    }
    // The object names carry the key, so a row that takes another finding over renames itself and
    // its buttons, and rebind closes a preview left open. A change under the same key keeps the
    // preview open.
    if (finding.key != finding_.key) {
        setObjectName(QStringLiteral("audit.finding.") + finding.key);
        explain_->setObjectName(QStringLiteral("audit.explain.") + finding.key);
        if (restore_) restore_->setObjectName(QStringLiteral("audit.restore.") + finding.key);
        if (changes_) changes_->rebind(finding);
    }
    finding_ = finding;
    pill_->setState(finding.serious(), finding.serious() ? QStringLiteral("Serious") : QStringLiteral("Minor"),
                    !finding.open());
    const QString sentence = audit_figures::auditSentence(finding);
    if (sentence_->text() != sentence) sentence_->setText(sentence);
    showWhere();
    if (changes_) changes_->setFinding(finding);
    showNote();
    const QString label = explainLabel(finding);
    if (explain_->text() != label) explain_->setText(label);
    showRestore();
}

void _FindingRow::showWhere() {
    const QString where = audit_figures::auditWhere(finding_, controller_.siteCode(finding_.siteId));
    if (where == whereShown_ && (where_ || facts_)) return;
    whereShown_ = where;
    const QList<AuditFact> facts = audit_figures::auditFacts(finding_, where);
    const AppThemeData& t = AppThemeContext::of(this);
    // The facts and the plain line take the same place in the column, so one is deleted before the
    // other is put in.
    if (facts.isEmpty()) {
        delete facts_;
        facts_ = nullptr;
        if (!where_) {
            where_ = plainLabel(where, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
            where_->setObjectName(QStringLiteral("audit.where"));
            contentColumn_->insertWidget(2, where_);
        } else {
            where_->setText(where);
        }
        return;
    }
    delete where_;
    where_ = nullptr;
    if (!facts_) {
        facts_ = new _Facts(facts, compact_);
        contentColumn_->insertWidget(2, facts_);
    } else {
        facts_->setFacts(facts, compact_);
    }
}

void _FindingRow::showNote() {
    if (finding_.open()) {
        // The box owns both labels, so they go with it, and all three pointers are cleared
        // together; a later note then builds the box anew.
        delete explained_;
        explained_ = nullptr;
        explainedLine_ = note_ = nullptr;
        return;
    }
    const QString line = explainedLine(finding_);
    const QString note = finding_.note.value_or(QString());
    if (explained_) {
        if (explainedLine_->text() != line) explainedLine_->setText(line);
        if (note_->text() != note) note_->setText(note);
        return;
    }
    const AppThemeData& t = AppThemeContext::of(this);
    // 8 of space above the box, after everything else of the content.
    explained_ = new QWidget;
    explained_->setObjectName(QStringLiteral("audit.explained"));
    auto* outer = new QVBoxLayout(explained_);
    outer->setContentsMargins(0, 8, 0, 0);
    auto* box = new QWidget;
    AppTheme::setSurface(box, {t.scheme.surfaceContainerHigh, QColor(), 14});
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(2);
    explainedLine_ = plainLabel(line, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    explainedLine_->setObjectName(QStringLiteral("audit.explained.by"));
    note_ = plainLabel(note, t.textTheme.bodyMedium, t.scheme.onSurface);
    note_->setObjectName(QStringLiteral("audit.explained.note"));
    column->addWidget(explainedLine_);
    column->addWidget(note_);
    contentColumn_->addWidget(explained_);
}

void _FindingRow::showRestore() {
    const bool may = controller_.canRestore(finding_);
    const bool busy = controller_.restoring().contains(finding_.key);
    if (!may) {
        // Without the right to restore at this moment the button is taken away, not greyed out.
        // Both pointers are cleared so that a later call can build them again.
        delete restore_;
        delete restoreRing_;
        restore_ = nullptr;
        restoreRing_ = nullptr;
        return;
    }
    QHBoxLayout* row = actionRow_;
    if (!restore_) {
        restore_ = actionButton(QStringLiteral("Restore"), QStringLiteral("audit.restore.") + finding_.key,
                                DialogActionStyle::tonal);
        row->insertWidget(0, restore_);
        // The keyboard meets the buttons in the order they stand.
        QWidget::setTabOrder(restore_, explain_);
        connect(restore_, &QPushButton::clicked, this, [this] { _restore(this, controller_, finding_); });
    }
    if (busy && !restoreRing_) {
        restoreRing_ = new ProgressRing(16, 2, AppThemeContext::scheme(this).onSurfaceVariant);
        restoreRing_->setObjectName(QStringLiteral("audit.restore.busy"));
        // Also inserted at position 0, so the ring stands to the left of the Restore button, which
        // moves one place on.
        row->insertWidget(0, restoreRing_, 0, Qt::AlignVCenter);
    } else if (!busy && restoreRing_) {
        delete restoreRing_;
        restoreRing_ = nullptr;
    }
    // Asked before the button is disabled, because Qt takes the focus away from a widget that is
    // being disabled and the answer would then be no.
    const bool hadFocus = restore_->hasFocus();
    restore_->setEnabled(!busy);
    // The keyboard stays on the row while the button it was on rests.
    if (hadFocus && busy) explain_->setFocus(Qt::OtherFocusReason);
}

void _FindingRow::placeParts() {
    // On the first call none of the three is in the grid yet, and removing them does nothing.
    for (QWidget* w : {static_cast<QWidget*>(pill_), content_, actions_}) grid_->removeWidget(w);
    // Minimum sizes and stretches stay with the grid when its widgets leave. Without this reset
    // the gaps of one arrangement would remain in the other; five rows and columns are the most
    // that either uses.
    for (int i = 0; i < 5; ++i) {
        grid_->setColumnMinimumWidth(i, 0);
        grid_->setRowMinimumHeight(i, 0);
        grid_->setColumnStretch(i, 0);
        grid_->setRowStretch(i, 0);
    }
    if (compact_) {
        // Compact: the parts stand in rows 0, 2 and 4 of one column, and the empty rows 1 and 3
        // make gaps of 6 and 4.
        grid_->addWidget(pill_, 0, 0, Qt::AlignLeft | Qt::AlignTop);
        grid_->setRowMinimumHeight(1, 6);
        grid_->addWidget(content_, 2, 0);
        grid_->setRowMinimumHeight(3, 4);
        grid_->addWidget(actions_, 4, 0, Qt::AlignRight);
        grid_->setColumnStretch(0, 1);
    } else {
        // Wide: the parts stand in columns 0, 2 and 4 with gaps of 10 between them. The pill's
        // column has a set minimum so that the sentences of all the rows start at one edge.
        grid_->setColumnMinimumWidth(0, kPillBox);
        grid_->addWidget(pill_, 0, 0, Qt::AlignLeft | Qt::AlignTop);
        grid_->setColumnMinimumWidth(1, 10);
        grid_->addWidget(content_, 0, 2, Qt::AlignTop);
        grid_->setColumnStretch(2, 1);
        grid_->setColumnMinimumWidth(3, 10);
        grid_->addWidget(actions_, 0, 4, Qt::AlignTop);
    }
    if (facts_) facts_->setFacts(facts_->facts(), compact_);
    placed_ = true;
}

void _FindingRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A width of exactly kCompactRowBelow still counts as wide. The grid is rebuilt only when the
    // row crosses that width, not at every resize.
    const bool compact = event->size().width() < kCompactRowBelow;
    if (compact != compact_) {
        compact_ = compact;
        placeParts();
    }
}

void _FindingRow::paintEvent(QPaintEvent*) {
    if (last_) return;
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppThemeContext::scheme(this).outlineVariant);
}

// ---- check card ----

_CheckCard::_CheckCard(AuditController& controller, const AuditCheck& check, const QList<AuditFinding>& findings,
                       QWidget* parent)
    : SectionCard(check.title, cardParts(), checkCaption(check, findings), nullptr, parent),
      controller_(controller), check_(check), findings_(findings) {
    setObjectName(QStringLiteral("audit.card.") + check.code);
    // Searched for as a plain QWidget because _RowsStack declares no meta-object of its own; the
    // name is what makes the cast hold.
    rowsBox_ = static_cast<_RowsStack*>(findChild<QWidget*>(QStringLiteral("audit.card.rows")));
    more_ = findChild<QPushButton*>(QStringLiteral("audit.card.more"));
    // The title and caption are shown letter by letter, so a mark-up character in a check's text
    // is not taken for formatting.
    for (QLabel* l : findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
    caption_ = findChild<QLabel*>(QStringLiteral("panelHeader.subtitle"));
    if (caption_) caption_->setWordWrap(true);
    more_->setObjectName(QStringLiteral("audit.more.") + check.code);
    more_->setAutoDefault(true);
    styleActionButton(more_, DialogActionStyle::text);
    if (auto* column = qobject_cast<QVBoxLayout*>(more_->parentWidget()->layout())) {
        // Keeps the button at its own width at the left edge, where the column would otherwise
        // stretch it across the card.
        column->setAlignment(more_, Qt::AlignLeft);
    }
    connect(more_, &QPushButton::clicked, this, [this] { showMore(); });
    lay(true);
}

void _CheckCard::setFindings(const QList<AuditFinding>& findings) {
    if (findings == findings_) return;
    findings_ = findings;
    const QString caption = checkCaption(check_, findings_);
    if (caption_ && caption_->text() != caption) caption_->setText(caption);
    // The limit is left as it is, so rows opened with the show-more button stay open when a new
    // read brings other findings.
    lay(true);
}

void _CheckCard::startAgain() {
    // Back to the first rows with every preview closed; the findings are the same, so the rows
    // need no fresh content.
    shownLimit_ = kFirstRows;
    for (_FindingRow* row : std::as_const(order_)) row->startAgain();
    lay(false);
}

void _CheckCard::showMore() {
    // The limit may run past the number of findings, and shown caps it: a limit of 60 with 45
    // findings shows 45.
    shownLimit_ += kMoreRows;
    lay(false);
}

int _CheckCard::shown() const { return int(std::min<qsizetype>(shownLimit_, findings_.size())); }

QString _CheckCard::caption() const { return caption_ ? caption_->text() : QString(); }

QList<_FindingRow*> _CheckCard::rows() const { return order_; }

// Brings the rows, their holders and the show-more button in line with the findings and the limit.
// With recheck the kept rows are given their finding again, as it may have changed; without it
// only the limit moved, and a kept row just learns whether it is the last.
void _CheckCard::lay(bool recheck) {
    const int k = shown();
    QList<_FindingRow*> next(k, nullptr);
    QHash<QString, _FindingRow*> kept;
    // Taking a row removes it from the map, so what is left in rows_ after this loop is exactly
    // the rows whose findings are no longer shown.
    for (int i = 0; i < k; ++i) next[i] = rows_.take(findings_[i].key);
    // Rows of findings no longer shown take the new ones over in place
    // (a row made anew costs far more); where the keyboard was in one, it
    // goes to the card.
    QList<_FindingRow*> spare;
    for (_FindingRow* gone : std::as_const(rows_)) {
        if (gone->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
        spare.append(gone);
    }
    for (int i = 0; i < k; ++i) {
        const AuditFinding& f = findings_[i];
        const bool last = i == k - 1;
        _FindingRow*& row = next[i];
        // In order of cost: a row already showing this finding, then a spare one that takes it
        // over, and only then a new one.
        if (row && recheck) row->show(f, last);
        else if (row) row->setLast(last);
        else if (!spare.isEmpty()) (row = spare.takeLast())->show(f, last);
        else row = new _FindingRow(controller_, f, last);
        kept.insert(f.key, row);
    }
    // Rows nobody took over. A deleted widget leaves its layout by itself, so the positions looked
    // up below no longer count it.
    qDeleteAll(spare);
    rows_ = std::move(kept);
    // Each holder filled before it joins the card, so its rows show with it
    // in one step; a row moved between holders shows again in its new one.
    const qsizetype holders = (k + kMoreRows - 1) / kMoreRows;
    QList<QWidget*> fresh;
    // The number of holders wanted is rounded up: at 50 rows to a holder, 120 rows need 3 and no
    // rows need none. Only those missing from the card are made.
    for (qsizetype c = rowsBox_->count(); c < holders; ++c) {
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("audit.card.holder"));
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        fresh.append(holder);
    }
    const auto holderOf = [&](int i) {
        // Holders on the card come first, then the fresh ones: with 2 on the card and 50 rows to
        // each, row 100 belongs to holder 2, which is fresh[0].
        const qsizetype c = i / kMoreRows;
        return c < rowsBox_->count() ? rowsBox_->holder(c) : fresh[c - rowsBox_->count()];
    };
    // Runs from the first row up, so every place before the current one is already right when a
    // row is inserted.
    for (int i = 0; i < next.size(); ++i) {
        auto* column = static_cast<QVBoxLayout*>(holderOf(i)->layout());
        QLayoutItem* at = column->itemAt(i % kMoreRows);
        // A row already standing in its place is not touched, which spares its layout.
        if (at && at->widget() == next[i]) continue;
        // A row that stood in another holder changes its parent with this and leaves the old
        // layout.
        column->insertWidget(i % kMoreRows, next[i]);
    }
    while (rowsBox_->count() > holders) rowsBox_->dropLast();
    for (QWidget* holder : std::as_const(fresh)) rowsBox_->add(holder);
    order_ = std::move(next);
    const qsizetype left = findings_.size() - k;
    if (left > 0) {
        more_->setText(showMoreLabel(left));
        more_->show();
    } else {
        // The focus is handed to the last row's Explain button before the button that has it is
        // hidden, so that the keyboard stays in this card.
        if (more_->hasFocus() && !order_.isEmpty()) order_.last()->explainButton()->setFocus(Qt::OtherFocusReason);
        more_->hide();
    }
}

// ---- explanation dialog ----

_ExplainDialog::_ExplainDialog(AuditController& controller, const AuditFinding& finding, QWidget* context)
    : AppDialog(finding.open() ? kExplainOpen : kExplainEdit, context), controller_(controller), finding_(finding),
      text_(finding.note.value_or(QString())) {
    setObjectName(QStringLiteral("audit.explain.dialog"));
    titleLabel()->setTextFormat(Qt::PlainText);
    const AppThemeData& t = AppThemeContext::of(context);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* sentence = plainLabel(audit_figures::auditSentence(finding), t.textTheme.bodyMedium, t.scheme.onSurface);
    sentence->setObjectName(QStringLiteral("audit.note.sentence"));
    column->addWidget(sentence);
    column->addSpacing(4);
    auto* where = plainLabel(audit_figures::auditWhere(finding, controller.siteCode(finding.siteId)), t.textTheme.bodySmall,
                             t.scheme.onSurfaceVariant);
    where->setObjectName(QStringLiteral("audit.note.where"));
    column->addWidget(where);
    column->addSpacing(14);
    // The field edits text_ directly, and submit reads the note from there, so text_ has to live
    // as long as the field. Typing takes away an error that is on show.
    field_ = new AppTextField({.label = kNoteLabel,
                               .controller = &text_,
                               .hint = kNoteHint,
                               .autofocus = true,
                               .onChanged = [this](const QString&) {
                                   if (field_ && field_->error()) setError(std::nullopt);
                               }});
    field_->setObjectName(QStringLiteral("audit.note"));
    column->addWidget(field_);
    column->addSpacing(8);
    auto* foot = plainLabel(kNoteFoot, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    foot->setObjectName(QStringLiteral("audit.note.foot"));
    column->addWidget(foot);
    column->addStretch(1);
    setContent(body, kExplainWidth);

    cancel_ = addAction(QStringLiteral("Cancel"), [this] { dismiss(); }, DialogActionStyle::text,
                        QStringLiteral("audit.note.cancel"));
    save_ = addAction(QStringLiteral("Mark explained"), [this] { submit(); }, DialogActionStyle::filled,
                      QStringLiteral("audit.note.save"));
    setDefaultAction(save_);
}

std::optional<QString> _ExplainDialog::error() const { return field_->error(); }

void _ExplainDialog::setError(std::optional<QString> error) {
    // An unchanged error leaves the dialog alone; a new or cleared one changes the field's height,
    // so an open dialog is fitted again.
    if (error == field_->error()) return;
    field_->setError(std::move(error));
    if (isOpen()) refit();
}

void _ExplainDialog::setSaving(bool saving) {
    // The flag stops submit when it is reached by another way than the disabled button, so one
    // note is not filed twice at once.
    saving_ = saving;
    save_->setText(saving ? QStringLiteral("Saving\u2026") : QStringLiteral("Mark explained"));
    save_->setEnabled(!saving);
    cancel_->setEnabled(!saving);
}

void _ExplainDialog::submit() {
    if (saving_) return;
    const QString note = text_.text().trimmed();
    // Counted after trimming: " ok " has 2 characters and is turned down, while "wet" passes.
    if (note.size() < 3) {
        setError(kNoteTooShort);
        return;
    }
    setSaving(true);
    whenFinished(
        this, controller_.explain(finding_, note),
        [this](QFuture<void> filed) {
            // The dialog may have been closed while the note was on its way; the answer then has
            // nowhere to show and nothing left to dismiss.
            if (isClosed()) return;
            try {
                // The future has finished already, so this does not wait; it is called because it
                // throws the failure the future holds.
                filed.waitForFinished();
            } catch (...) {
                logLine(QStringLiteral("audit note"), Guard::currentDetail());
                // The dialog stays open with the text as typed, and its buttons work again, so the
                // note can be sent once more.
                setSaving(false);
                setError(kNoteNotSaved);
                return;
            }
            dismiss();
        },
        QStringLiteral("audit note"));
}

_ExplainDialog* _explain(QWidget* context, AuditController& controller, const AuditFinding& finding) {
    auto* d = new _ExplainDialog(controller, finding, context);
    // Opened with the keyboard in the note's editor.
    d->open(d->field()->editor());
    return d;
}

// ---- restore ----

AppDialog* _restore(QWidget* origin, AuditController& controller, const AuditFinding& finding) {
    // Copied, because the finding passed in may be the row's own field, which changes when the row
    // takes another finding over while the dialog is open.
    const QString key = finding.key;
    // One confirmation for each finding: a second press gives back the dialog that is already
    // open.
    if (const auto it = openConfirmations().constFind(key); it != openConfirmations().cend() && *it && (*it)->isOpen())
        return *it;
    // While a restore of this finding is under way no dialog is made, so callers must reckon with
    // a null answer.
    if (controller.restoring().contains(key)) return nullptr;

    const int n = idsCount(finding);
    const AppThemeData& t = AppThemeContext::of(origin);
    auto* d = new AppDialog(kRestoreTitle, origin);
    d->setObjectName(QStringLiteral("audit.restore.dialog"));
    d->titleLabel()->setTextFormat(Qt::PlainText);
    // Made before the buttons because both their handlers carry a copy of it; giving true or false
    // settles the future used below.
    ModalAnswer<bool> answer(d);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* sentence = plainLabel(audit_figures::auditSentence(finding), t.textTheme.bodyMedium, t.scheme.onSurface);
    sentence->setObjectName(QStringLiteral("audit.restore.sentence"));
    column->addWidget(sentence);
    column->addSpacing(8);
    const QString where = audit_figures::auditWhere(finding, controller.siteCode(finding.siteId));
    column->addWidget(new _Facts(audit_figures::auditFacts(finding, where), true));
    column->addSpacing(8);
    column->addWidget(new _PreviewLoader(controller, finding));
    column->addSpacing(12);
    auto* quiet = plainLabel(restoreExplanation(n), t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    quiet->setObjectName(QStringLiteral("audit.restore.text"));
    column->addWidget(quiet);
    column->addStretch(1);
    d->setContent(body, kRestoreWidth);
    d->addAction(QStringLiteral("Cancel"), [answer] { answer.give(false); }, DialogActionStyle::text,
                 QStringLiteral("audit.restore.cancel"));
    QPushButton* ok = d->addAction(QStringLiteral("Restore ") + rowsWord(n), [answer] { answer.give(true); },
                                   DialogActionStyle::filled, QStringLiteral("audit.restore.confirm"));
    d->setDefaultAction(ok);
    // Replaces an entry left under this key by an earlier dialog that is closed or gone.
    openConfirmations().insert(key, d);

    // The answer comes long after this function has returned, and by then the origin, the
    // controller or the dialog may have been deleted. Guarded pointers show that as null.
    QPointer<QWidget> from(origin);
    QPointer<AuditController> audit(&controller);
    QPointer<AppDialog> self(d);
    answer.future().then([from, audit, self, finding, key](std::optional<bool> given) {
        // Removes the entry only if it is this dialog's own or already dead, so a newer dialog
        // under the same key keeps its place.
        if (auto it = openConfirmations().find(key); it != openConfirmations().end() && (!*it || *it == self))
            openConfirmations().erase(it);
        // Closing the dialog without a choice gives no value and counts as Cancel. Nothing is
        // restored either once the origin has left the screen.
        if (!given.value_or(false) || !audit || !from || !from->isVisible()) return;
        // A row that took another finding over meanwhile no longer asks.
        if (auto* row = dynamic_cast<_FindingRow*>(from.data()); row && row->finding().key != key) return;
        // The outcome is told through the main snackbar and the wait is tied to the controller,
        // not the row, so the message still appears if the row has gone by then.
        QPointer<SnackbarHost> host(SnackbarHost::main());
        whenFinished(
            audit.data(), audit->restore(finding),
            [host](QFuture<AuditRestore> done) {
                QString message;
                bool failed = false;
                try {
                    message = restoreMessage(resultOf(std::move(done)));
                } catch (...) {
                    logLine(QStringLiteral("audit restore"), Guard::currentDetail());
                    // The exception can be asked for only inside this catch, so the sentence is
                    // made here and shown after it.
                    message = restoreFailure(std::current_exception());
                    failed = true;
                }
                // Without a host the message is dropped; the outcome of the restore itself does
                // not depend on it.
                if (!host) return;
                if (failed) host->show(QString(), message, std::chrono::seconds(4));
                else host->show(QString(), message);
            },
            QStringLiteral("audit restore"));
    });
    // Opened last, when the buttons and the handler of the answer are in place, with the keyboard
    // on the confirming button.
    d->open(ok);
    return d;
}

}  // namespace qrd
