#pragma once
// One box per digit of a one-time code: digits only, a paste spreads over
// the boxes from the first, typing moves on, Backspace in an empty box
// empties the box before it.
#include <QLineEdit>
#include <QList>
#include <QRect>
#include <QWidget>
#include <functional>

namespace qrd {

// Where the boxes and the separator go in a row `width` wide: each box an
// equal share of what the gaps (8 px) and the separator (20 px with 12 px
// either side) leave, height = width / 0.72.
struct OtpLayout {
    QList<QRect> boxes;
    QRect separator;  // the 20 x 2 bar
    int height = 0;
};
OtpLayout otpLayout(int width, int length);

class OtpInput : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int length = 8;
        std::function<void(const QString&)> onChanged{};
        std::function<void(const QString&)> onCompleted{};
    };
    explicit OtpInput(Options options, QWidget* parent = nullptr);

    // The boxes' texts joined in order.
    QString value() const;
    // Empties every box, focuses the first when on screen and reports the
    // empty code (never as completed).
    void clear();
    void setHasError(bool hasError);
    bool hasError() const { return hasError_; }
    void setInputEnabled(bool enabled);
    QLineEdit* box(int index) const { return boxes_[index]; }
    int length() const { return int(boxes_.size()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return otpLayout(width, length()).height; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void onBoxChanged(int index, const QString& text);
    void setBox(int index, const QString& text);
    void focusBox(int index);
    void emitCode();
    void restyle();

    Options options_;
    QList<QLineEdit*> boxes_;
    QList<QString> held_;  // each box's digits as last accepted
    bool hasError_ = false;
    bool focusedOnce_ = false;
    int focusBeforeDisabled_ = -1;
};

}  // namespace qrd
