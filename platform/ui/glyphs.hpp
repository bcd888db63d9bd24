// Vector line glyphs on a 24-unit grid, plus the large filled folder and file-sheet icons of the grid view.
#pragma once

#include "platform/ui/geometry.hpp"

#include <span>
#include <string_view>

typedef struct _cairo cairo_t;

namespace platform::ui {

enum class Glyph {
    // File kinds.
    File,
    FileText,
    FileImage,
    FileAudio,
    FileVideo,
    FileArchive,
    FileCode,
    FilePdf,
    FileSpreadsheet,
    FilePresentation,
    FileEbook,
    Folder,
    // Places.
    Home,
    Desktop,
    Documents,
    Downloads,
    Pictures,
    Music,
    Videos,
    TrashEmpty,
    TrashFull,
    Workspace,
    Drive,
    Network,
    Star,
    Templates,
    // Navigation and commands.
    Back,
    Forward,
    Up,
    Refresh,
    Search,
    ListView,
    GridView,
    Sort,
    Menu,
    More,
    MoreVertical,
    Close,
    Plus,
    NewFolder,
    ChevronRight,
    ChevronDown,
    Check,
    Warning,
    Error,
    Info,
    // Transfer and storage states.
    Sync,
    Download,
    Upload,
    Cloud,
    CloudCheck,
    CloudOff,
    Pin,
    Clock,
    CheckCircle,
    Laptop,
    Share,
    Link,
};

enum class FileKind { Generic, Text, Image, Audio, Video, Archive, Code, Pdf, Spreadsheet, Presentation, Ebook };

// Every glyph, in declaration order.
std::span<Glyph const> all_glyphs();
std::string_view glyph_name(Glyph glyph);
// The glyph with that name; the plain file glyph for a name no glyph has.
Glyph glyph_named(std::string_view name);

// Draws the glyph centred in the box (a square of the shorter side), stroked line_width logical pixels wide.
// Horizontal and vertical strokes land on the device pixel grid. Nothing is drawn outside the box.
void draw_glyph(cairo_t* cr, Glyph glyph, Rect box, Color color, double line_width = 1.5);

Glyph glyph_for_kind(FileKind kind);
// The accent colour of a kind's large icon.
Color kind_color(FileKind kind);

// The filled folder of the file view, in the given colour with a darker back and tab, centred in the box.
void draw_folder_icon(cairo_t* cr, Rect box, Color color);

// A paper sheet with a folded corner and the kind's mark inside, centred in the box.
void draw_file_icon(cairo_t* cr, FileKind kind, Rect box);

}
