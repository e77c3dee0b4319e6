#pragma once
// Thin access layer over the Firebird client's object interfaces: attachment,
// transaction, statement with named parameters, forward-only result set read
// straight out of the fetch buffer, whole blobs and database events.
//
// None of these objects is tied to the thread that created it; one thread at
// a time may use an object (cancellation of a running call is the exception:
// TFbDatabase::Cancel may be called from any thread).
#include "app/core/UFunc.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
class IStatus;
}

// Every failure of the access layer. The message is the server's own text.
class EFbError : public EAppError {
public:
  EFbError(const QString& msg, bool connectionLost, long code)
      : EAppError(msg), m_lost(connectionLost), m_code(code) {}
  // The server or the network went away (the attachment is dead).
  bool ConnectionLost() const { return m_lost; }
  // First error code of the status vector (isc_...), 0 for errors of our own.
  long Code() const { return m_code; }

private:
  bool m_lost;
  long m_code;
};

// True for the status codes that mean the attachment is gone.
bool FbIsConnectionLostCode(long code);

// Firebird timestamps <-> days since 1899-12-30 (fractions of 1/10000 s).
double FbTimestampToDays(int fbDate, unsigned fbTime);
void FbDaysToTimestamp(double days, int& fbDate, unsigned& fbTime);

// ":NAME" parameters -> positional "?". Names are matched without regard to
// letter case; text inside string literals ('...', q'{...}'), quoted
// identifiers and comments is copied unchanged.
struct TFbNamedSql {
  QByteArray Sql;              // UTF-8 text with "?" in place of every parameter
  std::vector<QByteArray> Names; // upper-case name per "?" in order
};
TFbNamedSql FbTranslateNamedParams(const QByteArray& utf8Sql);
inline TFbNamedSql FbTranslateNamedParams(const QString& sql) {
  return FbTranslateNamedParams(sql.toUtf8());
}

// One attachment.
class TFbDatabase {
public:
  TFbDatabase();
  ~TFbDatabase();
  TFbDatabase(const TFbDatabase&) = delete;
  TFbDatabase& operator=(const TFbDatabase&) = delete;

  // A name without a server part opens the file in-process (embedded).
  void Attach(const QByteArray& databaseName, const QByteArray& userName, const QByteArray& password,
              const QByteArray& charSet = "UNICODE_FSS", int dialect = 3);
  // Creates a new database file and stays attached to it (tools and tests).
  // Without forced writes the file is written through the system's cache.
  void Create(const QByteArray& databaseName, const QByteArray& userName, const QByteArray& password,
              const QByteArray& charSet = "UNICODE_FSS", int pageSize = 8192, bool forcedWrites = false);
  // Always ends attached == false. An error other than a lost connection propagates.
  void Detach();
  // Drops the handle without talking to the server (after a lost connection).
  void Abandon();
  bool Attached() const;
  // One round trip to the server; raises EFbError (ConnectionLost() when it is gone).
  void Ping();
  // Cancels the call running on this attachment in another thread (fb_cancel_raise by default).
  void Cancel(int option = 3);
  // Runs one statement without parameters or result in its own transaction (DDL, tools).
  void ExecuteImmediate(const QByteArray& utf8Sql);

  Firebird::IAttachment* Handle() const { return m_att; }
  int Dialect() const { return m_dialect; }

private:
  Firebird::IAttachment* m_att = nullptr;
  int m_dialect = 3;
  mutable std::mutex m_lock; // guards m_att against Cancel from another thread
};

// One transaction: read-only read committed by default.
class TFbTransaction {
public:
  explicit TFbTransaction(TFbDatabase& db) : m_db(db) {}
  ~TFbTransaction();
  TFbTransaction(const TFbTransaction&) = delete;
  TFbTransaction& operator=(const TFbTransaction&) = delete;

  void Start(bool readOnly = true);
  void Commit();
  void Rollback();
  // Rolls back and drops the handle, ignoring errors (cleanup paths).
  void Abandon();
  bool Active() const { return m_tra != nullptr; }
  bool ReadOnly() const { return m_readOnly; }
  TFbDatabase& Database() const { return m_db; }
  Firebird::ITransaction* Handle() const { return m_tra; }

private:
  TFbDatabase& m_db;
  Firebird::ITransaction* m_tra = nullptr;
  bool m_readOnly = true;
};

// A statement and its forward-only cursor. After Open the first row (if
// any) is current; Eof() tells whether a row is current.
class TFbQuery {
public:
  TFbQuery(TFbDatabase& db, TFbTransaction& tra);
  ~TFbQuery();
  TFbQuery(const TFbQuery&) = delete;
  TFbQuery& operator=(const TFbQuery&) = delete;

  TFbDatabase& Database() const { return m_db; }
  TFbTransaction& Transaction() const { return m_tra; }

  // Replacing the text closes the cursor and forgets the prepared statement
  // and the parameter values.
  void SetSQL(const QString& sql);
  const QString& SQL() const { return m_sql; }
  // Upper-case parameter names in order of first appearance.
  std::vector<QByteArray> ParamNames() const;

  // Parameter values by name (any letter case); kept until SetSQL.
  // Raises when the text has no such parameter.
  void SetParamInt(const QByteArray& name, qint32 value);
  void SetParamInt64(const QByteArray& name, qint64 value);
  void SetParamDateTime(const QByteArray& name, double days); // days since 1899-12-30
  // Sent as UTF-8 / octets; a value longer than 32,765 bytes goes as a blob
  // (the parameter must accept one, e.g. a BLOB SUB_TYPE TEXT argument).
  void SetParamString(const QByteArray& name, const QString& value);
  void SetParamBytes(const QByteArray& name, const QByteArray& value);
  void SetParamNull(const QByteArray& name);

  void Prepare();
  // Runs a statement with a cursor and fetches the first row. Starts the
  // transaction when it is not active.
  void Open();
  // Runs a statement without a cursor (the prepared statement is reused).
  void Execute();
  void Close();
  bool Active() const { return m_rs != nullptr; }
  bool Eof() const { return m_eof; }
  // Fetches the next row; Eof() after the last one. Raises EFbError.
  void Next();
  // Rows fetched so far.
  qint64 RecNo() const { return m_recNo; }

  // Columns of the open (or prepared) statement.
  int FieldCount() const { return int(m_fields.size()); }
  QByteArray FieldName(int index) const;
  int FieldIndex(const char* name) const;  // alias, any letter case; -1 when none
  int FieldByName(const char* name) const; // the same, raising when none

  // Typed access to the current row. Reading a column of another type
  // converts where that makes sense and raises otherwise.
  bool IsNull(int index) const;
  qint32 AsInt(int index) const;       // NULL -> 0
  qint64 AsInt64(int index) const;     // NULL -> 0
  double AsDateTime(int index) const;  // days since 1899-12-30; NULL -> 0
  QString AsString(int index) const;   // text decoded from UTF-8 (CHAR without trailing blanks)
  QByteArray AsBytes(int index) const; // raw bytes (CHAR OCTETS as stored); NULL -> empty
  // Raw bytes without a copy; valid until the next fetch. NULL -> nullptr, 0.
  const char* RawData(int index, unsigned& length) const;
  // Whole blob into out (its capacity is reused). False (and out empty) for NULL.
  bool ReadBlob(int index, QByteArray& out);

  bool IsNull(const char* name) const { return IsNull(FieldByName(name)); }
  qint32 AsInt(const char* name) const { return AsInt(FieldByName(name)); }
  double AsDateTime(const char* name) const { return AsDateTime(FieldByName(name)); }
  QString AsString(const char* name) const { return AsString(FieldByName(name)); }
  QByteArray AsBytes(const char* name) const { return AsBytes(FieldByName(name)); }
  bool ReadBlob(const char* name, QByteArray& out) { return ReadBlob(FieldByName(name), out); }

private:
  struct Field {
    QByteArray Name;  // alias as the server reports it
    unsigned Type;    // SQL_* without the nullable bit
    int SubType;
    int Scale;
    unsigned CharSet;
    unsigned Length;
    unsigned Offset;
    unsigned NullOffset;
  };
  struct Param {
    enum Kind { None, Null, Int, Int64, DateTime, Text, Bytes } kind = None;
    qint64 i = 0;
    double d = 0;
    QByteArray bytes;
  };

  void Unprepare();
  void CheckField(int index) const;
  int ParamSlot(const QByteArray& name);
  void BuildInput();
  void WriteBlob(const QByteArray& bytes, unsigned char* blobId); // the id (8 bytes) into blobId
  const unsigned char* Ptr(const Field& f) const { return m_row.data() + f.Offset; }

  TFbDatabase& m_db;
  TFbTransaction& m_tra;
  QString m_sql;
  TFbNamedSql m_named;
  std::vector<QByteArray> m_paramNames; // distinct upper-case names
  std::vector<Param> m_params;          // by distinct name
  std::vector<int> m_slotParam;         // "?" position -> index into m_params
  Firebird::IStatement* m_stmt = nullptr;
  Firebird::IMessageMetadata* m_outMeta = nullptr;
  Firebird::IMessageMetadata* m_inMeta = nullptr;
  std::vector<int> m_inSignature;       // parameter kinds/lengths m_inMeta was built for
  std::vector<unsigned char> m_inBuf;
  Firebird::IResultSet* m_rs = nullptr;
  std::vector<Field> m_fields;
  std::vector<unsigned char> m_row;
  bool m_eof = true;
  bool m_hasCursor = false;
  qint64 m_recNo = 0;
};

// Database-event registration. The client library reports arrivals on a
// thread of its own: Wake runs there (keep it short: it must not call back
// into this object), and the owner then calls Dispatch on
// its own thread, which hands over the counts and queues the events again.
class TFbEvents {
public:
  TFbEvents();
  ~TFbEvents();
  TFbEvents(const TFbEvents&) = delete;
  TFbEvents& operator=(const TFbEvents&) = delete;

  // Names are case-sensitive, at most 15 of them, each at most 255 bytes.
  void Register(TFbDatabase& db, const QList<QByteArray>& names, std::function<void()> wake);
  void Unregister();
  bool Registered() const { return m_db != nullptr; }
  // Calls onEvent for every name posted since the last Dispatch (count = how
  // often), then listens again. The first report after Register only sets the
  // baseline and is not passed on.
  void Dispatch(const std::function<void(const QByteArray& name, unsigned count)>& onEvent);

  struct Sink;
private:
  void Queue();

  TFbDatabase* m_db = nullptr;
  QList<QByteArray> m_names;
  std::vector<unsigned char> m_request;
  std::shared_ptr<Sink> m_sink;
  bool m_primed = false;
};
