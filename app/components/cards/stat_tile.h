#pragma once
// One headline figure: an upper-case label, a large value with its unit and
// a grey sub-line, framed as its own card or bare inside a strip; and its
// skeleton form while the figure loads.
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

namespace qrd {

struct StatTileOptions {
    QString label{};
    QString value{};  // already formatted; empty in a skeleton
    std::optional<QString> unit{};
    std::optional<QString> sub{};  // an empty text counts as absent
    bool framed = false;
    int labelLines = 1;
    int subLines = 2;
    bool loading = false;
    int skeletonSubLines = 0;
    QString key{};  // the tile's element key (object name)
    std::optional<QColor> valueColor{};  // none: the figure style's own colour
    bool smallValue = false;             // the value in the smaller title style (a word, not a figure)
};

// Text cut to at most `lines` lines, the last one ending in an ellipsis.
class LineLimitedText : public QWidget {
    Q_OBJECT
public:
    LineLimitedText(const QString& text, int lines, QWidget* parent = nullptr);
    QString text() const { return text_; }
    int maxLines() const { return lines_; }
    // The lines drawn at a width.
    QStringList shownLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    int lines_;
};

class StatTile : public QWidget {
    Q_OBJECT
public:
    using Options = StatTileOptions;
    explicit StatTile(Options o, QWidget* parent = nullptr);

    const Options& options() const { return o_; }
    QString labelText() const;          // as shown: upper case
    QString valueText() const { return o_.value; }
    std::optional<QString> subText() const;  // none when absent or empty
    bool loading() const { return o_.loading; }
    // The colour the value is drawn in.
    QColor valueColor() const;
    // A new figure for the tile shown in place (not in the skeleton form).
    void setValue(const QString& value, const std::optional<QString>& unit);

private:
    Options o_;
};

}  // namespace qrd
