// One place of the sidebar: a favourite or a system place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace file_explorer::favorites {

// The place glyph: 0 home, 1 to 5 the user's content folders, 6 a plain folder.
// System places use the values from 7 on; the sidebar draws the matching toolkit icon.
enum class PlaceGlyph : uint8_t {
    Home = 0,
    Documents = 1,
    Downloads = 2,
    Music = 3,
    Pictures = 4,
    Videos = 5,
    Folder = 6,
    Workspace = 7,
    Drive = 8,
    Trash = 9,
};

struct PlaceRecord {
    std::string label;
    std::filesystem::path path;
    bool fixed = false;
    PlaceGlyph glyph = PlaceGlyph::Folder;

    bool operator==(PlaceRecord const&) const = default;
};

}
