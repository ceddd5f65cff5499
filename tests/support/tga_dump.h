// Saves pictures that tests make as small uncompressed 24-bit TGA files for people to look at
// (in test::TestOutputDir()), through the data writers' TGA writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvz::test {

// Writes width x height pixels given as 0xAARRGGBB, top row first, as an uncompressed
// true-colour TGA without alpha into TestOutputDir()/<name>.tga. Returns the path written,
// empty when the sizes disagree or the file cannot be written.
std::string DumpTga(const std::string& name, uint32_t width, uint32_t height,
                    const std::vector<uint32_t>& argb);

}  // namespace kvz::test
