// What the starter, the launcher and the self-update program agree on: the
// file names of the launcher and the starter, the run marker of their command
// lines and the named mutexes. Nothing else passes between them; the
// self-update program's own file names are the self-update worker's alone
// (Thread.cpp).
#pragma once

namespace programs {

inline constexpr char launcherFile[] = "kestrel-launcher.exe";
inline constexpr char starterFile[] = "kestrel-starter.exe";
// Anywhere in the launcher's raw command line it means "run"; the starter
// passes it to the launcher, the launcher to the self-update program.
inline constexpr char runParameter[] = "start";

inline constexpr char starterMutex[] = "kestrel_starter";
// Held by a running launcher for its whole life: its single instance.
inline constexpr char launcherMutex[] = "kestrel_program";
// Held by the self-update program while it runs; the starter waits for it.
inline constexpr char updaterMutex[] = "kestrel_updater";

// The launcher's version as the application object reports it; the build
// takes its project version from this line.
inline constexpr char launcherVersion[] = "2.1";

} // namespace programs
