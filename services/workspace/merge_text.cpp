/*
 * Merges three revisions of a text with libgit2's file merge, then measures the result. The merge
 * writes conflict markers where both sides changed a region; lines that begin with a conflict
 * marker are counted as overlapping regions. The merged text is then diffed against `current`,
 * with a callback adding each added or removed line into the same TextMerge. libgit2 is set up
 * once per process before the first merge.
 */
#include "merge_text.hpp"

#include <git2.h>

#include <mutex>

namespace workspace {

namespace {

void init_once()
{
    static std::once_flag once;
    // call_once keeps libgit2 from being set up twice even when merges start on several threads at
    // once.
    std::call_once(once, [] { git_libgit2_init(); });
}

git_merge_file_input input(std::string_view text, char const* path)
{
    git_merge_file_input in;
    git_merge_file_input_init(&in, GIT_MERGE_FILE_INPUT_VERSION);
    in.ptr = text.data();
    in.size = text.size();
    in.path = path;
    // The mode given is that of a regular non-executable file.
    in.mode = 0100644;
    return in;
}

// The payload is the TextMerge being built, and returning 0 lets the diff go on to the next line.
int count_line(git_diff_delta const*, git_diff_hunk const*, git_diff_line const* line, void* payload)
{
    auto* merge = static_cast<TextMerge*>(payload);
    if (line->origin == GIT_DIFF_LINE_ADDITION)
        ++merge->added;
    else if (line->origin == GIT_DIFF_LINE_DELETION)
        ++merge->removed;
    return 0;
}

}

TextMerge merge_text(std::string_view base, std::string_view current, std::string_view incoming)
{
    init_once();
    TextMerge out;
    auto const ancestor = input(base, "base");
    auto const ours = input(current, "current");
    auto const theirs = input(incoming, "incoming");
    git_merge_file_options options;
    git_merge_file_options_init(&options, GIT_MERGE_FILE_OPTIONS_VERSION);
    options.ancestor_label = "base";
    options.our_label = "current";
    options.their_label = "incoming";
    git_merge_file_result result {};
    // When the merge itself fails, the result stays default: not clean, empty, with no counts.
    if (git_merge_file(&result, &ancestor, &ours, &theirs, &options) != 0)
        return out;
    out.clean = result.automergeable != 0;
    // The result pointer may be null when the merged text is empty.
    out.merged.assign(result.ptr ? result.ptr : "", result.len);
    git_merge_file_result_free(&result);
    // Each conflict region opens with "<<<<<<< " at the start of a line; an occurrence mid-line is
    // not counted.
    for (std::size_t at = 0; (at = out.merged.find("<<<<<<< ", at)) != std::string::npos; ++at)
        if (at == 0 || out.merged[at - 1] == '\n')
            ++out.overlapping;
    git_diff_options diff;
    git_diff_options_init(&diff, GIT_DIFF_OPTIONS_VERSION);
    // Forcing text diffs content that libgit2 would treat as binary line by line, so the counts
    // stay filled.
    diff.flags |= GIT_DIFF_FORCE_TEXT;
    git_diff_buffers(current.data(), current.size(), "current", out.merged.data(), out.merged.size(), "merged", &diff,
        nullptr, nullptr, nullptr, count_line, &out);
    return out;
}

}
