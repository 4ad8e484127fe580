// The names the tool reads and prints: pixel formats, filters and result codes,
// spelled as the library spells them, without their prefixes.
#pragma once

#include <cstdint>
#include <string>

// "A8R8G8B8" for D3DMFMT_A8R8G8B8; "format N" for a number that has no name.
std::string FormatName(int32_t format);
// The format of a name, case-insensitive, with or without the "D3DMFMT_" prefix;
// BC1, BC2 and BC3 are DXT1, DXT3 and DXT5. False for a name the library does not know.
bool FormatFromName(const std::string& name, int32_t* format);
// Every format name in number order, separated by ", ".
std::string FormatNameList();

// "TRIANGLE" for FILTER_TRIANGLE (the low 16 bits of a filter word).
std::string FilterName(uint32_t filter);
// The filter (FILTER_NONE to FILTER_BOX) of a name, case-insensitive, with or
// without the "FILTER_" prefix.
bool FilterFromName(const std::string& name, uint32_t* filter);
std::string FilterNameList();

// "ERR_INVALID_DATA (0x88760B59)"; codes without a name show as "0x........".
std::string ResultName(int32_t result);
