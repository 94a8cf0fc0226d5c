// The LV2 atom, patch and URID headers, for the entry's C++ files.
#pragma once

// The LV2 headers are C: their iteration macros put parentheses around
// declared names, they cast byte pointers to event and atom pointers (atoms
// are 64-bit aligned by the LV2 rules) and write 0 for null pointers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop
