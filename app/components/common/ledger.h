#pragma once
// The quiet, list-like furniture of the profile, settings and updates pages.
#include "app/components/common/section_card.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace qrd {

class LedgerSection : public QWidget {
    Q_OBJECT
public:
    LedgerSection(const QString& title, const QList<QWidget*>& children, const QString& subtitle = {},
                  bool first = false, QWidget* parent = nullptr);
};

class LedgerFact : public QWidget {
    Q_OBJECT
public:
    LedgerFact(const QString& label, const QString& value, bool last = false, bool figures = false,
               bool loading = false, QWidget* parent = nullptr);
};

class LedgerRule : public QWidget {
    Q_OBJECT
public:
    explicit LedgerRule(QWidget* parent = nullptr);
};

class LedgerIdentity : public PanelCard {
    Q_OBJECT
public:
    LedgerIdentity(const QString& initials, const QString& name, const QString& tag, QWidget* parent = nullptr);
};

class LedgerDangerButton : public QPushButton {
    Q_OBJECT
public:
    LedgerDangerButton(const QString& label, std::function<void()> action, bool busy = false,
                       bool withIcon = false, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return busy_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString label_;
    bool busy_;
    bool withIcon_;
    std::function<void()> action_;
};

// Reached by Tab; a click, Space or Enter runs its action.
class LedgerIndexRow : public QWidget {
    Q_OBJECT
public:
    LedgerIndexRow(const QString& title, const QString& detail, std::function<void()> onTap,
                   QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    std::function<void()> onTap_;
};

// Rows one under the other with a divider between each two.
class LedgerIndex : public QWidget {
    Q_OBJECT
public:
    explicit LedgerIndex(const QList<QWidget*>& rows, QWidget* parent = nullptr);
    int dividerCount() const { return dividers_; }

private:
    int dividers_ = 0;
};

// Makes `scroll` a ledger page: frameless, the keyboard passing straight to
// its controls, its content ("<name>.body", whose margins are the page's
// to set) holding one column ("<name>.column") at most maxWidth wide and
// centred. Answers the column's layout.
QVBoxLayout* ledgerPage(QScrollArea* scroll, const QString& name, int maxWidth);
// The page's outer margin: 20 px on the desktop form factor, 14 px otherwise.
int ledgerMargin(const QWidget* place);

// A 1 px horizontal line in the scheme's outlineVariant.
QWidget* makeDivider(QWidget* parent = nullptr);

}  // namespace qrd
