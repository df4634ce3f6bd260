#pragma once
// The small parts the report pages with a message face share: a 1 px rule,
// the foot that carries the copy button on a narrow page, the centred
// message of a page with nothing to show, plain labels, padding, and the
// retiring of a part that is made again.
//
//   row->addWidget(new report_page_parts::Rule(Qt::Vertical));
//   auto* bar = new report_page_parts::CopyStrip(QStringLiteral("reports.diesel.copy_bar"), this);
//   auto* lock = report_page_parts::middle(lockIcon, QStringLiteral("reports.diesel.refused"), title, text);
#include <QMargins>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace qrd {

struct TextStyle;

namespace report_page_parts {

// A rule 1 px wide or tall in the outline-variant colour.
class Rule final : public QWidget {
public:
    explicit Rule(Qt::Orientation o, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A narrow page's foot: the copy button on the surface container under a
// rule in the outline-variant colour.
class CopyStrip final : public QWidget {
public:
    explicit CopyStrip(const QString& key, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A label showing the text as typed, in a style and colour.
QLabel* textLabel(const QString& text, const TextStyle& style, const QColor& colour, QWidget* parent = nullptr);

// A widget holding one child with margins around it.
QWidget* padded(QWidget* child, QMargins margins, QWidget* parent = nullptr);

// An icon (34 px, onSurfaceVariant), 12 px under it the title carrying the
// key (medium title style), 6 px under that the text (small style, muted),
// all centred. The box is named key + ".message", the icon key + ".icon",
// the text key + ".text"; `textOut` takes the text's label.
QWidget* middle(const QString& icon, const QString& key, const QString& title, const QString& text,
                QLabel** textOut = nullptr);

// The header bar's back arrow (20 px), title and copy button's icon (a check
// once copied, else the copy mark) in the theme `page` shows now.
void styleBar(const QWidget* page, QToolButton* back, QLabel* title, QPushButton* copy, int copyIconSize);

// The copy button in the header bar of a wide page; else full width and
// 44 px high in the copy bar at the foot, whose sides take the margin. The
// keyboard stays on the button when it moves.
void placeCopy(QPushButton* copy, QWidget* bar, QWidget* copyBar, bool wide, bool showBar, int margin);

// "Copied" or "Copy report", enabled when there is a text to copy; true when
// either changed (the icon is then painted again).
bool labelCopy(QPushButton* copy, bool copied, bool canCopy);

}  // namespace report_page_parts

}  // namespace qrd
