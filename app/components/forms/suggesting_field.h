#pragma once
// SuggestingField: a text field that offers the suggestions matching what
// is typed (a prefix of the trimmed, lower-cased text; everything while
// empty) in a list under itself while it has the focus. Up and Down move
// through the list, Enter takes the marked suggestion, Escape hides the
// list. Every edit and every taken suggestion goes to the caller's
// controller.
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <functional>

#include "app/components/forms/app_text_field.h"

namespace qrd {

class SuggestingField : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString label{};
        TextController* controller = nullptr;
        QStringList suggestions{};
        std::optional<QString> hint{};
        KeyboardKind keyboardType = KeyboardKind::text;
        bool enabled = true;
        QString fieldKey{};     // the inner text field's key
        // Which suggestions the typed text offers; none: those it starts
        // (everything while blank).
        std::function<QStringList(const QStringList& suggestions, const QString& text)> match{};
    };
    explicit SuggestingField(Params params, QWidget* parent = nullptr);
    ~SuggestingField() override;

    void setSuggestions(QStringList suggestions);
    QLineEdit* lineEdit() const { return line_; }
    // The suggestions offered now (empty while the list is hidden).
    QStringList offered() const;
    bool listShown() const;
    QListWidget* list() const { return list_; }
    void take(const QString& suggestion);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    void hideList();

    Params params_;
    QPointer<TextController> controller_;
    QLineEdit* line_;
    FieldBox* box_;
    QPointer<SurfaceCard> card_;
    QListWidget* list_ = nullptr;
    bool taken_ = false;   // a suggestion was just taken: no list until the next edit
};

}  // namespace qrd
