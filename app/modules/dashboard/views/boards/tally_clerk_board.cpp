#include "app/modules/dashboard/views/boards/tally_clerk_board.h"

namespace qrd {

TallyClerkBoard::TallyClerkBoard(BoardContext context, QWidget* parent)
    : QWidget(parent), c_(context.c), flags_(std::move(context.canOpen)) {
    body_ = board_kit::bodyColumn(this, QStringLiteral("dash.board.tallyClerk"));
}

}  // namespace qrd
