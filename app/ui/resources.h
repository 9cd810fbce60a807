// The bundled icons and help pages.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tav {

// Registers the bundled resources (they live in a static library); safe to call again.
void init_resources();

// Picture i (0 with the stars, 1 without) of the icon animation, 32 by 32.
QPixmap animation_picture(int index);

}  // namespace tav
