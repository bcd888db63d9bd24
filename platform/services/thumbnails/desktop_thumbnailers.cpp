/*
 * Builds two maps from each data folder's ".thumbnailer" files and its globs2 list: MIME type to
 * thumbnailer command, and lower-case file-name suffix to MIME type. load parses every entry file
 * and keeps those whose program resolves into a system folder, then reads globs2 for the types it
 * kept. for_path looks up a name's suffixes in the second map and follows the MIME type into the
 * first. installed caches one loaded set per value of XDG_DATA_DIRS behind a mutex and hands out
 * shared read-only instances, so callers may keep using an older set after a reload.
 */
#include "platform/services/thumbnails/desktop_thumbnailers.hpp"

#include "platform/services/thumbnails/image_decoding.hpp"
#include "platform/services/thumbnails/renderer_location.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <set>

namespace platform::services {

namespace {

// Size caps for one entry file and one globs2 file; read_file_bounded refuses a larger file
// outright rather than truncating it.
constexpr std::size_t max_entry_bytes = 64 << 10;
constexpr std::size_t max_globs_bytes = 4 << 20;

// Trailing carriage returns are dropped too, so files with CRLF line ends parse like LF ones.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string ascii_lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The escapes of desktop entry values: \s \n \t \r \\. Any other keeps its backslash, so that \" and
// \$ reach the splitting of Exec lines whichever way a file writes them.
std::string unescape_value(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash as the last character has nothing to escape and is kept as written.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (char const c = value[++i]) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        default:
            out.push_back('\\');
            out.push_back(c);
            break;
        }
    }
    return out;
}

std::string_view as_text(std::vector<std::uint8_t> const& bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

// Renders see /usr, /bin, /sbin and /opt of the system, nothing of the user's.
bool visible_to_renders(std::filesystem::path const& program)
{
    std::string const text = program.string();
    return text.starts_with("/usr/") || text.starts_with("/bin/") || text.starts_with("/sbin/") || text.starts_with("/opt/");
}

// Drops the entry when its TryExec or Exec program can't be found, or when the Exec program
// resolves outside the system folders. Otherwise the resolved path replaces the first Exec word.
// front() has a word to read because split_exec never returns an empty list. mime_type is left
// empty here; load fills it in per type.
std::optional<DesktopThumbnailer> usable(ThumbnailerEntry entry)
{
    if (!entry.try_exec.empty() && !find_executable(entry.try_exec))
        return std::nullopt;
    auto const program = find_executable(entry.exec.front());
    if (!program || !visible_to_renders(*program))
        return std::nullopt;
    entry.exec.front() = program->string();
    return DesktopThumbnailer { {}, std::move(entry.exec) };
}

}

// Words break on unquoted spaces and tabs, and a quoted span joins the text around it, so a"b c"d
// is the one word ab cd. An empty pair "" still makes a word because the opening quote sets
// in_word. An unclosed quote, or no words at all, gives nothing.
std::optional<std::vector<std::string>> split_exec(std::string_view exec)
{
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char const c = exec[i];
        // Inside quotes a backslash is removed only before one of the four listed characters;
        // before any other character it stays in the word.
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                word.push_back(exec[++i]);
            else
                word.push_back(c);
        } else if (c == ' ' || c == '\t') {
            if (in_word)
                words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            in_word = true;
            if (c == '"')
                quoted = true;
            else
                word.push_back(c);
        }
    }
    if (quoted)
        return std::nullopt;
    if (in_word)
        words.push_back(std::move(word));
    if (words.empty())
        return std::nullopt;
    return words;
}

// Comments, lines without '=', and lines outside the [Thumbnailer Entry] group are ignored, and
// any other group header turns the group off again. A repeated TryExec or Exec line replaces the
// earlier one, so a last Exec line that fails to split discards the entry. Each MimeType line
// appends its ';'-separated types.
std::optional<ThumbnailerEntry> parse_thumbnailer_entry(std::string_view text)
{
    ThumbnailerEntry entry;
    std::optional<std::vector<std::string>> exec;
    bool in_group = false;
    while (!text.empty()) {
        auto const end = text.find('\n');
        std::string_view const line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            in_group = line == "[Thumbnailer Entry]";
            continue;
        }
        auto const eq = line.find('=');
        if (!in_group || eq == std::string_view::npos)
            continue;
        std::string_view const key = trim(line.substr(0, eq));
        std::string const value = unescape_value(trim(line.substr(eq + 1)));
        if (key == "TryExec") {
            entry.try_exec = value;
        } else if (key == "Exec") {
            exec = split_exec(value);
        } else if (key == "MimeType") {
            for (std::string_view rest = value; !rest.empty();) {
                auto const semicolon = rest.find(';');
                auto const type = trim(rest.substr(0, semicolon));
                if (!type.empty())
                    entry.mime_types.emplace_back(type);
                rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
            }
        }
    }
    if (!exec)
        return std::nullopt;
    entry.exec = std::move(*exec);
    return entry;
}

// Example: XDG_DATA_DIRS=/opt/share::share:/usr/share gives /opt/share and /usr/share, because
// empty and relative entries are skipped.
std::vector<std::filesystem::path> DesktopThumbnailers::data_folders()
{
    char const* value = std::getenv("XDG_DATA_DIRS");
    std::string_view list = value && *value ? value : "/usr/local/share:/usr/share";
    std::vector<std::filesystem::path> out;
    while (!list.empty()) {
        auto const colon = list.find(':');
        auto const folder = list.substr(0, colon);
        if (!folder.empty() && folder.front() == '/')
            out.emplace_back(folder);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return out;
}

DesktopThumbnailers DesktopThumbnailers::load(std::vector<std::filesystem::path> const& folders)
{
    DesktopThumbnailers out;
    std::set<std::string> seen_files;
    for (auto const& folder : folders) {
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        // A missing or unreadable thumbnailers folder ends the listing through ec instead of
        // throwing.
        for (auto it = std::filesystem::directory_iterator(folder / "thumbnailers", ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            if (it->path().extension() == ".thumbnailer")
                files.push_back(it->path());
        // Within one folder, sorted path order decides which file registers a MIME type first.
        std::ranges::sort(files);
        for (auto const& file : files) {
            // The name is marked seen before the file is read. A name first met in an earlier
            // folder therefore hides later files of that name, even when the earlier file fails to
            // read, parse or resolve.
            if (!seen_files.insert(file.filename().string()).second)
                continue;
            auto bytes = read_file_bounded(file, max_entry_bytes);
            auto entry = bytes ? parse_thumbnailer_entry(as_text(*bytes)) : std::nullopt;
            // The types are copied before usable consumes the entry, because its result keeps only
            // the command.
            auto const mime_types = entry ? entry->mime_types : std::vector<std::string>();
            auto thumbnailer = entry ? usable(std::move(*entry)) : std::nullopt;
            for (auto const& type : thumbnailer ? mime_types : std::vector<std::string>())
                out.m_by_mime.try_emplace(type, DesktopThumbnailer { type, thumbnailer->command });
        }
    }
    // read_globs keeps only types already in m_by_mime, so it must run after every entry is
    // loaded.
    if (!out.m_by_mime.empty())
        for (auto const& folder : folders)
            out.read_globs(folder / "mime" / "globs2");
    return out;
}

void DesktopThumbnailers::read_globs(std::filesystem::path const& globs2)
{
    // Lines of "weight:type:glob[:flags]"; only plain "*.suffix" globs name types by suffix.
    auto bytes = read_file_bounded(globs2, max_globs_bytes);
    if (!bytes)
        return;
    std::string_view text = as_text(*bytes);
    while (!text.empty()) {
        auto const end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        // Example: "50:video/mp4:*.mp4" gives weight 50, type "video/mp4" and glob "*.mp4", stored
        // under "mp4". "*.tar.gz" is stored under "tar.gz", while "README*" and "*.[ch]" are
        // skipped.
        auto const first = line.find(':');
        auto const second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        std::string_view const type = line.substr(first + 1, second - first - 1);
        std::string_view glob = line.substr(second + 1);
        glob = glob.substr(0, glob.find(':'));
        int weight = 0;
        // A weight that doesn't parse stays 0.
        std::from_chars(line.data(), line.data() + first, weight);
        if (!glob.starts_with("*.") || glob.size() < 3 || glob.find_first_of("*?[", 1) != std::string_view::npos
            || !m_by_mime.contains(std::string(type)))
            continue;
        auto const [it, added] = m_by_suffix.try_emplace(ascii_lower(glob.substr(2)), Glob { std::string(type), weight });
        // When several types claim a suffix, the heaviest wins; on equal weight the first line
        // read, and so the earlier folder, stays.
        if (!added && weight > it->second.weight)
            it->second = Glob { std::string(type), weight };
    }
}

std::shared_ptr<DesktopThumbnailers const> DesktopThumbnailers::installed()
{
    static std::mutex mutex;
    static std::string loaded_for;
    static std::shared_ptr<DesktopThumbnailers const> current;
    // Unset and empty both give the key "" and load the same default folders, so switching between
    // them causes no reload.
    char const* value = std::getenv("XDG_DATA_DIRS");
    std::string const key = value ? value : "";
    std::lock_guard lock(mutex);
    if (!current || key != loaded_for) {
        // Loading runs under the lock, so concurrent first callers wait for one load. Instances
        // handed out earlier stay alive with their holders after a reload.
        current = std::make_shared<DesktopThumbnailers const>(load(data_folders()));
        loaded_for = key;
    }
    return current;
}

DesktopThumbnailer const* DesktopThumbnailers::for_path(std::filesystem::path const& path) const
{
    if (m_by_suffix.empty())
        return nullptr;
    // Suffixes are tried from the first dot after position 0 onward, so longer suffixes come
    // first. For "x.tar.gz" it tries "tar.gz" and then "gz". ".profile" has no later dot and finds
    // nothing. The first suffix present in m_by_suffix decides.
    std::string const name = ascii_lower(path.filename().string());
    // The longest suffix decides: "x.tar.gz" is a compressed tar before it is a gzip file. A leading dot
    // only hides the file.
    for (auto dot = name.find('.', 1); dot != std::string::npos; dot = name.find('.', dot + 1)) {
        auto const glob = m_by_suffix.find(name.substr(dot + 1));
        if (glob == m_by_suffix.end())
            continue;
        auto const thumbnailer = m_by_mime.find(glob->second.mime_type);
        // The pointer refers into m_by_mime and stays valid as long as this object does.
        return thumbnailer == m_by_mime.end() ? nullptr : &thumbnailer->second;
    }
    return nullptr;
}

}
