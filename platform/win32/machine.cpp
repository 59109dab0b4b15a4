/*
 * Reads serial numbers from the machine's storage: the first physical drive's serial through a
 * storage property query, and a volume's serial through GetVolumeInformationW. Each function first
 * asks detail for an injected value and returns it in place of a query. diskSerial returns a Win32
 * error code, 0 on success, and writes `serial` only when one is found. volumeSerial returns the
 * serial itself, with 0 when it cannot be read.
 */
#include "common/internal.h"
#include "platform.h"
#include "utf.h"

#include <windows.h>

#include <algorithm>
#include <vector>
#include <winioctl.h>

namespace platform {

std::uint32_t diskSerial(std::string &serial)
{
    if (auto injected = detail::injectedDiskSerial(serial))
        return *injected;

    // Access 0: queries only, no read or write rights needed.
    HANDLE device = CreateFileW(L"\\\\.\\PhysicalDrive0", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return GetLastError();

    STORAGE_PROPERTY_QUERY query;
    ZeroMemory(&query, sizeof query);
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_DESCRIPTOR_HEADER header;
    ZeroMemory(&header, sizeof header);
    DWORD returned = 0;
    // This is a two-step query. The first call fills only the header, whose Size gives the full
    // descriptor's length, and the second call reads the whole descriptor.
    if (!DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &header, sizeof header, &returned,
                         nullptr)) {
        const DWORD error = GetLastError();
        CloseHandle(device);
        return error;
    }

    std::vector<unsigned char> buffer(header.Size, 0);
    DWORD status = 0;
    returned = 0;
    if (!DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
        status = GetLastError();
    } else if (auto text = detail::descriptorSerial(buffer.data(), std::min<std::size_t>(returned, buffer.size()))) {
        serial = *text;
    }
    CloseHandle(device);
    return status;
}

std::uint32_t volumeSerial(const std::string &root)
{
    if (auto injected = detail::injectedVolumeSerial(root))
        return *injected;
    const std::wstring wide = win32::toWide(root);
    DWORD serial = 0;
    // An empty root passes null, which asks for the root of the current directory. A failure
    // returns 0, the same as a serial of 0.
    if (!GetVolumeInformationW(wide.empty() ? nullptr : wide.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr,
                               0))
        return 0;
    return serial;
}

} // namespace platform
