#pragma once
// Runs an SQL script of the isql kind (statements ended by the terminator,
// "SET TERM" changing it) on an attachment: used to build databases from
// tools/schema.sql in the demo generator and in tests.
#include <QByteArray>
#include <QString>
#include <vector>

class TFbDatabase;

// The statements of a script without their terminators. SET TERM, SET SQL
// DIALECT, SET NAMES, COMMIT and empty statements are consumed here.
std::vector<QByteArray> FbSplitScript(const QByteArray& script);

// Runs every statement in its own transaction. Raises EFbError / EAppError.
void FbRunScript(TFbDatabase& db, const QByteArray& script);

// Creates a database file at path and runs the schema script on it; the
// connection stays attached to db. Raises EAppError.
void FbCreateFromSchema(TFbDatabase& db, const QString& path, const QString& schemaFile,
                        const QByteArray& user = "SYSDBA", const QByteArray& password = "masterkey");

// Location of the schema script in the source tree.
QString FbSchemaFile();
