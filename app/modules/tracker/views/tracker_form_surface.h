#pragma once
// Where the tracker's cell editor and plan forms open: on the desktop a
// dialog (its content at most `maxWidth` wide and, when given, `maxHeight`
// high), on a tablet or a phone a bottom sheet across the window's foot whose
// content keeps clear of the on-screen keyboard. Either takes the same calls.
//
//   TrackerFormSurface s = TrackerFormSurface::make(context, QStringLiteral("Fill a range"), isDesktop(...), 480);
//   s.setContent(form);
//   s.addAction(QStringLiteral("Cancel"), [d = s.surface()] { d->dismiss(); });
//   s.open(form->firstField());
#include <QString>
#include <functional>

#include "app/components/common/app_dialog.h"

class QPushButton;
class QLabel;

namespace qrd {

class SheetDialog;

class TrackerFormSurface {
public:
    static TrackerFormSurface make(QWidget* context, const QString& title, bool asDialog, int maxWidth,
                                   int maxHeight = 0);

    bool isDialog() const { return dialog_ != nullptr; }
    ModalSurface* surface() const;
    AppDialog* dialog() const { return dialog_; }
    SheetDialog* sheet() const { return sheet_; }
    // A head row of the caller's in place of the title (the sheet puts it
    // at the top of the content).
    void setHeader(QWidget* header);
    void setContent(QWidget* content);
    QPushButton* addAction(const QString& label, std::function<void()> run,
                           DialogActionStyle style = DialogActionStyle::text, const QString& key = {});
    void setDefaultAction(QPushButton* action);
    void open(QWidget* focus);
    // The content grew or shrank.
    void refit();

private:
    AppDialog* dialog_ = nullptr;
    SheetDialog* sheet_ = nullptr;
    QWidget* header_ = nullptr;
    int maxWidth_ = 480;
};

}  // namespace qrd
