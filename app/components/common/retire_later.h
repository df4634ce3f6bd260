#pragma once
// Ending a part of a screen that was made again. The part is hidden and
// taken out of its parent at once (a lookup by name finds only the new
// part), and ended after the current event, since the change that
// replaces it may come from one of its own controls. It never outlives
// `owner`, the screen it was part of: a part still waiting to end when
// its screen goes ends with it, so no call it had posted (a redraw it
// owed) runs over a controller the screen outlived.
//
//   retireLater(content_, this);
//   content_ = fresh;
class QObject;
class QWidget;

namespace qrd {

void retireLater(QWidget* part, QObject* owner);

}  // namespace qrd
