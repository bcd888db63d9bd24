// Reads a renderer's answer from its result pipe, trusting nothing: the header is checked, the picture
// must fit the size asked for, and the wait ends at a deadline.
#pragma once

#include "platform/services/thumbnails/thumbnail_image.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace platform::services {

enum class AnswerKind {
    Rendered,
    Failed,     // the renderer said so, or sent something malformed
    NotStarted, // the renderer could not set itself up
    NoAnswer,   // the pipe closed before a header: the render process ended (killed, crashed)
    Timeout,
};

struct Answer {
    AnswerKind kind = AnswerKind::NoAnswer;
    SurfacePtr surface;
    std::string error;
};

Answer read_answer(int fd, std::uint32_t max_side, std::chrono::steady_clock::time_point deadline);

}
