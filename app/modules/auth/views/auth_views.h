#pragma once
// The four screens of the sign-in road, each an AuthShell over its page
// controller. A view only shows what its controller holds and hands the
// user's input back to it.
#include <QWidget>

#include "app/modules/auth/controllers/auth_change_password_controller.h"
#include "app/modules/auth/controllers/auth_forgot_password_controller.h"
#include "app/modules/auth/controllers/auth_otp_controller.h"
#include "app/modules/auth/controllers/auth_sign_in_controller.h"

class QLabel;

namespace qrd {

class AuthButton;
class AuthField;
class AuthNoticeArea;
class AuthQuietButton;
class AuthShell;
class OtpInput;
class WindowPort;

class AuthSignInView : public QWidget {
    Q_OBJECT
public:
    AuthSignInView(AuthSignInController& controller, WindowPort* window = nullptr, QWidget* parent = nullptr);
    AuthShell* shell() const { return shell_; }

private:
    AuthSignInController& c_;
    AuthShell* shell_;
    AuthNoticeArea* notice_;
    AuthField* email_;
    AuthField* password_;
    AuthButton* submit_;
};

class AuthForgotPasswordView : public QWidget {
    Q_OBJECT
public:
    AuthForgotPasswordView(AuthForgotPasswordController& controller, WindowPort* window = nullptr,
                           QWidget* parent = nullptr);
    AuthShell* shell() const { return shell_; }

private:
    AuthShell* shell_;
};

class AuthOtpView : public QWidget {
    Q_OBJECT
public:
    AuthOtpView(AuthOtpController& controller, WindowPort* window = nullptr, QWidget* parent = nullptr);
    AuthShell* shell() const { return shell_; }
    OtpInput* input() const { return input_; }

private:
    void showResend();
    AuthOtpController& c_;
    AuthShell* shell_;
    OtpInput* input_;
    QLabel* countdown_;
    AuthQuietButton* resend_;
};

class AuthChangePasswordView : public QWidget {
    Q_OBJECT
public:
    AuthChangePasswordView(AuthChangePasswordController& controller, WindowPort* window = nullptr,
                           QWidget* parent = nullptr);
    AuthShell* shell() const { return shell_; }

private:
    AuthShell* shell_;
};

// The checklist of the password rules.
class PolicyChecklist : public QWidget {
    Q_OBJECT
public:
    explicit PolicyChecklist(QWidget* parent = nullptr);
    void setRules(const QList<auth_rules::PolicyLine>& rules);
    // "+At least 8 characters" for a met rule, "-..." for one not met.
    QStringList shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList shown_;
    QList<QWidget*> rows_;
};

}  // namespace qrd
