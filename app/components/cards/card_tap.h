#pragma once
// The tappable surface of the card kit: a button that holds an element and
// runs an action on a click, on Space and on Enter, reached by Tab. Framed,
// it is the rounded panel of a card itself (fill, border, corners of 16);
// bare, it is transparent and shows only its hover and pressed tints. Under
// the keyboard its edge takes the primary colour.
//
//   auto* row = new CardTap(content, {.onTap = [&] { open(); }, .radius = 8});
#include <QAbstractButton>
#include <QMargins>
#include <functional>

namespace qrd {

struct CardTapOptions {
    std::function<void()> onTap{};
    double radius = 12;
    bool framed = false;   // draw the panel's fill and border
    QMargins padding{};    // around the element
};

class CardTap : public QAbstractButton {
    Q_OBJECT
public:
    using Options = CardTapOptions;
    CardTap(QWidget* content, Options o, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    bool framed() const { return o_.framed; }
    void setOnTap(std::function<void()> onTap) { o_.onTap = std::move(onTap); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Options o_;
    QWidget* content_;
};

}  // namespace qrd
