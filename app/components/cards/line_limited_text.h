#pragma once
// A text of the card kit cut to a number of lines, the last one ending in
// an ellipsis; its font and colour are the widget's own (styleText, setInk).
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>

namespace qrd {

// Text cut to at most `lines` lines, the last one ending in an ellipsis.
class LineLimitedText : public QWidget {
    Q_OBJECT
public:
    LineLimitedText(const QString& text, int lines, QWidget* parent = nullptr);
    QString text() const { return text_; }
    int maxLines() const { return lines_; }
    // A new text in place (laid out and repainted when it differs).
    void setText(const QString& text);
    // The width of the text on one line.
    int naturalWidth() const;
    // The lines drawn at a width. They are laid out once for each text, font
    // and width: a layout pass asks for the same widths many times.
    QStringList shownLines(int width) const;
    // How often it asked for the lines at a width it did not keep, for tests.
    int layouts() const { return layouts_; }
    // The lines of `text` in `font` cut to `lines` at `width`, laid out in
    // full; what a text shows unless it fits on one line or its lines are
    // known from another text of the same words, font and cap.
    static QStringList laidOut(const QString& text, const QFont& font, int lines, int width);
    // How often any text was laid out in full, and forgetting the lines
    // known (tests).
    static int passes();
    static void forgetShared();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // A font that arrives later (the application sheet's text role, applied
    // when the widget is polished) asks for the height of its lines again.
    void changeEvent(QEvent* event) override;

private:
    QStringList layOut(int width) const;
    void forget() const;

    QString text_;
    int lines_;
    struct Shown {
        int width = -1;
        QStringList lines;
    };
    // What the cached lines and width were made with besides the text.
    mutable QFont laidFont_;
    mutable std::array<Shown, 8> shown_{};
    mutable int next_ = 0;
    mutable int natural_ = -1;
    mutable int layouts_ = 0;
};

}  // namespace qrd
