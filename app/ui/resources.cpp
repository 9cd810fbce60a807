#include "app/ui/resources.h"

// Outside any namespace, as the resource macro requires.
static void register_tav_resources() { Q_INIT_RESOURCE(tav); }

namespace tav {

void init_resources() {
    static const bool done = (register_tav_resources(), true);
    (void)done;
}

QPixmap animation_picture(int index) {
    init_resources();
    return QPixmap(index == 0 ? ":/tav/icons/tav0.png" : ":/tav/icons/tav1.png");
}

}  // namespace tav
