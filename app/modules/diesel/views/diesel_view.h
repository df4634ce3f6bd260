#pragma once
// The diesel page of a site: the stock of every tank and bowser, the chosen
// holder's sheet of the focused shift (its bar with the paper reference, the
// four figures that tie the pump to the fills, the checks, the fills as a
// grid or as cards, the transfers received and the withdrawn fills) and the
// panel that leads the sheet through its readings to a signature. The page
// holds no state of its own beyond the paper-reference field being typed and
// whether the withdrawn fills are open: everything comes from the
// DieselController, and the page rebuilds whenever what it reads changes.
//
//   auto* page = new DieselView(registry.find<DieselController>(), &registry, parent);
#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/forms/text_controller.h"
#include "app/core/shift_window.h"
#include "app/records/diesel_movement.h"
#include "app/records/enums.h"

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace qrd {

class AppTextField;
class DieselController;
class Registry;

// The paper-reference field of one holder's sheet of one shift. It saves on
// submit and when it loses the focus; a pending edit left when the field goes
// (another holder chosen, a new sheet) is saved right after, to the sheet it
// was typed for. While it has the focus an update never replaces the text.
class DieselRefField : public QWidget {
public:
    using Save = std::function<QFuture<bool>(const QString&)>;
    static constexpr int kMaxLength = 40;
    static constexpr int kSavedMarkMs = 1500;

    DieselRefField(const QString& key, const QString& reference, bool writable, bool locked, Save save,
                   QWidget* parent = nullptr);

    QString key() const { return key_; }
    // The page built again: the sheet's reference and gates as they stand now.
    void update(const QString& reference, bool writable, bool locked);
    // The field leaves the page: a pending edit is saved after this returns.
    void leave();
    // The rebuild moves the field: no save on the focus it loses meanwhile,
    // and, when it had the focus, it counts as being typed in.
    void setMoving(bool moving, bool typing = false) {
        moving_ = moving;
        typing_ = moving && typing;
    }

    QString text() const { return text_.text(); }
    bool saved() const { return saved_; }
    AppTextField* field() const { return field_; }
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool pending() const;

    QString key_;
    QString reference_;
    bool writable_;
    bool locked_;
    Save save_;
    TextController text_;
    AppTextField* field_;
    QLabel* mark_;
    QTimer* timer_;
    std::optional<QString> lastSaved_;
    bool saved_ = false;
    bool moving_ = false;
    bool typing_ = false;
    bool left_ = false;
};

// The sheet's path to its signature: the five steps with their readings and
// buttons, "<done> of 3 done", and the sign foot. Side: the 320-wide card
// at the right of wide pages; else the card under the fills.
class DieselPanel : public QWidget {
public:
    static constexpr int kSideWidth = 320;
    DieselPanel(DieselController& controller, bool side, QWidget* parent = nullptr);

    QString doneText() const { return doneText_; }

    // The readings, each through its dialog; a refused or failed command
    // scrolls the page back to its notices.
    void setOpen();
    void confirmOpen();
    void setClose();
    void setDip();
    void sign();

    // After a header command: anything but true scrolls the page to "top".
    static void refused(bool ok);

private:
    QWidget* steps();
    QWidget* signFoot();

    DieselController& controller_;
    bool side_;
    QString doneText_;
};

class DieselView : public QWidget {
public:
    static constexpr int kWideFrom = 1000;
    static constexpr int kNarrowBelow = 600;
    static constexpr int kCompactBelow = 900;

    // registry: where the site editor's controller is found or put (none: the program's).
    DieselView(DieselController& controller, Registry* registry = nullptr, QWidget* parent = nullptr);
    ~DieselView() override;

    // Layout values of the last build.
    bool wide() const { return wide_; }
    bool narrow() const { return narrow_; }
    bool compact() const { return compact_; }
    bool fillsAsGrid() const { return grid_; }
    double contentWidth() const { return contentWidth_; }
    bool withdrawnOpen() const { return withdrawnOpen_; }
    DieselRefField* refField() const { return ref_.data(); }
    QScrollArea* scroll() const { return scroll_; }

    // Builds the page again now instead of at the next turn of the event loop.
    void rebuildNow();

    // The page's actions.
    void fillForm(DieselMoveKind kind = DieselMoveKind::issue);
    void voidFill(const DieselMovement& fill);
    void refile(const DieselMovement& fill);
    void openSites();
    void toggleWithdrawn();
    // "EX01 · 120 L · 09:15": the fill as the void dialog names it.
    static QString what(const DieselController& controller, const DieselMovement& fill);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void schedule();
    void rebuild();
    QWidget* buildBody();
    QWidget* buildSkeleton();
    QWidget* head();
    QWidget* sheetBar();
    QWidget* fills(bool filingOpen);
    QWidget* row(const DieselMovement& fill, bool wide, const QList<double>& widths, bool filingOpen);
    QString layoutKey(int width) const;
    int scrollBarRoom() const;

    DieselController& controller_;
    Registry* registry_;
    QScrollArea* scroll_ = nullptr;
    QWidget* side_ = nullptr;
    QWidget* pinned_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<DieselRefField> ref_;
    bool wide_ = false;
    bool narrow_ = false;
    bool compact_ = false;
    bool grid_ = false;
    double contentWidth_ = 0;
    bool withdrawnOpen_ = false;
    bool scheduled_ = false;
    QString builtFor_;
};

}  // namespace qrd
