// The checked-history transport on one open file: the history reads, the restore review, restore
// writes and their results, as attribute reads and writes on the file's descriptor.
#pragma once

#include "model/history_records.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace file_explorer::model {

namespace history_attr {
inline constexpr char const* review = "user.fep.history-review";
inline constexpr char const* restore = "user.fep.history-restore";
inline constexpr char const* result_prefix = "user.fep.history-result.";
inline constexpr char const* page_prefix = "user.fep.history-page.";
inline constexpr char const* version_prefix = "user.fep.history-version.";
inline constexpr char const* content_prefix = "user.fep.history-content.";
}

inline constexpr std::size_t history_record_bound = 61440;
inline constexpr std::size_t history_content_bound = 49152;
inline constexpr std::size_t history_request_bound = 1024;
inline constexpr unsigned history_page_limit_max = 64;

inline constexpr char unsupported_owner_mapping[] = "The filesystem has no checked restore mapping for this content owner";

// One attribute value as read: its bytes, or only the fact that it holds more than the bound.
struct DescriptorValue {
    std::string bytes;
    bool too_large = false;
};

// The attribute operations on a descriptor; an error is the system's error number. Tests answer
// for the workspace service through them.
struct DescriptorIo {
    std::function<std::expected<DescriptorValue, int>(int fd, std::string const& name, std::size_t bound)> read;
    std::function<int(int fd, std::string const& name, std::string_view value)> write;
};
DescriptorIo system_descriptor_io();

// The attribute names of the history reads; a limit outside 1…64 or an `after` that is not a UUID
// makes an invalid request.
std::expected<std::string, platform::ui::history::ReadError> page_attribute(platform::ui::history::PageQuery const& query);
std::expected<std::string, platform::ui::history::ReadError> version_attribute(std::string_view version_id);
std::expected<std::string, platform::ui::history::ReadError> content_attribute(std::string_view version_id);

// The outcome an operating-system error of a checked-history read or write stands for.
platform::ui::history::Outcome outcome_for_error(int error_number);
// The read error an operating-system error of a history read stands for.
platform::ui::history::ReadError read_error_for(int error_number);

// The transport on one descriptor, which it owns and closes.
class DescriptorTransport final : public platform::ui::history::Transport {
public:
    explicit DescriptorTransport(int fd, DescriptorIo io = system_descriptor_io());
    ~DescriptorTransport() override;
    DescriptorTransport(DescriptorTransport const&) = delete;
    DescriptorTransport& operator=(DescriptorTransport const&) = delete;

    std::expected<platform::ui::history::Page, platform::ui::history::ReadError> read_page(
        platform::ui::history::PageQuery const& query) override;
    std::expected<platform::ui::history::VersionRead, platform::ui::history::ReadError> read_version(
        platform::ui::history::VersionQuery const& query) override;
    std::expected<std::string, platform::ui::history::ReadError> read_content(std::string_view version_id) override;
    std::expected<platform::ui::history::RestoreReview, platform::ui::history::Outcome> review() override;
    platform::ui::history::Outcome restore(platform::ui::history::RestoreRequest const& request) override;
    platform::ui::history::Outcome result(std::string_view intent_id) override;

private:
    std::expected<std::string, platform::ui::history::ReadError> read_record(std::string const& name, std::size_t bound);

    int m_fd;
    DescriptorIo m_io;
};

}
