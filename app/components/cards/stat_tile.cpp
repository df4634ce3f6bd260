#include "app/components/cards/stat_tile.h"

#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/theme/app_tokens.h"
#include "app/theme/app_theme.h"
#include "app/components/common/paint_colour.h"

namespace qrd {

namespace {

// The value and its unit on one line, scaled down to the width it is given
// (never wrapped or clipped), anchored left, on a shared baseline.
class ValueLine : public QWidget {
public:
    ValueLine(const QString& value, const std::optional<QString>& unit, const QColor& color, bool small,
              QWidget* parent)
        : QWidget(parent), value_(value), unit_(unit.value_or(QString())) {
        const auto& text = AppThemeContext::appText(this);
        const TextStyle& style = small ? AppThemeContext::of(this).textTheme.titleMedium : text.kpiFigure;
        valueFont_ = style.font();
        valueColor_ = color;
        unitFont_ = text.unit.font();
        lineHeight_ = int(std::ceil(text.kpiFigure.lineHeight));
        setObjectName(QStringLiteral("stat.value"));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {naturalWidth(), lineHeight_}; }
    void setTexts(const QString& value, const QString& unit) {
        if (value == value_ && unit == unit_) return;
        value_ = value;
        unit_ = unit;
        updateGeometry();
        update();
    }
    QSize minimumSizeHint() const override { return {0, lineHeight_}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const qreal natural = naturalWidth();
        const qreal scale = natural > width() && natural > 0 ? width() / natural : 1.0;
        p.scale(scale, scale);
        const QFontMetricsF vm(valueFont_);
        const qreal baseline = (lineHeight_ - vm.height()) / 2 + vm.ascent();
        p.setFont(valueFont_);
        p.setPen(paintColour(this, valueColor_));
        p.drawText(QPointF(0, baseline), value_);
        if (!unit_.isEmpty()) {
            p.setFont(unitFont_);
            p.setPen(AppThemeContext::scheme(this).onSurfaceVariant);
            p.drawText(QPointF(vm.horizontalAdvance(value_) + 6, baseline), unit_);
        }
    }

private:
    int naturalWidth() const {
        qreal w = QFontMetricsF(valueFont_).horizontalAdvance(value_);
        if (!unit_.isEmpty()) w += 6 + QFontMetricsF(unitFont_).horizontalAdvance(unit_);
        return int(std::ceil(w));
    }
    QString value_;
    QString unit_;
    QFont valueFont_;
    QFont unitFont_;
    QColor valueColor_;
    int lineHeight_ = 32;
};

QWidget* captionText(const QString& text, int lines, const QString& key, QWidget* parent) {
    auto* label = new LineLimitedText(text, lines, parent);
    label->setObjectName(key);
    const auto& style = AppThemeContext::appText(parent).caption;
    label->setFont(style.font());
    AppTheme::setInk(label, AppThemeContext::scheme(parent).onSurfaceVariant);
    return label;
}

}  // namespace

LineLimitedText::LineLimitedText(const QString& text, int lines, QWidget* parent)
    : QWidget(parent), text_(text), lines_(std::max(1, lines)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList LineLimitedText::shownLines(int width) const {
    QStringList out;
    if (text_.isEmpty() || width <= 0) return out;
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (out.size() == lines_ - 1) {
            // The last line takes the rest, cut with an ellipsis.
            const QString rest = text_.mid(line.textStart()).trimmed();
            out.append(QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        out.append(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

int LineLimitedText::heightForWidth(int width) const {
    const int lines = std::max<qsizetype>(1, shownLines(width).size());
    return lines * QFontMetrics(font()).lineSpacing();
}

QSize LineLimitedText::sizeHint() const {
    const QFontMetrics fm(font());
    const int w = std::min(fm.horizontalAdvance(text_), 400);
    return {w, heightForWidth(std::max(1, w))};
}

QSize LineLimitedText::minimumSizeHint() const { return {0, QFontMetrics(font()).lineSpacing()}; }

void LineLimitedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    int y = 0;
    for (const auto& line : shownLines(width())) {
        p.drawText(QRect(0, y, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   line);
        y += fm.lineSpacing();
    }
}

StatTile::StatTile(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    if (!o_.key.isEmpty()) setObjectName(o_.key);
    auto* column = new QWidget(this);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(captionText(labelText(), o_.labelLines, QStringLiteral("stat.label"), column));
    v->addSpacing(4);
    if (o_.loading) {
        const auto& figure = AppThemeContext::appText(this).kpiFigure;
        auto* bar = new SkeletonBox({std::nullopt, 0.55, 0.62 * figure.size, 6, false}, column);
        bar->setMaximumWidth(140);
        bar->setFixedHeight(int(std::ceil(SkeletonLine::lineBox(figure))));
        v->addWidget(bar, 0, Qt::AlignLeft);
        for (int i = 0; i < o_.skeletonSubLines; ++i) {
            v->addSpacing(6);
            const bool last = i == o_.skeletonSubLines - 1;
            v->addWidget(new SkeletonLine(AppThemeContext::appText(this).caption, last ? 0.5 : 0.8, std::nullopt, column));
        }
    } else {
        v->addWidget(new ValueLine(o_.value, o_.unit, valueColor(), o_.smallValue, column));
        if (const auto sub = subText()) {
            v->addSpacing(6);
            v->addWidget(captionText(*sub, o_.subLines, QStringLiteral("stat.sub"), column));
        }
    }
    v->addStretch(1);

    QWidget* body = column;
    if (o_.loading) body = new SkeletonCard(column, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (o_.framed) {
        PanelCardOptions frame;
        frame.inset = 16;
        outer->addWidget(new PanelCard(body, frame, this));
    } else {
        column->layout()->setContentsMargins(12, 10, 12, 10);
        outer->addWidget(body);
    }
}

QString StatTile::labelText() const { return o_.label.toUpper(); }

void StatTile::setValue(const QString& value, const std::optional<QString>& unit) {
    if (o_.loading) return;
    o_.value = value;
    o_.unit = unit;
    if (auto* line = dynamic_cast<ValueLine*>(findChild<QWidget*>(QStringLiteral("stat.value"))))
        line->setTexts(value, unit.value_or(QString()));
}

QColor StatTile::valueColor() const {
    if (o_.valueColor) return *o_.valueColor;
    return AppThemeContext::appText(this).kpiFigure.color.value_or(AppThemeContext::scheme(this).onSurface);
}

std::optional<QString> StatTile::subText() const {
    if (!o_.sub || o_.sub->isEmpty()) return std::nullopt;
    return o_.sub;
}

}  // namespace qrd
