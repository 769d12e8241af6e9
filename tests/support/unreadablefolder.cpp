/*
 * Hides a folder from the running thread and hands it back. The constructor sets the folder's mode
 * to 0. Where the thread's effective set holds either capability that reads past permissions, it
 * clears both through capset and keeps the old set. The destructor puts that set back only when
 * the capset succeeded, then sets mode 0755. bindByPermissions drops the same two capabilities
 * from a child's bounding set before its program starts.
 */
#include "unreadablefolder.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fwtest {

namespace {

constexpr unsigned kReadPastPermissions = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Header pid 0 means the calling thread; data[0] holds capabilities 0 to 31, where both bits of
// kReadPastPermissions lie.
bool capabilities(__user_cap_data_struct (&data)[2], bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

UnreadableFolder::UnreadableFolder(const QString& path)
    : m_path(path) {
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    __user_cap_data_struct data[2]{};
    if (capabilities(data, false) && (data[0].effective & kReadPastPermissions) != 0) {
        m_effective = data[0].effective;
        data[0].effective &= ~kReadPastPermissions;
        m_capabilitiesChanged = capabilities(data, true);
        EXPECT_TRUE(m_capabilitiesChanged);
    }
}

UnreadableFolder::~UnreadableFolder() {
    if (m_capabilitiesChanged) {
        __user_cap_data_struct data[2]{};
        if (capabilities(data, false)) {
            data[0].effective = m_effective;
            capabilities(data, true);
        }
    }
    ::chmod(QFile::encodeName(m_path).constData(), 0755);
}

void bindByPermissions(QProcess& process) {
    process.setChildProcessModifier([] {
        // Out of the bounding set, root's program does not get them back at its start.
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    });
}

} // namespace fwtest
