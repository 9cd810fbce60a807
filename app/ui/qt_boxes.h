// The message boxes as Qt dialogs.
#pragma once

#include "app/core/messages.h"

class QWidget;

namespace tav {

class QtBoxes final : public MessageBoxes {
public:
    int show(BoxKind kind, std::string_view text) override;
    int show_utf8(BoxKind kind, std::string_view utf8_text) override;
};

}  // namespace tav
