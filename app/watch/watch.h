// The watcher's interface: folder events turned into files that are complete, and the
// ledger of what a watch has launched.
#pragma once

#include "app/watch/folder_watcher.h"
#include "app/watch/watch_ledger.h"
