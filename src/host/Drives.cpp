/*
 * Keeps one slot for each letter A to Z and answers the drive queries from it. The Host functions
 * that take a bare letter and the Win32-named ones that take a root text both turn it into a slot
 * index before they lock, so input that names no drive never reaches the table. The lock is then
 * held until the function returns, so a reader never sees a mapping half replaced.
 */
#include "host/Drives.h"

#include <array>
#include <cstring>
#include <mutex>

namespace
{
struct DriveMapping
{
    bool mapped = false;
    std::string folder;
    std::string label;
    UINT type = DRIVE_NO_ROOT_DIR;
};

std::mutex s_DriveLock;
std::array<DriveMapping, 26> s_Drives;

int DriveIndex(char letter)
{
    if (letter >= 'a' && letter <= 'z')
        return letter - 'a';
    if (letter >= 'A' && letter <= 'Z')
        return letter - 'A';
    return -1;
}

// The drive of a root text "D:", "D:\" or "D:/"; -1 for anything else.
int RootIndex(LPCSTR root)
{
    if (!root || root[0] == '\0' || root[1] != ':')
        return -1;
    // root[3] is read only after a separator at root[2], so a short text is not read past its end:
    // "D:\" passes, "D:\x" gives -1.
    if (root[2] != '\0' && !((root[2] == '\\' || root[2] == '/') && root[3] == '\0'))
        return -1;
    return DriveIndex(root[0]);
}

void CopyCut(LPSTR out, DWORD size, const std::string& text)
{
    // The size is unsigned: with 0, size - 1 below would wrap to a huge count and the copy would
    // overrun the buffer.
    if (!out || size == 0)
        return;
    // One byte is kept for the terminator: "NTFS" into a buffer of 4 becomes "NTF".
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}
} // namespace

bool HostMapDrive(char letter, const char* folder, const char* label, UINT type)
{
    int index = DriveIndex(letter);
    if (index < 0 || !folder)
        return false;
    std::lock_guard<std::mutex> lock(s_DriveLock);
    DriveMapping& drive = s_Drives[static_cast<std::size_t>(index)];
    drive.mapped = true;
    drive.folder = folder;
    // A std::string can't be assigned from a null pointer, so a missing label is stored as an
    // empty one.
    drive.label = label ? label : "";
    drive.type = type;
    return true;
}

void HostUnmapDrive(char letter)
{
    int index = DriveIndex(letter);
    if (index < 0)
        return;
    std::lock_guard<std::mutex> lock(s_DriveLock);
    s_Drives[static_cast<std::size_t>(index)] = DriveMapping{};
}

void HostUnmapAllDrives()
{
    std::lock_guard<std::mutex> lock(s_DriveLock);
    s_Drives.fill(DriveMapping{});
}

bool HostGetDriveFolder(char letter, std::string& folder)
{
    int index = DriveIndex(letter);
    if (index < 0)
        return false;
    std::lock_guard<std::mutex> lock(s_DriveLock);
    const DriveMapping& drive = s_Drives[static_cast<std::size_t>(index)];
    if (!drive.mapped)
        return false;
    // Copied out under the lock, so the caller's text outlives a later remapping; on failure it is
    // left untouched.
    folder = drive.folder;
    return true;
}

UINT GetDriveTypeA(LPCSTR root)
{
    int index = RootIndex(root);
    if (index < 0)
        return DRIVE_NO_ROOT_DIR;
    std::lock_guard<std::mutex> lock(s_DriveLock);
    const DriveMapping& drive = s_Drives[static_cast<std::size_t>(index)];
    return drive.mapped ? drive.type : DRIVE_NO_ROOT_DIR;
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maxComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize)
{
    int index = RootIndex(root);
    if (index < 0)
        return FALSE;
    std::lock_guard<std::mutex> lock(s_DriveLock);
    const DriveMapping& drive = s_Drives[static_cast<std::size_t>(index)];
    // Leaves before any output is written.
    if (!drive.mapped)
        return FALSE;
    CopyCut(volumeName, volumeNameSize, drive.label);
    // Depends on the letter alone: D is index 3 and gives 0x48000003, whichever folder is mapped
    // there.
    if (serialNumber)
        *serialNumber = 0x48000000u + static_cast<DWORD>(index);
    if (maxComponentLength)
        *maxComponentLength = 255;
    if (fileSystemFlags)
        *fileSystemFlags = 0;
    CopyCut(fileSystemName, fileSystemNameSize, drive.type == DRIVE_CDROM ? "CDFS" : "NTFS");
    return TRUE;
}
