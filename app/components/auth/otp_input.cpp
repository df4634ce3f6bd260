/*
 * Holds a one-time code in a row of single-digit line edits and reports it through callbacks. A
 * text change in an edit goes to onBoxChanged, which keeps the digits, stores them through setBox,
 * moves the focus and lets emitCode tell the owner. held_ is the accepted state that value()
 * joins, and the edits mirror it. Resizing and painting both ask otpLayout, so the bar stays in
 * the gap left between the boxes.
 */
#include "app/components/auth/otp_input.h"

#include <QKeyEvent>
#include <QPainter>
#include <utility>

#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {
constexpr int kGap = 8;
constexpr int kBarWidth = 20;
constexpr int kBarMargin = 12;
constexpr double kAspect = 0.72;

// Takes ASCII 0 to 9 only; QChar::isDigit would let digits of other scripts through as well.
QString digitsOf(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    }
    return out;
}

QColor outlineOf(const ColorScheme& s) { return s.outline.isValid() ? s.outline : s.onSurface; }
}  // namespace

// length is a divisor here, so it must be at least 1. A row 344 wide with 8 digits leaves 236 px
// for the boxes, 29.5 each, and the height rounds to 41.
OtpLayout otpLayout(int width, int length) {
    OtpLayout out;
    const int half = length / 2;
    const int separator = kBarWidth + 2 * kBarMargin;
    const int free = std::max(0, width - kGap * length - separator);  // length + 1 items, length gaps
    const double boxWidth = double(free) / length;
    out.height = int(std::lround(boxWidth / kAspect));
    double x = 0;
    for (int i = 0; i < length; ++i) {
        if (i == half) {
            out.separator = QRect(int(std::lround(x + kBarMargin)), out.height / 2 - 1, kBarWidth, 2);
            x += separator + kGap;
        }
        // Both edges are rounded rather than the width, so that rounding errors do not add up: at
        // 29.5 px the first box is 30 wide, the second runs from 38 to 67, and the last still ends
        // at 344.
        out.boxes << QRect(int(std::lround(x)), 0, int(std::lround(x + boxWidth)) - int(std::lround(x)), out.height);
        x += boxWidth + kGap;
    }
    return out;
}

OtpInput::OtpInput(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("auth.otp"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (int i = 0; i < options_.length; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("auth.otp.%1").arg(i + 1));
        box->setAlignment(Qt::AlignCenter);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        box->setTextMargins(0, 0, 0, 0);
        box->setAccessibleName(QStringLiteral("Digit %1").arg(i + 1));
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString& t) { onBoxChanged(i, t); });
        boxes_ << box;
        held_ << QString();
    }
    restyle();
}

QString OtpInput::value() const {
    QString code;
    for (const QString& h : held_) code += h;
    return code;
}

void OtpInput::setBox(int index, const QString& text) {
    held_[index] = text;
    QLineEdit* box = boxes_[index];
    // Keeps this write from coming back into onBoxChanged through textChanged.
    const QSignalBlocker quiet(box);
    box->setText(text);
    box->deselect();
    box->setCursorPosition(int(text.size()));
}

void OtpInput::focusBox(int index) {
    boxes_[index]->setFocus(Qt::OtherFocusReason);
    // With the old digit selected, the next one typed replaces it; two digits in one box would be
    // spread like a paste.
    boxes_[index]->selectAll();
}

void OtpInput::onBoxChanged(int index, const QString& text) {
    const QString digits = digitsOf(text);
    if (digits == held_[index]) {  // only signs or letters came in: no change
        setBox(index, digits);
        return;
    }
    if (digits.size() >= 2) {
        // Fills from the first box, whichever box got the text: 123 fills three boxes, empties the
        // rest and focuses the fourth. Digits past the last box are dropped.
        for (int k = 0; k < length(); ++k) setBox(k, k < digits.size() ? QString(digits[k]) : QString());
        focusBox(std::min<int>(int(digits.size()), length() - 1));
        emitCode();
        return;
    }
    setBox(index, digits);
    if (digits.size() == 1 && index < length() - 1) focusBox(index + 1);
    emitCode();
}

bool OtpInput::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int index = int(boxes_.indexOf(static_cast<QLineEdit*>(watched)));
        // Backspace in a filled box is left to the edit itself. Auto-repeat is left out so that a
        // held key does not run back through the row.
        if (index >= 1 && key->key() == Qt::Key_Backspace && !key->isAutoRepeat() && held_[index].isEmpty()) {
            setBox(index - 1, QString());
            focusBox(index - 1);
            emitCode();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OtpInput::emitCode() {
    const QString code = value();
    if (options_.onChanged) options_.onChanged(code);
    // A box holds at most one digit, so a code of full length means that no box is empty.
    if (code.size() == length() && options_.onCompleted) options_.onCompleted(code);
}

void OtpInput::clear() {
    for (int k = 0; k < length(); ++k) {
        setBox(k, QString());
        boxes_[k]->setCursorPosition(0);
    }
    if (isVisible()) focusBox(0);
    if (options_.onChanged) options_.onChanged(QString());
}

void OtpInput::setHasError(bool hasError) {
    if (hasError_ == hasError) return;
    hasError_ = hasError;
    restyle();
}

void OtpInput::setInputEnabled(bool enabled) {
    // A disabled box loses the focus; it comes back where it was.
    if (!enabled) {
        // Has to run before the boxes are disabled, because disabling takes the focus away.
        for (int i = 0; i < length(); ++i) {
            if (boxes_[i]->hasFocus()) focusBeforeDisabled_ = i;
        }
    }
    for (QLineEdit* box : boxes_) box->setEnabled(enabled);
    if (enabled && focusBeforeDisabled_ >= 0) {
        // The exchange forgets the place, so a second enabling does not pull the focus back again.
        focusBox(std::exchange(focusBeforeDisabled_, -1));
    }
}

void OtpInput::restyle() {
    // The boxes' frame and ink are the theme's (roles "otpBox" and
    // "otpBoxError"); the figure's face is the entry figure style's.
    const AppThemeData& theme = AppThemeContext::of(this);
    const QFont figure = theme.text.entryFigure.font();
    for (QLineEdit* box : boxes_) {
        box->setFont(figure);
        AppTheme::setRole(box, hasError_ ? "otpBoxError" : "otpBox");
    }
    update();
}

QSize OtpInput::sizeHint() const { return {344, heightForWidth(344)}; }
QSize OtpInput::minimumSizeHint() const { return {200, heightForWidth(200)}; }

void OtpInput::resizeEvent(QResizeEvent*) {
    const OtpLayout l = otpLayout(width(), length());
    for (int i = 0; i < length(); ++i) boxes_[i]->setGeometry(l.boxes[i]);
    updateGeometry();
}

void OtpInput::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(otpLayout(width(), length()).separator, outlineOf(AppThemeContext::scheme(this)));
}

void OtpInput::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Later shows leave the focus where it is.
    if (!focusedOnce_) {
        focusedOnce_ = true;
        boxes_[0]->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace qrd
