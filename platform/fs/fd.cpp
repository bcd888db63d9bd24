/*
 * Closes at most once: the descriptor becomes -1, and errno survives the close.
 */
#include "platform/fs/fd.hpp"

#include <cerrno>
#include <unistd.h>

namespace platform::fs {

void Fd::reset()
{
    if (m_fd < 0)
        return;
    int const saved = errno;
    ::close(m_fd);
    errno = saved;
    m_fd = -1;
}

}
