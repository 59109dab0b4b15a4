/*
 * Implements Folder on Windows. Each instance holds an open directory handle, and every operation
 * names one entry relative to that handle through NtCreateFile. Later steps therefore act on the
 * object that was opened, not on a name looked up again. Names must be single plain elements, and
 * reparse points are opened as themselves unless following is asked for. Each change first reads
 * the entry's facts through the same handle and refuses folders, links or files with several names
 * where the change would reach elsewhere. Read-only attributes are cleared for a delete or replace
 * and restored when that step fails. Files handed out become C runtime descriptors that own their
 * handle.
 */
#include "common/internal.h"
#include "filetime.h"
#include "handle.h"
#include "platform.h"
#include "utf.h"

#include <windows.h>
#include <winternl.h>

#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <vector>

namespace platform {
namespace {

// Other openers may read, write or delete alongside ours; createFile and openForAppending pass
// narrower sharing.
constexpr ULONG shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// One plain element: no separator, drive colon or stream name, and no step up.
bool isPlainName(const std::string &name)
{
    // The empty name is refused as well, since relative to the folder handle it would open the
    // folder itself. Names holding a NUL are refused too.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

using win32::Handle;

// `name` relative to the folder handle. Without `follow` a reparse point at
// the name is opened itself (FILE_OPEN_REPARSE_POINT), never passed through.
Handle openRelative(HANDLE folder, const std::string &name, ACCESS_MASK access, ULONG disposition, ULONG options,
                    ULONG share = shareAll, bool follow = false)
{
    if (!isPlainName(name))
        return Handle();
    std::wstring wide = win32::toWide(name);
    UNICODE_STRING objectName;
    objectName.Buffer = wide.data();
    // UNICODE_STRING lengths are byte counts without a terminator.
    objectName.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes;
    // The name is resolved relative to `folder` and matched case-insensitively.
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    // SYNCHRONIZE together with FILE_SYNCHRONOUS_IO_NONALERT makes I/O through the handle
    // synchronous.
    const NTSTATUS status = NtCreateFile(
        &handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
        options | FILE_SYNCHRONOUS_IO_NONALERT | (follow ? 0 : FILE_OPEN_REPARSE_POINT), nullptr, 0);
    // Negative NTSTATUS values are errors. Converting them lets callers read GetLastError as they
    // would after a Win32 call.
    if (status < 0) {
        SetLastError(RtlNtStatusToDosError(status));
        return Handle();
    }
    return Handle(handle);
}

// What query reads from an open handle. The predicates classify the entry so that a reparse point
// is never taken for a folder or a file.
struct Facts
{
    DWORD attributes = 0;
    DWORD links = 0;
    std::uint64_t size = 0;
    std::int64_t lastWrite = 0; // 100 ns since 1601
    bool isLink() const { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }
    bool isFolder() const { return !isLink() && (attributes & FILE_ATTRIBUTE_DIRECTORY); }
    bool isFile() const { return !isLink() && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)); }
    // Attributes change only on a folder or a file with one name: through a
    // second name they would change a file that lives elsewhere.
    bool mayChange() const { return isFolder() || (isFile() && links == 1); }
};

// Both queries must succeed before any field is written.
bool query(HANDLE handle, Facts &facts)
{
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return false;
    facts.attributes = basic.FileAttributes;
    facts.links = standard.NumberOfLinks;
    facts.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    facts.lastWrite = basic.LastWriteTime.QuadPart;
    return true;
}

// Sets the attributes through the handle; zero times leave the times alone.
bool setAttributes(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO basic{};
    // In FILE_BASIC_INFO a zero attribute field means "leave unchanged", so "no attributes" is
    // written as FILE_ATTRIBUTE_NORMAL.
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

// Clears the read-only attribute when it is set; `cleared` tells whether it was.
bool clearReadOnly(HANDLE handle, const Facts &facts, bool &cleared)
{
    cleared = false;
    if (!(facts.attributes & FILE_ATTRIBUTE_READONLY))
        return true;
    // A file with several names, a link or a device stays read-only, and the call fails.
    if (!facts.mayChange() || !setAttributes(handle, facts.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        return false;
    cleared = true;
    return true;
}

// Deletes the entry the handle holds (opened with DELETE access).
bool deleteThrough(HANDLE handle, const Facts &facts)
{
    bool cleared = false;
    if (!facts.isLink() && !clearReadOnly(handle, facts, cleared))
        return false;
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    // This marks the entry for deletion; it goes when the last handle to it closes.
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        return true;
    // The delete failed after read-only was cleared, so the original attributes are put back. A
    // failure to restore them is not reported.
    if (cleared)
        setAttributes(handle, facts.attributes);
    return false;
}

// On success the descriptor owns the OS handle, so the wrapper releases it without closing it. On
// failure the wrapper still owns the handle and closes it.
int toDescriptor(Handle &handle, int flags)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags | _O_BINARY);
    if (fd >= 0)
        handle.release();
    return fd;
}

} // namespace

std::unique_ptr<Folder> Folder::open(const std::string &path)
{
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory. Reparse points on the
    // path are followed here, unlike in openFolder.
    HANDLE handle = CreateFileW(win32::toWide(path).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    Handle held(handle);
    Facts facts;
    if (!query(held.get(), facts) || !(facts.attributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    // The Folder takes over the handle, and its destructor closes it.
    return std::unique_ptr<Folder>(new Folder(reinterpret_cast<std::intptr_t>(held.release())));
}

Folder::~Folder()
{
    CloseHandle(handleOf(m_handle));
}

std::unique_ptr<Folder> Folder::openFolder(const std::string &name) const
{
    // The open does not follow a reparse point, so a junction at the name is opened as itself and
    // then refused by isFolder.
    Handle handle = openRelative(handleOf(m_handle), name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                 FILE_OPEN, FILE_DIRECTORY_FILE);
    Facts facts;
    if (!handle || !query(handle.get(), facts) || !facts.isFolder())
        return nullptr;
    return std::unique_ptr<Folder>(new Folder(reinterpret_cast<std::intptr_t>(handle.release())));
}

EntryInfo Folder::entry(const std::string &name) const
{
    EntryInfo info;
    const Handle handle = openRelative(handleOf(m_handle), name, FILE_READ_ATTRIBUTES, FILE_OPEN, 0);
    Facts facts;
    // Any failure, including a name that is not plain, returns EntryInfo as default-constructed.
    if (!handle || !query(handle.get(), facts))
        return info;
    info.kind = facts.isLink()                                  ? PathKind::Link
                : (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder
                : (facts.attributes & FILE_ATTRIBUTE_DEVICE)    ? PathKind::Other
                                                                : PathKind::File;
    // Only plain files report a size; folders, links and devices report 0.
    info.size = info.kind == PathKind::File ? facts.size : 0;
    info.lastWriteTime = win32::toUnixSeconds(facts.lastWrite);
    info.links = facts.links;
    return info;
}

bool Folder::linkTargetExists(const std::string &name) const
{
    // The second open follows the link and succeeds only when its target can be opened. Its
    // temporary handle closes at once.
    return entry(name).kind == PathKind::Link &&
           openRelative(handleOf(m_handle), name, FILE_READ_ATTRIBUTES, FILE_OPEN, 0, shareAll, true);
}

std::optional<std::vector<std::string>> Folder::names() const
{
    std::vector<std::string> names;
    std::vector<unsigned char> buffer(64 * 1024);
    // The first call uses the restart class, so the listing starts from the beginning even on a
    // handle listed before; later calls continue where the last one ended.
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;; kind = FileIdBothDirectoryInfo) {
        if (!GetFileInformationByHandleEx(handleOf(m_handle), kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
            // ERROR_NO_MORE_FILES ends the listing normally. Any other error returns nullopt and
            // drops the names gathered so far.
            if (GetLastError() == ERROR_NO_MORE_FILES)
                return names;
            return std::nullopt;
        }
        // Records are chained by NextEntryOffset, with 0 on the last one. FileNameLength is in
        // bytes, hence the division.
        for (std::size_t at = 0;;) {
            const auto *entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(buffer.data() + at);
            const std::string name = win32::toUtf8(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != "." && name != "..")
                names.push_back(name);
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
}

bool Folder::makeFolder(const std::string &name) const
{
    // FILE_CREATE fails when anything already exists at the name. The new folder's handle closes
    // immediately.
    return bool(openRelative(handleOf(m_handle), name, FILE_LIST_DIRECTORY, FILE_CREATE, FILE_DIRECTORY_FILE));
}

bool Folder::removeEntry(const std::string &name) const
{
    const Handle handle =
        openRelative(handleOf(m_handle), name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_OPEN, 0);
    Facts facts;
    // Folders are refused here, and removeFolder refuses links, so a junction can only be deleted
    // through this method, as the link itself.
    return handle && query(handle.get(), facts) && !facts.isFolder() && deleteThrough(handle.get(), facts);
}

bool Folder::removeFolder(const std::string &name) const
{
    const Handle handle = openRelative(handleOf(m_handle), name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                       FILE_OPEN, FILE_DIRECTORY_FILE);
    Facts facts;
    return handle && query(handle.get(), facts) && facts.isFolder() && deleteThrough(handle.get(), facts);
}

int Folder::createFile(const std::string &name, bool) const
{
    // FILE_CREATE fails on anything at the name, a reparse point included.
    Handle handle =
        openRelative(handleOf(m_handle), name, GENERIC_WRITE, FILE_CREATE, FILE_NON_DIRECTORY_FILE, FILE_SHARE_READ);
    // Sharing only reading keeps other writers out while this descriptor is open.
    return handle ? toDescriptor(handle, _O_WRONLY) : -1;
}

namespace {

// The record that SetFileInformationByHandle(FileRenameInfo) hands on, given
// to the native call itself: wine's kernel32 makes a full path of the name
// first, which a rename relative to a folder refuses.
bool renameThrough(HANDLE source, HANDLE folder, const std::string &to, bool replace)
{
    const std::wstring wide = win32::toWide(to);
    // FileName is a trailing array, so the buffer is the record plus the name's bytes. The name is
    // not NUL-terminated, and its length is given in bytes.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + wide.size() * sizeof(wchar_t));
    auto *info = reinterpret_cast<FILE_RENAME_INFORMATION *>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    // With RootDirectory set, `to` is resolved relative to the target folder's handle.
    info->RootDirectory = folder;
    info->FileNameLength = static_cast<ULONG>(wide.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, wide.data(), info->FileNameLength);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        NtSetInformationFile(source, &io, info, static_cast<ULONG>(buffer.size()), FileRenameInformation);
    if (status < 0)
        SetLastError(RtlNtStatusToDosError(status));
    return status >= 0;
}

} // namespace

bool Folder::rename(const std::string &from, const Folder &target, const std::string &to) const
{
    // `from` is checked inside openRelative, but `to` never passes through it, so it is checked
    // here.
    if (!isPlainName(to))
        return false;
    // A rename does not replace a read-only file: that attribute goes first,
    // through the target's own handle, and comes back when the rename fails.
    Facts replaced;
    bool cleared = false;
    {
        // This block closes the handle to the existing target before the rename. A missing target
        // or a link clears nothing, and the rename goes ahead. Only a read-only entry that
        // mayChange refuses stops the rename.
        const Handle old =
            openRelative(handleOf(target.m_handle), to, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_OPEN, 0);
        if (old && query(old.get(), replaced) && !replaced.isLink() && !clearReadOnly(old.get(), replaced, cleared))
            return false;
    }
    const Handle source = openRelative(handleOf(m_handle), from, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN, 0);
    // With replace true, an existing entry at `to` is overwritten.
    const bool ok = source && renameThrough(source.get(), handleOf(target.m_handle), to, true);
    if (!ok && cleared) {
        // The restore opens `to` by name again, and whatever is there after the failed rename gets
        // the saved attributes.
        const Handle old =
            openRelative(handleOf(target.m_handle), to, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_OPEN, 0);
        if (old)
            setAttributes(old.get(), replaced.attributes);
    }
    return ok;
}

bool Folder::renameNoReplace(const std::string &from, const Folder &target, const std::string &to) const
{
    if (!isPlainName(to))
        return false;
    const Handle source = openRelative(handleOf(m_handle), from, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN, 0);
    // Fails when anything exists at `to`, so no read-only handling is needed.
    return source && renameThrough(source.get(), handleOf(target.m_handle), to, false);
}

bool Folder::makeWritable(const std::string &name) const
{
    const Handle handle =
        openRelative(handleOf(m_handle), name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_OPEN, 0);
    Facts facts;
    bool cleared = false;
    // Works only on a folder or a singly linked file. An entry that is not read-only succeeds
    // unchanged.
    return handle && query(handle.get(), facts) && facts.mayChange() && clearReadOnly(handle.get(), facts, cleared);
}

bool Folder::setLastWriteTime(const std::string &name, std::int64_t unixSeconds) const
{
    const Handle handle = openRelative(handleOf(m_handle), name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                       FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    Facts facts;
    // Links, folders and files with more than one name are refused, since a second name would
    // carry the change elsewhere.
    if (!handle || !query(handle.get(), facts) || !facts.isFile() || facts.links != 1)
        return false;
    // For example, 0 Unix seconds gives 116444736000000000 ticks, which is split into FILETIME's
    // low and high 32-bit halves.
    const std::uint64_t ticks = win32::toTicks(unixSeconds);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    // Null creation and access times: those stay as they are.
    return SetFileTime(handle.get(), nullptr, nullptr, &time) != FALSE;
}

int Folder::openForReading(const std::string &name) const
{
    Handle handle = openRelative(handleOf(m_handle), name, GENERIC_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    Facts facts;
    // Only a singly linked regular file is handed out; FILE_NON_DIRECTORY_FILE already refuses
    // folders at the open.
    if (!handle || !query(handle.get(), facts) || !facts.isFile() || facts.links != 1)
        return -1;
    return toDescriptor(handle, _O_RDONLY);
}

int Folder::openForAppending(const std::string &name) const
{
    // FILE_OPEN_IF creates the file when it is missing. FILE_APPEND_DATA without write access lets
    // writes land only at the end. Others may read or write alongside, but not delete.
    Handle handle = openRelative(handleOf(m_handle), name, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_OPEN_IF,
                                 FILE_NON_DIRECTORY_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    Facts facts;
    if (!handle || !query(handle.get(), facts) || !facts.isFile() || facts.links != 1)
        return -1;
    return toDescriptor(handle, _O_WRONLY | _O_APPEND);
}

std::optional<std::uint64_t> Folder::room() const
{
    std::optional<std::uint64_t> room;
    // When detail::injectedRoom supplies a value, it is returned without asking the volume.
    if (detail::injectedRoom(room))
        return room;
    // What the caller may still take, its quota included.
    FILE_FS_FULL_SIZE_INFORMATION volume{};
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        NtQueryVolumeInformationFile(handleOf(m_handle), &io, &volume, sizeof volume, FileFsFullSizeInformation);
    // A negative available count is treated as unknown.
    if (status < 0 || volume.CallerAvailableAllocationUnits.QuadPart < 0)
        return std::nullopt;
    // The allocation unit in bytes, then times the units still available. For example, 8 sectors
    // of 512 bytes give 4096-byte units, and 1000 units give 4096000 bytes.
    const std::uint64_t unit = detail::saturatedProduct(volume.SectorsPerAllocationUnit, volume.BytesPerSector);
    return detail::saturatedProduct(static_cast<std::uint64_t>(volume.CallerAvailableAllocationUnits.QuadPart), unit);
}

} // namespace platform
