#pragma once

#include <QString>

namespace belvane {

/// Ten slots of four characters, each an extension padded with blanks.
inline constexpr const char* SoundExtTable = "wav snd au  aif mid midirmi mp3 m3u wma ";

/// True when the extension of `name` (GetFileExt) equals, ignoring case, one
/// of the trimmed slots of `table`. The empty name is never a sound file.
bool IsSoundFile(const QString& name, const QString& table = QLatin1String(SoundExtTable));

}  // namespace belvane
