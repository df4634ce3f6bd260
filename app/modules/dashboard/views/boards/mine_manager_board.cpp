#include "app/modules/dashboard/views/boards/mine_manager_board.h"

namespace qrd {

MineManagerBoard::MineManagerBoard(BoardContext context, QWidget* parent)
    : QWidget(parent), c_(context.c), flags_(std::move(context.canOpen)) {
    body_ = board_kit::bodyColumn(this, QStringLiteral("dash.board.mineManager"));
}

}  // namespace qrd
