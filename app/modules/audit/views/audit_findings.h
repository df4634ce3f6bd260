#pragma once
// The findings of one check on the audit page and what a reader does with
// one: the check's card with its rows (20 at first, 20 more per press), each
// finding's severity, sentence, where and when, facts and note, the "What it
// changes" block of a refused capture with what restoring would change, the
// explanation dialog, and the restore of refused captures with its
// confirmation and snack bars.
//
// The findings, the rights and the backend calls are AuditController's; the
// words are audit_figures' and refusal_preview's. Every text that holds
// people's words (sentences, notes, facts, preview lines) is shown as plain
// text, never as markup.
//
//   auto* card = new _CheckCard(controller, audit_figures::auditCheck(code), findings);
//   card->setFindings(newer);   // rows kept where they show the same
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <memory>
#include <vector>
#include <optional>

#include "app/components/common/app_dialog.h"
#include "app/components/common/section_card.h"
#include "app/components/forms/field_parts.h"  // the dialogs' layer, whole for their QPointer
#include "app/components/forms/text_controller.h"
#include "app/modules/audit/audit_figures.h"
#include "app/modules/audit/audit_finding.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTextLayout;
class QVBoxLayout;

namespace qrd {

class AppTextField;
class AuditController;
class ProgressRing;

namespace audit_view {

inline constexpr int kFirstRows = 20;  // a card's rows at first
inline constexpr int kMoreRows = 20;   // added by each "Show more"
inline constexpr int kCompactRowBelow = 560;
inline constexpr int kPillBox = 78;
inline constexpr int kFactLabelWidth = 150;
inline constexpr int kExplainWidth = 480;
inline constexpr int kRestoreWidth = 560;

inline const QString kExplainOpen = QStringLiteral("Explain this");
inline const QString kExplainEdit = QStringLiteral("Edit the explanation");
inline const QString kNoteLabel = QStringLiteral("Explanation");
inline const QString kNoteHint = QStringLiteral("Truck moved faces at 07:30; both pairings are right");
inline const QString kNoteFoot =
    QStringLiteral("The finding stays on record, marked explained with your name. Nothing in the shift changes.");
inline const QString kNoteTooShort = QStringLiteral("Say what happened, so the next reader knows.");
inline const QString kNoteNotSaved = QStringLiteral(
    "Not saved -- the server could not be reached or refused it. Your words are still here; try again.");
inline const QString kPreviewFailed =
    QStringLiteral("Could not read what it changes: the server could not be reached.");
inline const QString kRestoreTitle = QStringLiteral("Restore to the shift");
inline const QString kNotRestoredUnreachable =
    QStringLiteral("Not restored: the server could not be reached. Nothing changed; try again.");

// "A closing reading below the opening. · 3 found, 1 serious": the serious
// count takes explained serious findings too.
QString checkCaption(const AuditCheck& check, const QList<AuditFinding>& findings);
// "Show 20 more of 45" with `left` findings not shown yet.
QString showMoreLabel(qsizetype left);
// The length of the finding's "ids" list (0 when absent).
int idsCount(const AuditFinding& finding);
// "1 row", "3 rows".
QString rowsWord(int n);
// The confirmation's quiet text about what a restore does.
QString restoreExplanation(int n);
// The snack bar after a restore the server answered.
QString restoreMessage(const AuditRestore& answer);
// The snack bar after a restore that failed: a refusal said in its own
// words, an unreachable server (or anything else) as kNotRestoredUnreachable.
QString restoreFailure(const std::exception_ptr& failure);
// "Explained by Thandi · Mon 3 Feb 14:05", the parts present.
QString explainedLine(const AuditFinding& finding);
// "Explain" for an open finding, "Edit note" for an explained one.
QString explainLabel(const AuditFinding& finding);

enum class PillTone { serious, minor, explained };
// Explained wins over serious.
PillTone pillTone(bool serious, bool explained);

}  // namespace audit_view

// A fully rounded chip: green once explained, else red for serious and
// amber for minor.
class _SeverityPill : public QWidget {
public:
    _SeverityPill(bool serious, const QString& text, bool explained, QWidget* parent = nullptr);
    void setState(bool serious, const QString& text, bool explained);
    QString text() const { return text_; }
    audit_view::PillTone tone() const { return audit_view::pillTone(serious_, explained_); }
    // The fill and ink it paints in now.
    QColor fill() const;
    QColor ink() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    bool serious_;
    QString text_;
    bool explained_;
};

// Labelled lines: the label above its value when compact, else in a
// column 150 wide beside it. Drawn as text in one widget (a row of a card
// may carry eight of them), never as markup. Each text is shaped once for
// the font and kept; a new width only breaks its lines again, and a text
// that fits on one line is not broken at all.
class _Facts : public QWidget {
public:
    _Facts(const QList<AuditFact>& facts, bool compact, QWidget* parent = nullptr);
    ~_Facts() override;
    void setFacts(const QList<AuditFact>& facts, bool compact);
    const QList<AuditFact>& facts() const { return facts_; }
    bool compact() const { return compact_; }
    // Where the i-th label and value are drawn at the widget's width.
    QRect labelRect(int i) const;
    QRect valueRect(int i) const;
    // How many texts this widget shaped itself (not found shaped), for tests.
    int shapes() const { return shapes_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    // One text shaped once, shared by every fact list showing the same
    // words in the same font (a card's rows repeat their labels and often
    // their values); its lines broken again only for a new width.
    struct Text;
    struct Placed {
        int width = -1;
        QList<std::pair<QRect, QRect>> rects;
        int height = 0;
    };
    void shape() const;
    const Placed& placed(int width) const;
    QList<AuditFact> facts_;
    bool compact_;
    mutable QFont font_;
    mutable std::vector<std::shared_ptr<Text>> texts_;  // label and value of each fact in turn
    mutable Placed placed_;
    mutable int shapes_ = 0;
};

// The state of a finding's preview read: its skeleton until answered, then
// the preview, or the failure's sentence.
class _PreviewLoader : public QWidget {
public:
    _PreviewLoader(AuditController& controller, const AuditFinding& finding, QWidget* parent = nullptr);
    enum class State { waiting, failed, shown };
    State state() const { return state_; }

private:
    void show(QWidget* part);
    State state_ = State::waiting;
    QVBoxLayout* column_;
    QPointer<QWidget> part_;
};

// The "What it changes" button and, while open, the preview under it.
class _WhatItChanges : public QWidget {
public:
    _WhatItChanges(AuditController& controller, const AuditFinding& finding, QWidget* parent = nullptr);
    bool isOpen() const { return loader_ != nullptr; }
    void toggle();
    QPushButton* button() const { return button_; }
    _PreviewLoader* loader() const { return loader_; }
    // The finding a later open reads, when the row shows a newer copy.
    void setFinding(const AuditFinding& finding) { finding_ = finding; }
    // Another finding in the same place: closed, named for it.
    void rebind(const AuditFinding& finding);
    void close();

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    AuditController& controller_;
    AuditFinding finding_;
    QPushButton* button_;
    QPointer<_PreviewLoader> loader_;
    QVBoxLayout* column_;
};

// One finding: its pill, sentence, where and facts, "What it changes" for
// a refused capture, its note, and "Explain" and (for one who may) "Restore".
class _FindingRow : public QWidget {
public:
    _FindingRow(AuditController& controller, const AuditFinding& finding, bool last, QWidget* parent = nullptr);
    // A newer copy of the finding, or the last flag changed: the parts whose
    // inputs changed are updated in place, the rest kept (an open "What it
    // changes" stays open).
    // A finding of another key takes the row over in place: its parts
    // show the new finding, its controls are named for it, and "What it
    // changes" closes.
    void show(const AuditFinding& finding, bool last);
    void setLast(bool last);
    // Back as a row shown afresh: "What it changes" closed.
    void startAgain();

    const AuditFinding& finding() const { return finding_; }
    bool last() const { return last_; }
    bool compact() const { return compact_; }
    _SeverityPill* pill() const { return pill_; }
    QPushButton* explainButton() const { return explain_; }
    QPushButton* restoreButton() const { return restore_; }
    _WhatItChanges* changes() const { return changes_; }
    _Facts* facts() const { return facts_; }
    QWidget* explainedBox() const { return explained_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void placeParts();
    void showRestore();
    void showNote();
    void showWhere();

    AuditController& controller_;
    AuditFinding finding_;
    bool last_;
    bool compact_ = false;
    bool placed_ = false;
    QGridLayout* grid_;
    _SeverityPill* pill_;
    QWidget* content_;
    QVBoxLayout* contentColumn_;
    QLabel* sentence_;
    QLabel* where_ = nullptr;
    _Facts* facts_ = nullptr;
    _WhatItChanges* changes_ = nullptr;
    QWidget* explained_ = nullptr;
    QLabel* explainedLine_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* actions_;
    QHBoxLayout* actionRow_;
    QPushButton* explain_;
    QPushButton* restore_ = nullptr;
    ProgressRing* restoreRing_ = nullptr;
    QString whereShown_;
};

class _RowsStack;

// The findings of one check in a titled card: the first rows, and a button
// that shows 20 more. The rows stand in holders of 20, stacked without a
// layout: the rows a press adds come in one holder, shown at once, laid out
// and painted on their own, and the rows above are not laid out again.
class _CheckCard : public SectionCard {
public:
    _CheckCard(AuditController& controller, const AuditCheck& check, const QList<AuditFinding>& findings,
               QWidget* parent = nullptr);
    // The check's findings as listed now: rows of the same key are kept and
    // updated in place, the shown count stays.
    void setFindings(const QList<AuditFinding>& findings);
    void showMore();
    // As if made anew: 20 rows shown, each closed.
    void startAgain();

    const AuditCheck& check() const { return check_; }
    int shown() const;
    QString caption() const;
    QPushButton* moreButton() const { return more_; }
    QList<_FindingRow*> rows() const;

private:
    // recheck: kept rows look at their finding, the rights and the site
    // again; otherwise only their last flag moves.
    void lay(bool recheck);

    AuditController& controller_;
    AuditCheck check_;
    QList<AuditFinding> findings_;
    int shownLimit_ = audit_view::kFirstRows;
    QLabel* caption_ = nullptr;
    _RowsStack* rowsBox_;
    QPushButton* more_;
    QHash<QString, _FindingRow*> rows_;
    QList<_FindingRow*> order_;
};

// The dialog in which a reader files or edits a finding's explanation.
class _ExplainDialog : public AppDialog {
public:
    _ExplainDialog(AuditController& controller, const AuditFinding& finding, QWidget* context);
    // Files the trimmed text, or says why not (nothing sent).
    void submit();
    bool saving() const { return saving_; }
    std::optional<QString> error() const;
    AppTextField* field() const { return field_; }
    TextController& text() { return text_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void setSaving(bool saving);
    void setError(std::optional<QString> error);

    AuditController& controller_;
    AuditFinding finding_;
    TextController text_;
    AppTextField* field_;
    QPushButton* save_;
    QPushButton* cancel_;
    bool saving_ = false;
};

// Shows the explanation dialog for the finding over context's window.
_ExplainDialog* _explain(QWidget* context, AuditController& controller, const AuditFinding& finding);

// Asks to restore the finding's refused captures and, on a yes while the row
// that asked is still shown, restores them and says how it went in a snack
// bar. While a confirmation of the finding is open or its restore runs, it
// opens nothing and gives that confirmation (or none).
AppDialog* _restore(QWidget* origin, AuditController& controller, const AuditFinding& finding);

}  // namespace qrd
