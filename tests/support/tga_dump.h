// Writes pictures that tests make into small uncompressed 24-bit TGA files for people to look
// at (in test::TestOutputDir()).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvz::test {

// Writes width x height pixels given as 0xAARRGGBB, top row first, as an uncompressed
// true-colour TGA without alpha. False when the file cannot be written or the sizes disagree.
bool WriteTga24(const std::string& path, uint32_t width, uint32_t height,
                const std::vector<uint32_t>& argb);

// The same into TestOutputDir()/<name>.tga; returns the path written, empty on failure.
std::string DumpTga(const std::string& name, uint32_t width, uint32_t height,
                    const std::vector<uint32_t>& argb);

}  // namespace kvz::test
