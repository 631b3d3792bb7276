#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "CString.h"

// Asks the volume of a root ("D:\") for its label, serial number and file system, each given only
// where asked for; false when the drive has no medium or cannot be asked. The system's dialog
// asking to insert a medium is held back for this thread alone: other threads of the program
// keep theirs.
bool AskVolume(const std::wstring& root, std::wstring* label, DWORD& serial,
               std::wstring* fileSystem);
// The roots of the drives there are now, "C:\", "D:\"...: asked without asking any drive.
std::vector<CString> DriveRoots();
// "1A2B-3C4D", as dir and vol show a volume's serial number.
CString SerialText(DWORD serial);
