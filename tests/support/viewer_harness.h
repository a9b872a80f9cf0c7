// Running the viewer's start-up inside a test: each case in a child process of its own (Form1 exists once
// per process), against a private Xvfb, with its own drive C: and with the program's ending turned into an
// exception the case can see.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/program_ended.h"
#include "tests/support/temp_folder.h"

namespace viewer_harness {

// The tests' private drive C: (orv_test::TempDrive), with the program's temporary folder on it named.
class Drive {
public:
    const std::filesystem::path& root() const { return drive_.root; }
    std::filesystem::path sembrid() const { return root() / "Sembrid"; }

private:
    orv_test::TempDrive drive_;
};

// Runs `body` in a child process whose $DISPLAY is an Xvfb of the given size and whose drive C: is
// `drive_root`; the child's failed expectations, an exception or an ending it did not expect fail the
// calling test. Gives up on a child after 120 s.
void in_child(int screen_width, int screen_height, const std::filesystem::path& drive_root,
              const std::function<void()>& body);

// Inside a child: from the next start-up on, the texture load reads `bytes` instead of the picture it
// saved (they replace the temporary file once the save has written it).
void replace_saved_file(std::vector<std::uint8_t> bytes);

// A 24-bit BMP file of the given top-down B,G,R rows (any width; rows padded to four bytes).
std::vector<std::uint8_t> bmp_file(int width, int height, const std::vector<std::uint8_t>& bgr_top_down);

// The size of the bound texture's level 0 (0 x 0: no picture).
struct TextureSize {
    int width, height;
};
TextureSize bound_texture_size();

}  // namespace viewer_harness
