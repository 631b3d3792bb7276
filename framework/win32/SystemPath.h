#pragma once

#include <string>

#include "CString.h"

// A path as the system's wide file functions take it. Up to MAX_PATH - 1 characters the path
// goes as it is; from there on, where the ordinary form would be refused, it goes in the
// "\\?\" form ("\\?\UNC\" for a share), made absolute and normalised first, which reaches any
// depth. Only the call sees that form: the user's path stays as it was given.
std::wstring ToSystemPath(const CString& path);

// path made absolute as the system makes it ("." and ".." resolved); path itself when that fails.
std::wstring FullPath(const std::wstring& path);
// A path as the system gives it back, in the "\\?\" form or not, in the ordinary form.
std::wstring OrdinaryPath(const std::wstring& path);
