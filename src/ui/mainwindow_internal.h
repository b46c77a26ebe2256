// What the pieces of the window's code share: its conversions between the program's bytes, the
// file system's names and Qt's strings.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace tavrix::window {

inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}
inline std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace tavrix::window
