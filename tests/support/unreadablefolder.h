#pragma once

#include <QString>

class QProcess;

namespace fwtest {

// Makes path, an existing folder, one that this thread cannot read, as a user's folder that
// belongs to somebody else: its permissions go to none, and where the tests run as root, root's
// power to read past them is set aside for the calling thread (threads it starts inherit that).
// Both come back when the object goes.
class UnreadableFolder {
public:
    explicit UnreadableFolder(const QString& path);
    ~UnreadableFolder();
    UnreadableFolder(const UnreadableFolder&) = delete;
    UnreadableFolder& operator=(const UnreadableFolder&) = delete;

private:
    QString m_path;
    bool m_capabilitiesChanged = false;
    unsigned m_effective = 0;
};

// Makes the program that process starts bound by permissions, root included, so that an
// UnreadableFolder is unreadable to it too.
void bindByPermissions(QProcess& process);

} // namespace fwtest
