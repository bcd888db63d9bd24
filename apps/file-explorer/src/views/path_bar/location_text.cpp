/*
 * Turns folders into the text shown in the location field, and typed text back into paths,
 * expanding "~" against the optional home and resolving relative text against a base folder.
 * completion_query splits the resolved text into a folder to list and a name prefix.
 * location_completions reads that folder, and filter_location_candidates narrows and orders the
 * names. Each remaining name is then written back in display form, with folders ending in "/".
 */
#include "views/path_bar/location_text.hpp"

#include "model/utf8.hpp"
#include "model/workspace.hpp"

#include <glib.h>

#include <algorithm>

namespace file_explorer::views {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view text)
{
    // Text passes through lossy_utf8 first so that g_utf8_strdown only sees valid UTF-8; the GLib
    // result is copied and then freed.
    auto clean = model::lossy_utf8(text);
    gchar* down = g_utf8_strdown(clean.data(), static_cast<gssize>(clean.size()));
    std::string out(down);
    g_free(down);
    return out;
}

// An empty home counts as unknown, so "~" stays literal text.
bool usable_home(std::optional<fs::path> const& home) { return home && !home->empty(); }

std::string strip_trailing_slashes(std::string text)
{
    // Stops at one character so "/" itself survives: "///" becomes "/", and "/a//" becomes "/a".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

}

std::string location_display_text(fs::path const& path, std::optional<fs::path> const& home)
{
    if (usable_home(home) && model::is_same_or_below(path, *home)) {
        // The home folder itself is relative "."; home "/h" with path "/h/docs" gives "~/docs".
        auto const rel = path.lexically_relative(*home).native();
        if (rel.empty() || rel == ".")
            return "~";
        return "~/" + model::lossy_utf8(rel);
    }
    return model::lossy_utf8(path.native());
}

std::string resolve_location_text(std::string_view typed, std::optional<fs::path> const& home, fs::path const& base)
{
    std::string expanded(typed);
    if (usable_home(home)) {
        if (typed == "~")
            expanded = home->native();
        else if (typed.starts_with("~/"))
            expanded = strip_trailing_slashes(home->native()) + "/" + std::string(typed.substr(2));
    }
    if (expanded.starts_with('/'))
        return expanded;
    if (expanded.empty())
        return base.native();
    // A root base needs no extra separator: base "/" with "etc" gives "/etc", and base "/a/" with
    // "b" gives "/a/b".
    return strip_trailing_slashes(base.native()) + (base.native() == "/" ? "" : "/") + expanded;
}

fs::path resolve_typed_location(std::string_view typed, std::optional<fs::path> const& home, fs::path const& base)
{
    return fs::path(strip_trailing_slashes(resolve_location_text(typed, home, base)));
}

CompletionQuery completion_query(std::string_view typed, std::optional<fs::path> const& home, fs::path const& base)
{
    auto const resolved = resolve_location_text(typed, home, base);
    if (typed.empty() || typed == "~" || resolved.find('/') == std::string::npos)
        return { fs::path(resolved), {} };
    auto const slash = resolved.rfind('/');
    // The slash stays on the folder: "/usr/lo" lists "/usr/" for prefix "lo", while "/usr/" lists
    // itself with an empty prefix.
    return { fs::path(resolved.substr(0, slash + 1)), resolved.substr(slash + 1) };
}

std::vector<LocationCandidate> filter_location_candidates(std::vector<LocationCandidate> listing, std::string_view prefix)
{
    bool const hidden = prefix.starts_with('.');
    auto const wanted = lower(prefix);
    std::vector<std::pair<std::string, LocationCandidate>> kept;
    for (auto& c : listing) {
        if (c.name.starts_with('.') && !hidden)
            continue;
        auto key = lower(c.name);
        if (!wanted.empty() && !key.starts_with(wanted))
            continue;
        kept.emplace_back(std::move(key), std::move(c));
    }
    // Among names whose lower-case keys are equal, the stable sort keeps the order in which they
    // were listed.
    std::stable_sort(kept.begin(), kept.end(), [](auto const& a, auto const& b) {
        if (a.second.is_dir != b.second.is_dir)
            return a.second.is_dir;
        return a.first < b.first;
    });
    std::vector<LocationCandidate> out;
    for (std::size_t i = 0; i < kept.size() && i < max_location_completions; ++i)
        out.push_back(std::move(kept[i].second));
    return out;
}

std::vector<platform::ui::Completion> location_completions(std::string_view typed, std::optional<fs::path> const& home,
    fs::path const& base)
{
    auto const query = completion_query(typed, home, base);
    std::vector<LocationCandidate> listing;
    std::error_code ec;
    fs::directory_iterator it(query.folder, fs::directory_options::none, ec);
    if (ec)
        return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return {};
        auto const& p = it->path();
        std::error_code type_ec;
        // Links to folders complete like folders: the user can walk into them.
        bool const dir = fs::is_directory(p, type_ec);
        listing.push_back({ model::lossy_utf8(p.filename().native()), p, dir });
    }
    std::vector<platform::ui::Completion> out;
    for (auto& c : filter_location_candidates(std::move(listing), query.prefix)) {
        auto text = location_display_text(c.path, home);
        // The trailing "/" makes accepting a folder list its contents next, since completion_query
        // then takes an empty prefix.
        if (c.is_dir && !text.ends_with('/'))
            text += '/';
        out.push_back({ c.name, std::move(text), c.is_dir ? platform::ui::Glyph::Folder : platform::ui::Glyph::File });
    }
    return out;
}

}
