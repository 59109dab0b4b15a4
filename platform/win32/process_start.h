#pragma once

#include "handle.h"
#include "platform.h"

#include <windows.h>

namespace platform::win32 {

// The rights a start for the player gets: `ok` with an empty token for our
// own (not elevated, or the shell is elevated too), a primary copy of the
// desktop shell's token, or not `ok` with the error of the step that failed.
// One rule for the game start, the leftover game processes and what is
// opened for the player.
struct UserToken
{
    bool ok = false;
    DWORD error = 0;
    Handle token;
};
void invokingUserToken(UserToken &result);

// CreateProcessW detached, without handle inheritance, resumed when created
// suspended; asInvokingUser through invokingUserToken.
StartResult createProcess(const StartRequest &request);

} // namespace platform::win32
