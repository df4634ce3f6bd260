#pragma once
// Stands in for a feature page that has not been built yet: its title and a
// sentence saying that it is not available yet.
#include <QWidget>

namespace qrd {

class PlaceholderPage : public QWidget {
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
    const QString& title() const { return title_; }

private:
    QString title_;
};

}  // namespace qrd
