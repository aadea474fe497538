// Path test used by the toolkit's file loading, for the native fuzz build.
#pragma once

#include "windows.h"

inline BOOL PathIsRelativeW(LPCWSTR path) {
  return !(path[0] == L'\\' || (path[0] && path[1] == L':'));
}
