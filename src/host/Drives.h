#pragma once
// Drive letters. There are no drives here: a drive letter exists when it has
// been mapped to a folder of the host, with the volume label and the drive
// type that Windows would report for it. The game's discs are such mappings
// (a folder holding a disc's content, its label, DRIVE_CDROM); the path
// resolver (host/Paths.h) turns "D:\..." into the mapped folder.
//
// The table is process-wide and guarded by a lock: the sound and video
// threads resolve names through it too.
#include "host/Win32Types.h"

#include <string>

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// Maps `letter` (A to Z, either case) to `folder` with a volume label and a
// drive type; a later call for the same letter replaces the mapping. Returns
// false for a letter outside A to Z or a null folder.
bool HostMapDrive(char letter, const char* folder, const char* label, UINT type = DRIVE_CDROM);
// Removes the mapping of `letter`; the drive then does not exist.
void HostUnmapDrive(char letter);
// Removes every mapping.
void HostUnmapAllDrives();
// The folder mapped to `letter`; false when the letter is not mapped.
bool HostGetDriveFolder(char letter, std::string& folder);

// Win32-named queries over the table. `root` is a drive root such as "D:\"
// (the letter, a colon and an optional separator).
UINT GetDriveTypeA(LPCSTR root);
// Copies the volume label (cut to the buffer and terminated) and answers the
// other outputs with fixed values; FALSE for an unmapped drive.
BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maxComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize);
