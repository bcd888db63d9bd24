#include "services/thumbnailer/host_isolation.hpp"

#include "platform/services/thumbnails/render_protocol.hpp"
#include "platform/services/thumbnails/thumbnail_render.hpp"

#include <linux/capability.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string_view>

namespace thumbnailer {

namespace {

using platform::services::RenderKind;

// A page with a line of text: rendering it once loads the fonts and the PDF engine's tables in the
// host, so that every forked render starts with them.
constexpr std::string_view warm_up_pdf = "%PDF-1.4\n"
                                         "1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                                         "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
                                         "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 40 20]"
                                         "/Resources<</Font<</F1 4 0 R>>>>/Contents 5 0 R>> endobj\n"
                                         "4 0 obj <</Type/Font/Subtype/Type1/BaseFont/Helvetica>> endobj\n"
                                         "5 0 obj <</Length 31>> stream\nBT /F1 12 Tf 2 5 Td (Aa) Tj ET\nendstream endobj\n"
                                         "trailer <</Root 1 0 R>>\n%%EOF\n";

void warm_up()
{
    int const fd = ::memfd_create("warm-up.pdf", MFD_CLOEXEC);
    if (fd < 0)
        return;
    if (::write(fd, warm_up_pdf.data(), warm_up_pdf.size()) == static_cast<ssize_t>(warm_up_pdf.size()))
        (void)platform::services::render_thumbnail(RenderKind::Pdf, fd, 16);
    ::close(fd);
}

// Renders must not trace one another or undo their limits, whatever user the host runs as.
void drop_capabilities()
{
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] {};
    ::syscall(SYS_capset, &header, none);
}

bool unshare_network()
{
    // Unprivileged, a user namespace comes first; as root the network namespace alone is enough.
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWNET) == 0;
}

}

std::uint32_t prepare_host(bool isolate)
{
    std::uint32_t flags = 0;
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (isolate && unshare_network())
        flags |= platform::services::render_protocol::ready_network_isolated;
    drop_capabilities();
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    warm_up();
    return flags;
}

}
