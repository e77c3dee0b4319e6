#pragma once
// A private Firebird root for in-process (embedded) use. Embedded access
// locks a database file to one process unless every process that opens it
// runs with "ServerMode = Classic"; that setting is read from firebird.conf in
// the root named by the FIREBIRD environment variable. A private root holds
// such a firebird.conf and links to the system's plugins, intl and messages.
#include <QString>

// The system's Firebird root (where plugins/libEngine12.so lives); empty when
// none is found.
QString FbSystemRoot();

// Creates (or refreshes) a private root in folder. Raises EAppError.
void FbPrepareClassicRoot(const QString& folder);

// The folder used when none is given: <temp>/evtview-fbroot-<uid>/.
QString FbDefaultClassicRoot();

// Points FIREBIRD at a private Classic root unless FIREBIRD is set already,
// preparing the folder. Must run before the first database call of the
// process. Returns the root in effect.
QString FbUseClassicRoot(const QString& folder = QString());
