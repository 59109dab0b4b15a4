/*
 * Works on a path entry itself and never follows reparse points such as symbolic links and
 * junctions. pathKind classifies the entry, and makeWritable clears the read-only attribute
 * through a handle opened on the entry. removeEntry deletes a file or a link, removeFolder removes
 * only a real directory, and createExclusive makes a file that must not exist yet. Each starts
 * from GetFileAttributesW, which reports the entry without following it.
 */
#include "platform.h"
#include "utf.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace platform {

PathKind pathKind(const std::string &path)
{
    // GetFileAttributesW reports the reparse point itself, never its target.
    const DWORD attributes = GetFileAttributesW(win32::toWide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    // Checked before the directory flag, because a junction or folder link carries both and must
    // count as Link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return PathKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return PathKind::Other;
    return PathKind::File;
}

bool makeWritable(const std::string &path)
{
    const std::wstring wide = win32::toWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A missing path fails, and a link is refused rather than changing what it points to.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return true;
    // Through a handle on the entry itself, so a reparse point put there
    // meanwhile is changed, not its target.
    HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FILE_BASIC_INFO info;
    // Checked again on the handle, since the entry may have become a reparse point between the
    // attribute read and the open.
    bool ok = GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info) != FALSE &&
              !(info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (ok) {
        info.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        // In FILE_BASIC_INFO an attribute value of 0 means "leave unchanged". A file that had only
        // READONLY would be left read-only, so FILE_ATTRIBUTE_NORMAL is set explicitly.
        if (info.FileAttributes == 0)
            info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        ok = SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) != FALSE;
    }
    CloseHandle(handle);
    return ok;
}

bool removeEntry(const std::string &path)
{
    const std::wstring wide = win32::toWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A folder link or junction goes with RemoveDirectoryW, which removes
        // the reparse point and leaves its target alone.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return RemoveDirectoryW(wide.c_str()) != FALSE;
        return DeleteFileW(wide.c_str()) != FALSE;
    }
    // A real folder is not removed here; removeFolder handles those.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;
    // Cleared first because DeleteFileW refuses a read-only file. If clearing fails, the failure
    // shows in DeleteFileW's result.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        makeWritable(path);
    return DeleteFileW(wide.c_str()) != FALSE;
}

bool removeFolder(const std::string &path)
{
    const std::wstring wide = win32::toWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Only a real directory qualifies: a missing path, a file or a folder link all return false.
    // RemoveDirectoryW also fails on a folder that is not empty.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    return RemoveDirectoryW(wide.c_str()) != FALSE;
}

// The second parameter is ignored on this platform.
int createExclusive(const std::string &path, bool)
{
    // CREATE_NEW fails on anything at the name; FILE_FLAG_OPEN_REPARSE_POINT
    // keeps a reparse point from being followed should one appear there.
    HANDLE handle = CreateFileW(win32::toWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    // On success the descriptor owns the handle, and _close on it also closes the handle. The
    // handle is closed here only when the conversion fails.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

} // namespace platform
