#pragma once

#include "platform.h"

namespace platform::win32 {

// CreateProcessW detached, without handle inheritance, resumed when created suspended.
StartResult createProcess(const StartRequest &request);

} // namespace platform::win32
