#pragma once
// Secrets out of log lines: both programs log settings that carry passwords (the management
// password, the database connection string, a camera URL) and neither may write a password into its log.
// Any thread may call these.

#include <QString>

namespace settings {

// What a log line shows in place of a password.
inline constexpr const char* kMaskedSecret = "***";

// The connection string with every password value replaced by kMaskedSecret.
QString ConnectionStringForLog(const QString& connectionString);

// A camera URL with the password of its user part ("rtsp://user:secret@host/...", with or
// without the scheme) replaced by kMaskedSecret; the user name stays, it tells which account.
QString CameraUrlForLog(const QString& url);

}  // namespace settings
