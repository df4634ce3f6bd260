/*
 * Shows one block per material kind and updates it in place where it can. KindRows hands new rows
 * of the same count to its KindLine widgets by position; a new count or a change of loading goes
 * through build(), which replaces the whole body. KindLine makes its fixed labels and empty slots
 * once, and placeParts() then adds, updates or removes what depends on the row. The kind_rows
 * functions decide which figures count: without a plan, percent and variance turn into dashes and
 * the standing word and gauge go.
 */
#include "app/components/cards/kind_rows.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/components/cards/achievement_gauge.h"
#include "app/components/cards/card_text.h"
#include "app/components/common/fit_width.h"
#include "app/components/common/skeleton.h"
#include "app/components/data/app_data_grid.h"
#include "app/core/fmt.h"
#include "app/core/perf.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {
const QString kDash = QStringLiteral("\u2014");
// Qt's default format has six significant digits: 1140 stays "1140", 1234567 becomes
// "1.23457e+06".
QString num(double x) { return QString::number(x); }
}  // namespace

QString KindRow::toString() const {
    const QString standingName = enumName(standing);
    return QStringLiteral("KindRow(") + label + u' ' + num(actual) + QStringLiteral(" of ") +
           (plan ? num(*plan) : QStringLiteral("null")) + QStringLiteral(", ") + standingName + u')';
}

size_t qHash(const KindRow& r, size_t seed) {
    // Each optional adds has_value() beside its value, so an absent plan and a plan of 0 do not
    // feed the same input to the hash.
    return qHashMulti(seed, r.label, r.plan.has_value(), r.plan.value_or(0), r.actual, r.variance.has_value(),
                      r.variance.value_or(0), r.percent.has_value(), r.percent.value_or(0), int(r.standing),
                      r.note.value_or(QString()), r.note.has_value());
}

namespace kind_rows {

// The test is for a plan being present, not for its size: a plan of 0 still counts, while a row
// with a variance but no plan gives nothing.
std::optional<double> countedVariance(const KindRow& row) { return row.plan ? row.variance : std::nullopt; }
std::optional<double> countedPercent(const KindRow& row) { return row.plan ? row.percent : std::nullopt; }

// Asks whether a percent exists, so 0 percent still shows its standing.
bool standingShown(const KindRow& row) { return countedPercent(row) && row.standing != PlanStanding::none; }

QString standingWord(PlanStanding standing) {
    // With no default case, compilers can warn when a PlanStanding value is added but not handled
    // here.
    switch (standing) {
        case PlanStanding::onPlan: return QStringLiteral("on plan");
        case PlanStanding::close: return QStringLiteral("close");
        case PlanStanding::behind: return QStringLiteral("behind");
        case PlanStanding::none: break;
    }
    return {};
}

QColor standingColour(PlanStanding standing, const ColorScheme& scheme, const AppColors& colours) {
    switch (standing) {
        case PlanStanding::onPlan: return colours.good;
        case PlanStanding::close: return colours.onWarnContainer;
        case PlanStanding::behind: return scheme.error;
        case PlanStanding::none: break;
    }
    return scheme.onSurfaceVariant;
}

QString planText(const KindRow& row) { return row.plan ? Fmt::bcm(*row.plan) : kDash; }

QString percentText(const KindRow& row) {
    const auto p = countedPercent(row);
    return p ? Fmt::percent(*p) : kDash;
}

}  // namespace kind_rows

// ---- divider ----

KindDivider::KindDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(21);
    setObjectName(QStringLiteral("kindRows.divider"));
}

void KindDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Row 10 of 21 leaves 10 on either side of the line, so this offset and the constructor's
    // height belong together.
    p.fillRect(QRect(0, 10, width(), 1), AppThemeContext::appColors(this).hairline);
}

// ---- one kind ----

namespace {

// A captioned column: the caption, 2, then the figure.
QVBoxLayout* figureColumn(const QString& caption, QWidget* parent) {
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 6, 0);
    col->setSpacing(0);
    // parent serves only to look up the theme. The caption gets its real parent once the caller
    // adds the column to an installed layout.
    const auto& t = AppThemeContext::of(parent);
    auto* c = cardText(caption, t.text.caption, t.scheme.onSurfaceVariant);
    c->setObjectName(QStringLiteral("kindRows.caption"));
    col->addWidget(c);
    col->addSpacing(2);
    return col;
}

QLabel* figure(const QString& text, const QString& key, const QWidget* place) {
    const auto& t = AppThemeContext::of(place);
    auto* l = cardText(text, t.text.bodyFigure, t.scheme.onSurface);
    l->setObjectName(key);
    return l;
}

}  // namespace

KindLine::KindLine(const KindRow& row, QWidget* parent) : QWidget(parent), row_(row) {
    setObjectName(QStringLiteral("kindRows.line"));
    const auto& t = AppThemeContext::of(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    head_ = new QHBoxLayout;
    head_->setContentsMargins(0, 0, 0, 0);
    head_->setSpacing(0);
    label_ = cardText(row.label, t.textTheme.titleSmall, t.textTheme.titleSmall.color.value_or(t.scheme.onSurface));
    label_->setObjectName(QStringLiteral("kindRows.label"));
    // Label at index 0, stretch at 1: placeParts() counts on this order when it inserts and
    // removes the standing word.
    head_->addWidget(label_);
    head_->addStretch(1);
    v->addLayout(head_);
    v->addSpacing(6);
    auto* figures = new QHBoxLayout;
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(0);
    auto* plan = figureColumn(QStringLiteral("PLAN"), this);
    plan_ = figure(QString(), QStringLiteral("kindRows.plan"), this);
    // Figures scale down to their column; they never wrap or cut.
    plan->addWidget(new FitWidth(plan_));
    auto* actual = figureColumn(QStringLiteral("ACTUAL"), this);
    actual_ = figure(QString(), QStringLiteral("kindRows.actual"), this);
    actual->addWidget(new FitWidth(actual_));
    auto* var = figureColumn(QStringLiteral("VAR"), this);
    // A layout of its own lets placeParts() swap a variance cell for a dash and back without
    // losing the place under the caption.
    varSlot_ = new QVBoxLayout;
    varSlot_->setContentsMargins(0, 0, 0, 0);
    var->addLayout(varSlot_);
    auto* pct = figureColumn(QStringLiteral("%"), this);
    percent_ = figure(QString(), QStringLiteral("kindRows.percent"), this);
    pct->addWidget(new FitWidth(percent_));
    for (QVBoxLayout* col : {plan, actual, var, pct}) {
        // Holds the figure up against its caption when another column is taller.
        col->addStretch(1);
        figures->addLayout(col, 1);
    }
    v->addLayout(figures);
    gaugeSlot_ = new QVBoxLayout;
    gaugeSlot_->setContentsMargins(0, 0, 0, 0);
    v->addLayout(gaugeSlot_);
    noteSlot_ = new QVBoxLayout;
    noteSlot_->setContentsMargins(0, 0, 0, 0);
    v->addLayout(noteSlot_);
    // Comes last, as it writes to the labels, head_ and the slots made above.
    placeParts();
}

void KindLine::take(const KindRow& row) {
    if (row == row_) return;
    row_ = row;
    placeParts();
}

void KindLine::placeParts() {
    const auto& t = AppThemeContext::of(this);
    const KindRow& r = row_;
    if (label_->text() != r.label) label_->setText(r.label);
    plan_->setText(kind_rows::planText(r));
    actual_->setText(Fmt::bcm(r.actual));
    percent_->setText(kind_rows::percentText(r));
    const bool shown = kind_rows::standingShown(r);
    const QColor standing = kind_rows::standingColour(r.standing, t.scheme, t.colors);
    // Set in both cases, so the colour of an earlier standing does not linger once the standing no
    // longer shows.
    AppTheme::setInk(percent_, shown ? standing : t.scheme.onSurface);

    // The standing word beside the label.
    if (shown && !word_) {
        word_ = cardText(QString(), t.text.detail, standing);
        word_->setObjectName(QStringLiteral("kindRows.standing"));
        // The row now reads label, gap, word, stretch, at indexes 0 to 3.
        head_->insertSpacing(1, 8);
        head_->insertWidget(2, word_, 0, Qt::AlignVCenter);
    } else if (!shown && word_) {
        delete word_;
        word_ = nullptr;
        // Deleting the word takes it out of the layout, but the gap is a separate item, still at
        // index 1. takeAt() passes ownership to the caller, hence the delete. Left in, gaps would
        // pile up each time the word came back.
        delete head_->takeAt(1);
    }
    // Also serves a word just made with empty text, and one kept while the standing moved, say
    // from close to behind.
    if (word_) {
        word_->setText(kind_rows::standingWord(r.standing));
        AppTheme::setInk(word_, standing);
    }

    // VAR: a variance cell, or "—".
    const auto variance = kind_rows::countedVariance(r);
    // Null on the first call and also when var_ is the dash label, so a non-null cell means a
    // variance is on show.
    auto* cell = qobject_cast<VarianceCell*>(var_);
    // A number over a number is updated in place. A number over a dash, a dash over a number and
    // the first call build anew. A dash over a dash matches neither branch and stays.
    if (variance && cell) {
        cell->setValue(*variance);
    } else if (variance || !var_ || cell) {
        delete varFit_;
        var_ = variance ? static_cast<QWidget*>(new VarianceCell(*variance, QString(), true, this))
                        : figure(kDash, QString(), this);
        var_->setObjectName(QStringLiteral("kindRows.var"));
        varFit_ = new FitWidth(var_, this);
        varSlot_->addWidget(varFit_);
    }

    // The gauge, while the standing shows.
    if (shown) {
        // A shown standing implies a counted percent, so the optional has a value here.
        const GaugeValue value{.value = *kind_rows::countedPercent(r), .marker = 100};
        if (gauge_) {
            gauge_->setValue(value);
        } else {
            gauge_ = new AchievementGauge({.value = value, .ranges = GaugeRanges::percent(), .thickness = 10}, this);
            // The gap above the gauge is the slot's margin and returns to 0 with the gauge, so a
            // kind without one has no blank strip.
            gaugeSlot_->setContentsMargins(0, 8, 0, 0);
            gaugeSlot_->addWidget(gauge_);
        }
    } else if (gauge_) {
        delete gauge_;
        gauge_ = nullptr;
        gaugeSlot_->setContentsMargins(0, 0, 0, 0);
    }

    // The note.
    const bool noted = r.note && !r.note->isEmpty();
    if (noted && !note_) {
        note_ = cardText(*r.note, t.text.caption, t.scheme.onSurfaceVariant, true);
        note_->setObjectName(QStringLiteral("kindRows.note"));
        noteSlot_->setContentsMargins(0, 6, 0, 0);
        noteSlot_->addWidget(note_);
    } else if (noted) {
        note_->setText(*r.note);
    } else if (note_) {
        delete note_;
        note_ = nullptr;
        noteSlot_->setContentsMargins(0, 0, 0, 0);
    }
}

// ---- the rows ----

KindRows::KindRows(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setObjectName(QStringLiteral("kindRows"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    build();
}

void KindRows::build() {
    Perf::note(QStringLiteral("build KindRows"));
    // The lines die with the body, so lines_ is cleared at once. Pointers from lines() hold only
    // until the next build().
    delete body_;
    lines_.clear();
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const auto& t = AppThemeContext::of(this);
    if (o_.loading) {
        for (int i = 0; i < kSkeletonKinds.size(); ++i) {
            if (i > 0) v->addWidget(new KindDivider);
            auto* kind = new QWidget;
            kind->setObjectName(QStringLiteral("kindRows.skeleton"));
            auto* k = new QVBoxLayout(kind);
            k->setContentsMargins(0, 0, 0, 0);
            k->setSpacing(0);
            auto* label = cardText(kSkeletonKinds[i], t.textTheme.titleSmall,
                                   t.textTheme.titleSmall.color.value_or(t.scheme.onSurface));
            label->setObjectName(QStringLiteral("kindRows.label"));
            k->addWidget(label);
            k->addSpacing(6);
            auto* figures = new QHBoxLayout;
            figures->setContentsMargins(0, 0, 0, 0);
            figures->setSpacing(0);
            // Same captions and order as KindLine, with the same 8 gap and thickness 10 for the
            // gauge below; change the two layouts together.
            for (const char* caption : {"PLAN", "ACTUAL", "VAR", "%"}) {
                auto* col = figureColumn(QString::fromLatin1(caption), kind);
                col->addWidget(new SkeletonLine(t.text.bodyFigure, std::nullopt, 44), 0, Qt::AlignLeft);
                col->addStretch(1);
                figures->addLayout(col, 1);
            }
            k->addLayout(figures);
            k->addSpacing(8);
            k->addWidget(new AchievementGaugeSkeletonBar(10));
            v->addWidget(kind);
        }
        body_ = new SkeletonCard(column);
    } else {
        for (int i = 0; i < o_.rows.size(); ++i) {
            if (i > 0) v->addWidget(new KindDivider);
            auto* line = new KindLine(o_.rows[i]);
            lines_.append(line);
            v->addWidget(line);
        }
        body_ = column;
    }
    layout()->addWidget(body_);
}

void KindRows::setRows(const QList<KindRow>& rows) {
    if (rows == o_.rows) return;
    // Compared before o_.rows is overwritten, as the old count is the one lines_ was built from.
    const bool sameShape = !o_.loading && rows.size() == o_.rows.size();
    o_.rows = rows;
    if (!sameShape) {
        // While loading, the rows are only stored; setLoading(false) later builds from them.
        if (!o_.loading) build();
        return;
    }
    // Rows are matched by position, not by label, so a reordered list rewrites the lines in place.
    // The count is unchanged and the skeleton ruled out, so lines_ has a line for each index.
    for (int i = 0; i < rows.size(); ++i) lines_[i]->take(rows[i]);
}

void KindRows::setLoading(bool loading) {
    if (loading == o_.loading) return;
    o_.loading = loading;
    // Rebuilds both ways, as the skeleton and the lines share no widgets.
    build();
}

}  // namespace qrd
