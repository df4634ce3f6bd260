#pragma once
// A column layout that remembers its height for a width until it changes.
// A scroll area that fits its content to its width asks the content how tall
// it is at the width with and without its scroll bar, one after the other;
// Qt's box layout keeps the answer for one width only, so each pass over a
// long column of cards lays every card out again at both widths. This one
// keeps the answers for the last few widths and forgets them when anything
// under it changes (invalidate).
//
//   auto* column = new HeightCachedColumn(cards);
//   column->addWidget(card);
#include <QVBoxLayout>
#include <array>

namespace qrd {

class HeightCachedColumn : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override;
    void invalidate() override;

private:
    struct Heights {
        int width = -1;
        int height = -1;
        int minimum = -1;
    };
    const Heights& heightsAt(int width) const;
    mutable std::array<Heights, 3> heights_{};
    mutable int next_ = 0;
};

}  // namespace qrd
