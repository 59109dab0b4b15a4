#include "platform.h"
#include "utf.h"

#include <windows.h>

namespace platform {

bool replaceFile(const std::string &from, const std::string &to)
{
    const std::wstring source = win32::toWide(from);
    const std::wstring target = win32::toWide(to);
    // MoveFileEx refuses to replace a read-only file.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    // A reparse point there is replaced as it is; its target keeps its attributes.
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
                          !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (readOnly)
        SetFileAttributesW(target.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (readOnly)
        SetFileAttributesW(target.c_str(), attributes);
    return false;
}

} // namespace platform
