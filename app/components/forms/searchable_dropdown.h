#pragma once
// SearchableDropdown: a dropdown over DropdownOption items that grows a
// search box once the list is long enough (6 options by default). The menu
// opens under the button, at most 360 px high, 46 px an entry; the search
// keeps the entries whose haystack contains the trimmed, lower-cased text.
// Keyboard: Space, Enter, Alt+Down or F4 opens; type to search; Up and
// Down move; Enter picks; Escape closes.
//
//   auto* machine = new SearchableDropdown<QString>({
//       .options = machineOptions, .value = chosen, .onChanged = [&](const QString& id) { ... },
//       .label = "Machine"});
#include <QListView>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <functional>
#include <memory>
#include <optional>

#include "app/components/forms/field_parts.h"
#include "app/components/forms/form_rules.h"

#include <QLineEdit>

namespace qrd {

class FormRow;
enum class MachineClass;  // app/records/enums.h, which moc cannot read

template <class T>
struct DropdownOption {
    T value;
    std::optional<MachineClass> glyph;   // a machine glyph before the label
    QString label;
    std::optional<QString> detail;       // a second line in the menu
    std::optional<QString> search;       // what searches match instead of label and detail

    QString haystack() const { return forms::haystackOf(label, detail, search); }
};

// The value-free half of the dropdown: the button, the menu and its search.
class DropdownBase : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString label{};
        std::optional<QString> detail{};
        QString haystack{};
        int matchAs = -1;        // the first entry with the same value; its haystack decides
        bool alwaysMatch = false;
        std::optional<MachineClass> glyph{};
    };
    struct Look {
        QString label{};
        QString hint = QStringLiteral("Select");
        std::optional<FieldIcon> icon{};
        std::optional<MachineClass> glyph{};
        bool enabled = true;
        int searchFrom = forms::kDefaultSearchFrom;
        std::optional<QString> searchHint{};
        bool showDetail = true;
        bool labelled = true;
        std::function<void(const QString&)> onSearchText{};
    };

    ~DropdownBase() override;

    // Active: enabled and something to choose from.
    bool isActive() const { return look_.enabled && !entries_.isEmpty(); }
    bool searchable() const { return forms::showsSearch(int(entries_.size()), look_.searchFrom); }
    QString searchHint() const;
    // The closed dropdown's text, and whether it is the placeholder.
    QString shownText() const;
    bool showsPlaceholder() const { return selectedIndex_ < 0; }

    void openMenu();       // an open signal connects here
    void closeMenu();
    bool isMenuOpen() const { return layer_ && !layer_->isClosing(); }
    QWidget* menu() const;
    QLineEdit* searchBox() const { return search_; }
    QListView* menuList() const { return list_; }
    // The labels of the entries the menu shows now.
    QStringList shownEntries() const;
    bool showsNoMatches() const;
    // Picks the entry at a row of the menu as it is filtered now.
    void pickRow(int row);
    QWidget* button() const;
    FormRow* row() const { return row_; }
    void setEnabled(bool enabled);
    // The machine glyph before the closed dropdown's text.
    void setGlyph(std::optional<MachineClass> glyph);

    void setSearchText(const QString& text);

protected:
    explicit DropdownBase(Look look, QWidget* parent);
    void setEntries(QList<Entry> entries);
    void setSelectedIndex(int index);
    void setMarkedIndex(int index);
    int markedIndex() const { return markedIndex_; }
    virtual void entryPicked(int index) = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Button;
    class Filter;
    class Delegate;
    void refilter();
    void moveCurrent(int step);
    // The menu's model and its search filter, made when first needed (most
    // dropdowns of a form are never opened) and kept to the entries after.
    Filter* filter() const;
    void fillModel() const;

    Look look_;
    QList<Entry> entries_;
    int selectedIndex_ = -1;
    int markedIndex_ = -1;
    Button* button_;
    FormRow* row_ = nullptr;
    mutable std::unique_ptr<QStandardItemModel> model_;
    mutable Filter* filter_ = nullptr;
    QPointer<OverlayLayer> layer_;
    QPointer<QLineEdit> search_;
    QPointer<QListView> list_;
    QPointer<QWidget> noMatches_;

    friend class Button;
    friend class Delegate;
};

template <class T>
class SearchableDropdown : public DropdownBase {
public:
    struct Params {
        QList<DropdownOption<T>> options{};
        std::optional<T> value{};
        std::function<void(const T&)> onChanged{};
        QString label{};
        QString hint = QStringLiteral("Select");
        std::optional<FieldIcon> icon{};
        std::optional<MachineClass> glyph{};
        bool enabled = true;
        int searchFrom = forms::kDefaultSearchFrom;
        std::optional<QString> searchHint{};
        bool showDetail = true;
        bool labelled = true;
        std::optional<T> alwaysMatch{};
        std::function<void(const QString&)> onSearchText{};
    };

    explicit SearchableDropdown(Params params, QWidget* parent = nullptr)
        : DropdownBase(Look{params.label, params.hint, params.icon, params.glyph, params.enabled, params.searchFrom,
                            params.searchHint, params.showDetail, params.labelled, params.onSearchText},
                       parent),
          options_(std::move(params.options)),
          value_(std::move(params.value)),
          selected_(value_),
          alwaysMatch_(std::move(params.alwaysMatch)),
          onChanged_(std::move(params.onChanged)) {
        rebuild();
    }

    // A new option list (the selection is kept by value).
    void setOptions(QList<DropdownOption<T>> options) {
        options_ = std::move(options);
        rebuild();
    }
    // The caller's value; the shown selection follows it when it differs.
    // Only the picks change: the entries stay as they are.
    void setValue(std::optional<T> value) {
        value_ = std::move(value);
        if (!(selected_ == value_)) selected_ = value_;
        setSelectedIndex(indexOf(selected_));
        setMarkedIndex(indexOf(value_));
    }
    const std::optional<T>& selected() const { return selected_; }
    const QList<DropdownOption<T>>& options() const { return options_; }

protected:
    void entryPicked(int index) override {
        if (index < 0 || index >= options_.size()) return;
        const T picked = options_[index].value;
        selected_ = picked;
        setSelectedIndex(indexOf(selected_));
        callBack("dropdown", onChanged_, picked);
    }

private:
    int indexOf(const std::optional<T>& v) const {
        if (!v) return -1;
        for (int i = 0; i < options_.size(); ++i) {
            if (options_[i].value == *v) return i;
        }
        return -1;
    }

    void rebuild() {
        QList<Entry> entries;
        entries.reserve(options_.size());
        for (int i = 0; i < options_.size(); ++i) {
            const DropdownOption<T>& o = options_[i];
            Entry e{o.label, o.detail, o.haystack(), indexOf(o.value), alwaysMatch_ && o.value == *alwaysMatch_,
                    o.glyph};
            entries.append(std::move(e));
        }
        setEntries(std::move(entries));
        setSelectedIndex(indexOf(selected_));
        setMarkedIndex(indexOf(value_));
    }

    QList<DropdownOption<T>> options_;
    std::optional<T> value_;
    std::optional<T> selected_;
    std::optional<T> alwaysMatch_;
    std::function<void(const T&)> onChanged_{};
};

}  // namespace qrd
