#pragma once
// Passwords of the registered databases are kept in the list file only in
// protected form: sealed with a random per-user key (libsodium secretbox) that
// lives in a key file of its own, away from the list, readable by the user alone.
//
// Protected text = marker + base64(nonce | secretbox(padded UTF-8 password)).
// The marker starts with U+0001, which no typed password holds, so a value
// without it is an old plain password and is taken as it is.
#include <QByteArray>
#include <QString>

// Marker that opens every protected value.
extern const QString ProtectedPasswordMarker;
// Longest password (UTF-8 bytes) whose protected text still fits a 256-unit field.
constexpr int MaxProtectedPasswordBytes = 143;

// The key file: $EVT_KEY_DIR/passwords.key when that variable is set; otherwise
// <base>/Vestrol Ltd/keys/passwords.key where <base> is $EVT_APPDATA_DIR when set
// (redirected profiles, tests), else $XDG_DATA_HOME, else ~/.local/share.
QString PasswordKeyFile();

bool IsProtectedPassword(const QString& stored);
// Whether ProtectPassword accepts this password.
bool PasswordFitsProtected(const QString& plain);
// The text shown when a password cannot be protected within the field.
QString PasswordTooLongText();
// Seals a password (creating the key file on first use). Raises EAppError when
// the password is too long for the field or the key cannot be made or read.
QString ProtectPassword(const QString& plain);
// A protected value opened with the key; a plain value as it is. A protected
// value that cannot be opened (no key, another user's key, damaged) gives "".
QString UnprotectPassword(const QString& stored);
