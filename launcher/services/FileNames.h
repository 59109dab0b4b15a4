#pragma once

class QString;

namespace fileNames {

// A name that can only be one plain element of a local path, on every system:
// not empty, "." or "..", no separator, drive colon or control character, and
// no device name of Windows, which stays a device with any extension and
// trailing blanks.
bool isPlain(const QString &name);

} // namespace fileNames
