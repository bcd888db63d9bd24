// New files are made by copying a template from the user's Templates folder.
#pragma once

#include "model/raw_path.hpp"
#include "platform/ui/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::fileops {

// XDG_TEMPLATES_DIR, trimmed and taken literally, when it is set, valid UTF-8 and not blank;
// otherwise home/Templates; nothing without a home folder.
std::optional<model::RawPath> templates_folder(std::optional<model::RawPath> const& home);
// The same for the process: its environment and the toolkit's home folder.
std::optional<model::RawPath> templates_folder();

// Regular files directly in folder whose names do not start with "." (links are not followed, so
// a link is never a template), sorted by path bytes. An unreadable folder gives none.
std::vector<model::RawPath> list_templates(model::RawPath const& folder);
// list_templates of templates_folder(), or none.
std::vector<model::RawPath> list_templates();

// "files.template:" and 32 lower-case hex digits: the first 16 bytes of the SHA-256 of the path
// as text (invalid UTF-8 replaced).
std::string template_resource_id(model::RawPath const& template_path);
// "files-new-from-template" with the name without its last extension.
std::string template_label(model::RawPath const& template_path);

// The template a resource id names among the current templates, or the automation error
// "the Templates directory is unavailable" / "the template is no longer available".
[[nodiscard]] platform::Result<model::RawPath> find_template(std::optional<model::RawPath> const& folder,
    std::string_view resource_id);

// Copies the template into folder under its own name or the first free numbered variant, never
// replacing anything. The new file's path, or the copy engine's text.
[[nodiscard]] platform::Result<model::RawPath> create_from_template(model::RawPath const& template_path,
    model::RawPath const& folder);

struct NewFileOutcome {
    std::optional<model::RawPath> created; // select it and start renaming it in place
    std::string status;                    // "files-created-file" or "files-new-file-failed", localized
    bool reload = false;
};

// The explorer command: create_from_template with its status text.
NewFileOutcome new_file_from_template(model::RawPath const& template_path, model::RawPath const& folder);

}
