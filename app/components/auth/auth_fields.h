#pragma once
// The controls of the sign-in screens: the notice band, the labelled field,
// the primary button with its busy spinner, the quiet outlined button and
// the quiet text link. Colours and text come from the active theme.
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/auth/auth_glyph.h"
#include "app/components/auth/auth_notice_tone.h"

class QLabel;

namespace qrd {

// A tinted box with an icon and a wrapping message.
class AuthNoticeBand : public QFrame {
    Q_OBJECT
public:
    AuthNoticeBand(const QString& message, AuthNoticeTone tone, QWidget* parent = nullptr);
    void set(const QString& message, AuthNoticeTone tone);
    QString message() const;
    AuthNoticeTone tone() const { return tone_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AuthNoticeTone tone_;
    AuthGlyph* icon_;
    QLabel* text_;
};

// A screen's notice area: one band, or nothing (no size at all).
class AuthNoticeArea : public QWidget {
    Q_OBJECT
public:
    explicit AuthNoticeArea(QWidget* parent = nullptr);
    void showNotice(const QString& message, AuthNoticeTone tone);
    void clear();
    // The band while one is shown, else null.
    AuthNoticeBand* band() const { return band_->isHidden() ? nullptr : band_; }

private:
    AuthNoticeBand* band_;
};

struct AuthFieldOptions {
    QString label{};
    QString key{};  // object name of the text field
    std::optional<AuthGlyphKind> icon{};
    QString hint{};
    bool obscure = false;
    std::function<void()> onToggleObscure{};  // a show/hide button when set
    bool autofocus = false;
    bool emailKeyboard = false;
    std::function<void()> onSubmitted{};
};

// A label in upper case above a text field, and an error line under it.
class AuthField : public QWidget {
    Q_OBJECT
public:
    explicit AuthField(AuthFieldOptions options, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QString text() const;
    // Sets the text without echoing it back as an edit.
    void setText(const QString& text);
    void setObscure(bool obscure);
    bool obscure() const { return obscure_; }
    void setErrorText(const QString& text);  // empty hides the line
    QString errorText() const;
    // The show/hide button, when there is one.
    QAction* toggleAction() const { return toggle_; }

signals:
    void edited(const QString& text);

protected:
    void showEvent(QShowEvent* e) override;

private:
    AuthFieldOptions options_;
    QLineEdit* edit_;
    QLabel* error_;
    QAction* toggle_ = nullptr;
    bool obscure_ = false;
    bool focusedOnce_ = false;
};

// The primary button: 18 px of space above, then a filled button across the
// width at the control height. Without an action it is disabled; busy, it
// shows a spinner and keeps its fill.
class AuthButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int spaceAbove = 18;
    AuthButton(const QString& label, std::function<void()> onPressed, QWidget* parent = nullptr);

    void setAction(std::function<void()> onPressed);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    bool hasAction() const { return bool(action_); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    std::function<void()> action_;
    bool busy_ = false;
    int spinStep_ = 0;
    QTimer spin_;
};

// A secondary outlined button.
class AuthQuietButton : public QPushButton {
    Q_OBJECT
public:
    AuthQuietButton(const QString& label, std::function<void()> onPressed, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A quiet text link ("Forgot password?"), or the Back link with its arrow.
class AuthLink : public QPushButton {
    Q_OBJECT
public:
    AuthLink(const QString& label, std::function<void()> onPressed, bool backArrow = false,
             QWidget* parent = nullptr);
};

}  // namespace qrd
