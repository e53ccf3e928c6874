#pragma once
// The shared cache of application icons by bundle path (600 at most), filled from the desktop's
// icon for the file. Thread contract: main thread (the desktop's icon provider is not shared).

#include <QIcon>

#include "QuellmarkCore/outside/AppIconCache.hpp"

namespace quellmark {

AppIconCache<QIcon>& sharedAppIcons();

}  // namespace quellmark
