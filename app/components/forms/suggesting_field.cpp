/*
 * A line edit whose text filters a list shown on a card under its box. Edits and focus lead to
 * refresh(), which works out the matches, builds the card on first use, fills it and lets place()
 * set its position. The card belongs to the window, so it can lie over neighbouring widgets, but
 * the field must hide and delete it itself. The line keeps the focus while the list is open, so
 * the event filter turns its keys into moves, and a click or Enter ends in take().
 */
#include "app/components/forms/suggesting_field.h"

#include <QEvent>
#include <QKeyEvent>

#include "app/components/common/layout_builders.h"
#include "app/components/forms/form_rules.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {
constexpr int kRowHeight = 40;
constexpr int kMostRowsShown = 6;
}  // namespace

SuggestingField::SuggestingField(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), controller_(params_.controller), line_(new QLineEdit),
      box_(new FieldBox) {
    line_->setObjectName(params_.fieldKey);
    if (controller_) line_->setText(controller_->text());
    if (params_.hint) line_->setPlaceholderText(*params_.hint);
    AppTheme::setRole(line_, "bareEditor");
    const AppThemeData& t = AppThemeContext::of(this);
    line_->setFont(t.textTheme.bodyLarge.font());
    if (params_.keyboardType == KeyboardKind::decimal) line_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (params_.keyboardType == KeyboardKind::number) line_->setInputMethodHints(Qt::ImhDigitsOnly);
    line_->setEnabled(params_.enabled);
    box_->setEditor(line_);
    setLayout(Column{new FormRow(params_.label, box_)}.build());
    setFocusProxy(line_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The filter sees the line's keys before the line does, so list keys can be consumed there.
    line_->installEventFilter(this);
    // textEdited fires for the user's edits but not for setText(), so take() does not come back
    // through here and reopen the list.
    connect(line_, &QLineEdit::textEdited, this, [this](const QString& text) {
        taken_ = false;
        if (controller_) controller_->setText(text);
        refresh();
    });
}

SuggestingField::~SuggestingField() {
    // The window owns the card, so it would outlive this field. If the window has already
    // destroyed it, the QPointer is null.
    if (card_) card_->deleteLater();
}

void SuggestingField::setSuggestions(QStringList suggestions) {
    params_.suggestions = std::move(suggestions);
    // While the list is hidden, the new suggestions wait for the next edit or focus.
    if (listShown()) refresh();
}

QStringList SuggestingField::offered() const {
    QStringList out;
    // This also guards list_, which is null until refresh() has built the card.
    if (!listShown()) return out;
    for (int i = 0; i < list_->count(); ++i) out.append(list_->item(i)->text());
    return out;
}

bool SuggestingField::listShown() const { return card_ && card_->isVisible(); }

void SuggestingField::take(const QString& suggestion) {
    // Stays set when the focus leaves and returns, so the list remains closed until the text is
    // edited.
    taken_ = true;
    line_->setText(suggestion);
    if (controller_) controller_->setText(suggestion);
    hideList();
}

void SuggestingField::hideList() {
    if (card_) card_->hide();
}

void SuggestingField::refresh() {
    const QStringList matches = params_.match ? params_.match(params_.suggestions, line_->text())
                                              : forms::suggestionMatches(params_.suggestions, line_->text());
    if (!line_->hasFocus() || matches.isEmpty() || taken_) {
        hideList();
        return;
    }
    if (!card_) {
        card_ = new SurfaceCard(&ColorScheme::surfaceContainer, 12, true, window());
        card_->setObjectName(params_.fieldKey + QStringLiteral(".options"));
        list_ = new QListWidget;
        // If a click moved the focus to the list, FocusOut on the line would hide the card before
        // the click could take the item.
        list_->setFocusPolicy(Qt::NoFocus);
        list_->setFrameShape(QFrame::NoFrame);
        AppTheme::setRole(list_, "suggestions");
        list_->setUniformItemSizes(true);
        card_->setLayout(Column{list_}.margins(0, 4, 0, 4).build());
        connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { take(item->text()); });
    }
    list_->clear();
    for (const QString& m : matches) {
        auto* item = new QListWidgetItem(m);
        item->setSizeHint(QSize(0, kRowHeight));
        list_->addItem(item);
    }
    // With no row marked, Enter passes through to the line until Up or Down has chosen one.
    list_->setCurrentRow(-1);
    place();
    card_->show();
    // The card shares its parent with other widgets of the window and must be stacked above them.
    card_->raise();
}

void SuggestingField::place() {
    if (!card_) return;
    QWidget* w = window();
    // The card is a child of the window, so the box's position is converted to window coordinates.
    const QRect field(box_->mapTo(w, QPoint(0, 0)), box_->size());
    const int rows = std::min<int>(list_->count(), kMostRowsShown);
    // The 8 covers the card's top and bottom margins of 4. Three matches give 128 px; ten give 6 *
    // 40 + 8 = 248 px and the list scrolls.
    const int height = rows * kRowHeight + 8;
    card_->setGeometry(forms::menuRect(field, w->size(), field.width(), height, -4));
}

bool SuggestingField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == line_) {
        switch (event->type()) {
        case QEvent::FocusIn: refresh(); break;
        case QEvent::FocusOut: hideList(); break;
        // Hiding the field does not hide the card, which is not its child.
        case QEvent::Hide: hideList(); break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!listShown()) break;
            const int n = list_->count();
            if (key->key() == Qt::Key_Down) {
                // From no mark (-1) this goes to row 0, and from the last row back to 0. The count
                // is not zero here, since refresh() hides the list when nothing matches.
                list_->setCurrentRow((list_->currentRow() + 1) % n);
                return true;
            }
            if (key->key() == Qt::Key_Up) {
                // Both no mark and row 0 go to the last row.
                list_->setCurrentRow(list_->currentRow() <= 0 ? n - 1 : list_->currentRow() - 1);
                return true;
            }
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && list_->currentItem()) {
                take(list_->currentItem()->text());
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                hideList();
                return true;
            }
            break;
        }
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qrd
