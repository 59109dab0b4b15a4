#pragma once

#include <QString>

// Where a project's game folder is. The store keeps it as "/" and names
// below the working folder (`game_path`); everything that reads, deletes or
// opens it takes the full path from here, so the folder a check verifies is
// the one a start prepares and the settings page shows.
namespace GamePath {

// A stored game folder is usable only when it names a folder strictly
// inside the working folder: "/" followed by one or more names, none of
// them empty, "." or "..", and no "\" or ":" anywhere.
bool isValid(const QString &gamePath);

// The working folder as a GameFolder takes it: no trailing "/" except for
// the file system's root.
QString workingFolder();

// The working folder followed by gamePath; empty when gamePath is not usable.
QString full(const QString &gamePath);

// The stored form of a folder chosen by its full path: empty unless it lies
// strictly inside the working folder (compared case-sensitively) and its
// stored form is usable.
QString fromFolder(const QString &folder);

} // namespace GamePath
