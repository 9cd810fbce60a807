/*
 * Points boxes and help at default objects, so neither starts null.
 */
#include "app/core/context.h"

namespace tav {

AppContext::AppContext() : boxes(&console_boxes()), help(&silent_help_viewer()) {}

AppContext::~AppContext() = default;

}  // namespace tav
