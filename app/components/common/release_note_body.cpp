/*
 * Turns a parsed release note into a column of labels and bullet dots. The constructor builds the
 * widgets line by line and tags each label with the kind of its line, leaving fonts, text colour
 * and dot heights to restyle(). That method reads the kind back, so a theme change restyles the
 * same widgets without parsing the body again.
 */
#include "app/components/common/release_note_body.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/components/common/layout_builders.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {
namespace {

using release_note_markup::LineKind;

// The bullet: a 4 × 4 px filled circle, 2 px from the left and 7 px from the
// top of its 15 px column (2 + 4 + 9 before the text).
class BulletDot : public QWidget {
public:
    // Only the width is fixed here; restyle() sets the height from the text's line height.
    BulletDot() { setFixedWidth(15); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& s = AppThemeContext::scheme(this);
        const QColor c = s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(2, 7, 4, 4));
    }
};

const TextStyle& styleOf(const TextTheme& t, LineKind kind) {
    switch (kind) {
        case LineKind::heading1: return t.titleLarge;
        case LineKind::heading2: return t.titleMedium;
        case LineKind::heading3: return t.titleSmall;
        default: return t.bodyMedium;
    }
}

}  // namespace

QString ReleaseNoteBody::richTextOf(const QList<release_note_markup::Span>& spans) {
    QString html;
    for (const auto& s : spans) {
        // Escaped before the bold span goes round it, so the note's own angle brackets show as
        // text and only the span added here acts as markup.
        const QString text = s.text.toHtmlEscaped();
        html += s.bold ? QStringLiteral("<span style=\"font-weight:700\">%1</span>").arg(text) : text;
    }
    return html;
}

ReleaseNoteBody::ReleaseNoteBody(const QString& body, QWidget* parent)
    : QWidget(parent), lines_(release_note_markup::parse(body)) {
    setObjectName(QStringLiteral("release_note.body"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto& line : lines_) {
        // A gap makes no label, so labels_ can be shorter than lines_ and the two must not be
        // paired by index. That is why each label carries its own kind.
        if (line.kind == LineKind::gap) {
            column->addSpacing(10);
            continue;
        }
        auto* label = new QLabel(richTextOf(line.spans));
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setProperty("markupKind", int(line.kind));
        labels_.append(label);
        switch (line.kind) {
            case LineKind::heading1:
            case LineKind::heading2:
            case LineKind::heading3:
                column->addSpacing(6);
                column->addWidget(label);
                column->addSpacing(4);
                break;
            case LineKind::bullet: {
                auto* dot = new BulletDot;
                dots_.append(dot);
                auto* row = Row{dot, Flex{label, 1}}.build();
                // Keeps the dot beside the first line when the text wraps.
                row->setAlignment(dot, Qt::AlignTop);
                column->addLayout(row);
                column->addSpacing(4);
                break;
            }
            default:
                column->addWidget(label);
                column->addSpacing(2);
                break;
        }
    }
    // Must come last, as it walks the finished labels_ and dots_.
    restyle();
}

void ReleaseNoteBody::restyle() {
    const AppThemeData& theme = AppThemeContext::of(this);
    for (QLabel* label : labels_) {
        const auto kind = LineKind(label->property("markupKind").toInt());
        AppTheme::styleText(label, styleOf(theme.textTheme, kind), theme.scheme.onSurface);
    }
    // The circle ends at 7 + 4 = 11 px, so a lower dot would cut it off; a line height of 20 gives
    // 20.
    for (QWidget* dot : dots_) dot->setFixedHeight(std::max(11, int(theme.textTheme.bodyMedium.lineHeight)));
}

void ReleaseNoteBody::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(e);
}

}  // namespace qrd
