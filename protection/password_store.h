#pragma once

#include <QString>
#include <cstddef>

namespace belvane {

/// The stored password of SysDir/mspw.dll: three quoted lines, the first
/// holding the password's Argon2id hash string (or, in files written by
/// older versions, the interleaved encoding), the other two fixed decoys.
namespace PasswordStore {

/// The work and memory one Argon2id hash takes. A hash string carries the
/// cost it was made with, so a hash of any cost verifies.
struct PasswordCost {
  unsigned long long opsLimit;
  size_t memLimit;
};

/// libsodium's interactive limits: what the program hashes with.
PasswordCost interactiveCost();
/// libsodium's smallest limits, for tests that hash many passwords.
PasswordCost minimumCost();

/// The hash to store for `password`: an Argon2id string of the password
/// with its surrounding blanks removed, or an empty text when nothing
/// remains (which deletes the password). Slow: call it off the UI thread.
QString EncodePassword(const QString& password, PasswordCost cost = interactiveCost());

/// The characters at positions 2, 4, 6, ... of `encoded`: the password of
/// a value in the old interleaved encoding.
QString DecodePassword(const QString& encoded);

/// Whether `typed`, exactly as typed, is the password held by `stored`
/// (a first value of the file). An empty stored value matches only an
/// empty entry. Slow for a hash: call it off the UI thread.
bool matches(const QString& stored, const QString& typed);

/// The password file in `sysDir`.
QString filePath(const QString& sysDir);

/// Whether the file exists at all.
bool exists(const QString& path);

/// The first value of the file; empty when the file is missing or
/// unreadable.
QString readStored(const QString& path);

/// Replaces the file atomically with `value` and the decoys, mode 0600,
/// its time stamps set 398 days back.
bool writeStored(const QString& path, const QString& value, QString* error = nullptr);

}  // namespace PasswordStore

}  // namespace belvane
