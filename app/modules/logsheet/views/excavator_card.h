#pragma once
// The card of one loading unit for the selected hour: a header (glyph,
// name and hours worked, chips, the material pill and the menu), the stop
// notices, the still-on question and the stood notice, then the hour grid
// of its trucks with the add-truck button, or the set-up step of an empty
// card. On the compact grid a unit that is not on the hour folds to one
// row until it is opened.
//
//   auto* card = new ExcavatorCard({.controller = &c, .group = g, .form = FormFactor::desktop, .flows = &flows});
#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/core/breakpoints.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

class QVBoxLayout;

namespace qrd {

class CardFlows;
struct SheetSlots;

class ExcavatorCard : public QWidget {
    Q_OBJECT
public:
    struct Params {
        LogsheetController* controller = nullptr;
        ExcavatorGroup group{};
        FormFactor form = FormFactor::desktop;
        CardFlows* flows = nullptr;
        // The target line under the header (the dashboard cards give it); none: nothing.
        std::function<QWidget*(LogsheetController&, const QString& unitId)> target{};
        // Puts the unit's figures now into the target line on screen; false:
        // it is made again. None: made again on every change.
        std::function<bool(QWidget*, LogsheetController&, const QString& unitId)> retarget{};
        // The card's width; none: worked out from the page.
        std::optional<int> width{};
    };
    explicit ExcavatorCard(Params params, QWidget* parent = nullptr);

    const ExcavatorGroup& group() const { return p_.group; }
    FormFactor form() const { return p_.form; }
    bool folded() const { return folded_; }
    // The unit's menu entries for the selected hour.
    QList<struct ShellMenuEntry> menuEntries() const;
    // Opens the menu under its button; from the keyboard the first entry takes the focus.
    void openMenu(bool fromKeyboard);
    // The card as a whole is drawn with the selection outline.
    bool outlined() const;
    // Shows the unit's changed group in place: the header and the notices are
    // made again only when what they show changed, the target line unless
    // it takes the new figures in place, and the grid keeps every part whose key is the same. False, the card
    // unchanged, when it must be built anew (it folds or unfolds, or its body
    // changes between the grid and the set-up step or gains or loses the
    // add-truck button).
    bool takeGroup(const ExcavatorGroup& group);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildFull();
    QWidget* buildFolded();
    QWidget* header();
    QWidget* target();
    QWidget* notices();
    QWidget* body();
    // What the sections show, for takeGroup; an empty key: always made anew.
    QString headerKey();
    QString noticesKey();
    QString bodyShape();
    struct GridParts;
    GridParts gridParts();
    void runMenu(const QString& value);
    void moveHour(int step);
    void restoreFocus();

    Params p_;
    LogsheetController& c_;
    bool folded_ = false;
    class CardOutline* outline_ = nullptr;
    QPointer<QWidget> menuButton_;
    QVBoxLayout* sections_ = nullptr;
    QPointer<QWidget> header_;
    QPointer<QWidget> target_;
    QPointer<QWidget> notices_;
    QPointer<QWidget> body_;
    QPointer<class StickyGrid> grid_;
    QString headerKey_;
    QString noticesKey_;
    QString bodyShape_;
};

// Puts the excavator card in the page's card slot.
void fillCardSlots(SheetSlots& pieces);

}  // namespace qrd
