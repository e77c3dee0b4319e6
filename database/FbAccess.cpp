#include "database/FbAccess.h"

#include <firebird/Interface.h>
#include <ibase.h>
#include <iberror.h>

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

using namespace Firebird;

namespace {

constexpr unsigned CsOctets = 1;
constexpr unsigned CsUtf8 = 4;
constexpr int MaxVarying = 32765; // the longest VARCHAR a message can carry
constexpr int MjdOf18991230 = 15018;           // Firebird dates count days from 1858-11-17
constexpr double TicksPerDay = 86400.0 * 10000; // time of day in 1/10000 s

IMaster* Master() {
  static IMaster* master = fb_get_master_interface();
  return master;
}

// A status object owned by the caller; the wrapper is a cheap stack object.
struct TStatusHolder {
  IStatus* raw = Master()->getStatus();
  ~TStatusHolder() { raw->dispose(); }
};

[[noreturn]] void RaiseOwn(const QString& msg) { throw EFbError(msg, false, 0); }

// Turns a failed status into EFbError: the server's text, the first code and
// whether any code says that the attachment is gone.
[[noreturn]] void RaiseStatus(CheckStatusWrapper& st) {
  char buf[2048];
  unsigned len = Master()->getUtilInterface()->formatStatus(buf, sizeof buf - 1, &st);
  buf[std::min<unsigned>(len, sizeof buf - 1)] = 0;
  QString text = QString::fromUtf8(buf).trimmed();
  long first = 0;
  bool lost = false;
  const intptr_t* v = st.getErrors();
  for (int guard = 0; v && *v != isc_arg_end && guard < 200; ++guard) {
    intptr_t kind = *v++;
    if (kind == isc_arg_gds) {
      long code = long(*v++);
      if (!first) first = code;
      if (FbIsConnectionLostCode(code)) lost = true;
    } else if (kind == isc_arg_cstring) {
      v += 2;
    } else {
      ++v;
    }
  }
  if (text.isEmpty()) text = QStringLiteral("Ошибка сервера базы данных (код %1)").arg(first);
  throw EFbError(text, lost, first);
}

inline void Check(CheckStatusWrapper& st) {
  if (st.getState() & IStatus::STATE_ERRORS) RaiseStatus(st);
}

// A status for one call; used off the hot path.
struct TCall {
  TStatusHolder h;
  CheckStatusWrapper st{h.raw};
  void check() { Check(st); }
};

void PutUtf8Text(CheckStatusWrapper& st, IXpbBuilder* b, unsigned char tag, const QByteArray& v) {
  b->insertBytes(&st, tag, v.constData(), unsigned(v.size()));
}

QByteArray BuildDpb(const QByteArray& user, const QByteArray& password, const QByteArray& charSet, int dialect,
                    int pageSize, bool create, bool forcedWrites = true) {
  TCall c;
  IXpbBuilder* b = Master()->getUtilInterface()->getXpbBuilder(&c.st, IXpbBuilder::DPB, nullptr, 0);
  c.check();
  QByteArray out;
  try {
    if (!user.isEmpty()) PutUtf8Text(c.st, b, isc_dpb_user_name, user);
    if (!password.isEmpty()) PutUtf8Text(c.st, b, isc_dpb_password, password);
    if (!charSet.isEmpty()) PutUtf8Text(c.st, b, isc_dpb_lc_ctype, charSet);
    b->insertInt(&c.st, isc_dpb_sql_dialect, dialect);
    if (create) {
      b->insertInt(&c.st, isc_dpb_page_size, pageSize);
      b->insertString(&c.st, isc_dpb_set_db_charset, "UTF8");
      b->insertInt(&c.st, isc_dpb_force_write, forcedWrites ? 1 : 0);
    }
    c.check();
    out = QByteArray(reinterpret_cast<const char*>(b->getBuffer(&c.st)), int(b->getBufferLength(&c.st)));
    c.check();
  } catch (...) {
    b->dispose();
    throw;
  }
  b->dispose();
  return out;
}

bool IsIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$'; }

} // namespace

bool FbIsConnectionLostCode(long code) {
  switch (code) {
  case isc_net_read_err:
  case isc_net_write_err:
  case isc_network_error:
  case isc_att_shutdown:
  case isc_shutdown:
  case isc_lost_db_connection:
  case isc_conn_lost:
  case isc_net_server_shutdown:
  case isc_bad_db_handle: // what calls on an attachment that died earlier report
    return true;
  default:
    return false;
  }
}

double FbTimestampToDays(int fbDate, unsigned fbTime) {
  const double day = double(fbDate - MjdOf18991230);
  const double frac = double(fbTime) / TicksPerDay;
  // Before 1899-12-30 the fraction counts away from zero, as date-time values do.
  return day < 0 ? day - frac : day + frac;
}

void FbDaysToTimestamp(double days, int& fbDate, unsigned& fbTime) {
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) RaiseOwn(QStringLiteral("Недопустимое значение даты"));
  double whole = std::trunc(days);
  long long ticks = std::llround(std::fabs(days - whole) * TicksPerDay);
  long long day = (long long)whole;
  if (ticks >= (long long)TicksPerDay) { // rounding reached the next midnight
    ticks = 0;
    day += 1;
  }
  fbDate = int(day + MjdOf18991230);
  fbTime = unsigned(ticks);
}

TFbNamedSql FbTranslateNamedParams(const QByteArray& sql) {
  TFbNamedSql r;
  const char* s = sql.constData();
  const qsizetype n = sql.size();
  r.Sql.reserve(n);
  qsizetype i = 0;
  auto copyUntil = [&](qsizetype end) {
    r.Sql.append(s + i, end - i);
    i = end;
  };
  while (i < n) {
    const unsigned char c = (unsigned char)s[i];
    if (c == '\'' || c == '"') { // literal or quoted identifier; a doubled quote stays inside
      qsizetype j = i + 1;
      while (j < n) {
        if (s[j] == char(c)) {
          if (j + 1 < n && s[j + 1] == char(c)) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      if (j > n) j = n;
      copyUntil(j);
    } else if ((c == 'q' || c == 'Q') && i + 2 < n && s[i + 1] == '\'' &&
               (i == 0 || !IsIdentChar((unsigned char)s[i - 1]))) {
      // q'<...>': the text ends at the closing delimiter followed by a quote.
      char open = s[i + 2];
      char close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open;
      qsizetype j = i + 3;
      while (j < n && !(s[j] == close && j + 1 < n && s[j + 1] == '\'')) ++j;
      j = j < n ? j + 2 : n;
      copyUntil(j);
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      qsizetype j = i + 2;
      while (j < n && s[j] != '\n' && s[j] != '\r') ++j;
      copyUntil(j);
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      qsizetype j = i + 2;
      while (j + 1 < n && !(s[j] == '*' && s[j + 1] == '/')) ++j;
      j = j + 1 < n ? j + 2 : n;
      copyUntil(j);
    } else if (c == ':' && i + 1 < n && IsIdentStart((unsigned char)s[i + 1]) &&
               (i == 0 || !IsIdentChar((unsigned char)s[i - 1]))) {
      qsizetype j = i + 1;
      while (j < n && IsIdentChar((unsigned char)s[j])) ++j;
      r.Names.push_back(QByteArray(s + i + 1, j - i - 1).toUpper());
      r.Sql.append('?');
      i = j;
    } else {
      r.Sql.append(char(c));
      ++i;
    }
  }
  return r;
}

// ---------------------------------------------------------------- TFbDatabase

TFbDatabase::TFbDatabase() = default;

TFbDatabase::~TFbDatabase() {
  try {
    Detach();
  } catch (...) {
  }
}

void TFbDatabase::Attach(const QByteArray& databaseName, const QByteArray& userName, const QByteArray& password,
                         const QByteArray& charSet, int dialect) {
  if (Attached()) Detach();
  const QByteArray dpb = BuildDpb(userName, password, charSet, dialect, 0, false);
  TCall c;
  IProvider* prov = Master()->getDispatcher();
  IAttachment* att = prov->attachDatabase(&c.st, databaseName.constData(), unsigned(dpb.size()),
                                          reinterpret_cast<const unsigned char*>(dpb.constData()));
  prov->release();
  c.check();
  std::lock_guard<std::mutex> g(m_lock);
  m_att = att;
  m_dialect = dialect;
}

void TFbDatabase::Create(const QByteArray& databaseName, const QByteArray& userName, const QByteArray& password,
                         const QByteArray& charSet, int pageSize, bool forcedWrites) {
  if (Attached()) Detach();
  const QByteArray dpb = BuildDpb(userName, password, charSet, 3, pageSize, true, forcedWrites);
  TCall c;
  IProvider* prov = Master()->getDispatcher();
  IAttachment* att = prov->createDatabase(&c.st, databaseName.constData(), unsigned(dpb.size()),
                                          reinterpret_cast<const unsigned char*>(dpb.constData()));
  prov->release();
  c.check();
  std::lock_guard<std::mutex> g(m_lock);
  m_att = att;
  m_dialect = 3;
}

void TFbDatabase::Detach() {
  IAttachment* att;
  {
    std::lock_guard<std::mutex> g(m_lock);
    att = m_att;
    m_att = nullptr;
  }
  if (!att) return;
  TCall c;
  att->detach(&c.st);
  if (c.st.getState() & IStatus::STATE_ERRORS) {
    att->release();
    try {
      RaiseStatus(c.st);
    } catch (const EFbError& e) {
      if (!e.ConnectionLost()) throw;
    }
  }
}

void TFbDatabase::Abandon() {
  IAttachment* att;
  {
    std::lock_guard<std::mutex> g(m_lock);
    att = m_att;
    m_att = nullptr;
  }
  if (att) att->release();
}

bool TFbDatabase::Attached() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_att != nullptr;
}

void TFbDatabase::Ping() {
  if (!m_att) RaiseOwn(QStringLiteral("Нет соединения с базой данных"));
  TCall c;
  m_att->ping(&c.st);
  c.check();
}

void TFbDatabase::Cancel(int option) {
  std::lock_guard<std::mutex> g(m_lock);
  if (!m_att) return;
  TCall c;
  m_att->cancelOperation(&c.st, option);
  // Nothing running is not an error worth reporting.
}

void TFbDatabase::ExecuteImmediate(const QByteArray& utf8Sql) {
  if (!m_att) RaiseOwn(QStringLiteral("Нет соединения с базой данных"));
  TFbTransaction tra(*this);
  tra.Start(false);
  TCall c;
  m_att->execute(&c.st, tra.Handle(), unsigned(utf8Sql.size()), utf8Sql.constData(), unsigned(m_dialect), nullptr,
                 nullptr, nullptr, nullptr);
  c.check();
  tra.Commit();
}

// ------------------------------------------------------------- TFbTransaction

TFbTransaction::~TFbTransaction() { Abandon(); }

void TFbTransaction::Start(bool readOnly) {
  if (m_tra) RaiseOwn(QStringLiteral("Транзакция уже запущена"));
  if (!m_db.Handle()) RaiseOwn(QStringLiteral("Нет соединения с базой данных"));
  const unsigned char tpbRead[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                   isc_tpb_nowait};
  const unsigned char tpbWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                    isc_tpb_wait};
  TCall c;
  m_tra = readOnly ? m_db.Handle()->startTransaction(&c.st, sizeof tpbRead, tpbRead)
                   : m_db.Handle()->startTransaction(&c.st, sizeof tpbWrite, tpbWrite);
  if (c.st.getState() & IStatus::STATE_ERRORS) {
    m_tra = nullptr;
    RaiseStatus(c.st);
  }
  m_readOnly = readOnly;
}

void TFbTransaction::Commit() {
  if (!m_tra) return;
  TCall c;
  m_tra->commit(&c.st);
  if (c.st.getState() & IStatus::STATE_ERRORS) {
    m_tra->release();
    m_tra = nullptr;
    RaiseStatus(c.st);
  }
  m_tra = nullptr;
}

void TFbTransaction::Rollback() {
  if (!m_tra) return;
  TCall c;
  m_tra->rollback(&c.st);
  if (c.st.getState() & IStatus::STATE_ERRORS) {
    m_tra->release();
    m_tra = nullptr;
    RaiseStatus(c.st);
  }
  m_tra = nullptr;
}

void TFbTransaction::Abandon() {
  try {
    Rollback();
  } catch (...) {
  }
}

// ------------------------------------------------------------------- TFbQuery

TFbQuery::TFbQuery(TFbDatabase& db, TFbTransaction& tra) : m_db(db), m_tra(tra) {}

TFbQuery::~TFbQuery() {
  try {
    Unprepare();
  } catch (...) {
  }
}

void TFbQuery::SetSQL(const QString& sql) {
  Unprepare();
  m_sql = sql;
  m_named = FbTranslateNamedParams(sql);
  m_paramNames.clear();
  m_slotParam.clear();
  for (const QByteArray& name : m_named.Names) {
    auto it = std::find(m_paramNames.begin(), m_paramNames.end(), name);
    if (it == m_paramNames.end()) {
      m_slotParam.push_back(int(m_paramNames.size()));
      m_paramNames.push_back(name);
    } else {
      m_slotParam.push_back(int(it - m_paramNames.begin()));
    }
  }
  m_params.assign(m_paramNames.size(), Param());
}

std::vector<QByteArray> TFbQuery::ParamNames() const { return m_paramNames; }

int TFbQuery::ParamSlot(const QByteArray& name) {
  const QByteArray up = name.toUpper();
  for (size_t i = 0; i < m_paramNames.size(); ++i)
    if (m_paramNames[i] == up) return int(i);
  RaiseOwn(QStringLiteral("Параметр %1 не найден").arg(QString::fromUtf8(name)));
}

void TFbQuery::SetParamInt(const QByteArray& name, qint32 value) {
  Param& p = m_params[ParamSlot(name)];
  p.kind = Param::Int;
  p.i = value;
}
void TFbQuery::SetParamInt64(const QByteArray& name, qint64 value) {
  Param& p = m_params[ParamSlot(name)];
  p.kind = Param::Int64;
  p.i = value;
}
void TFbQuery::SetParamDateTime(const QByteArray& name, double days) {
  int d;
  unsigned t;
  FbDaysToTimestamp(days, d, t); // reject a value that cannot be sent now, not at Open
  Param& p = m_params[ParamSlot(name)];
  p.kind = Param::DateTime;
  p.d = days;
}
void TFbQuery::SetParamString(const QByteArray& name, const QString& value) {
  Param& p = m_params[ParamSlot(name)];
  p.kind = Param::Text;
  p.bytes = value.toUtf8();
}
void TFbQuery::SetParamBytes(const QByteArray& name, const QByteArray& value) {
  Param& p = m_params[ParamSlot(name)];
  p.kind = Param::Bytes;
  p.bytes = value;
}
void TFbQuery::SetParamNull(const QByteArray& name) { m_params[ParamSlot(name)].kind = Param::Null; }

void TFbQuery::Unprepare() {
  Close();
  if (m_inMeta) {
    m_inMeta->release();
    m_inMeta = nullptr;
  }
  m_inSignature.clear();
  if (m_outMeta) {
    m_outMeta->release();
    m_outMeta = nullptr;
  }
  if (m_stmt) {
    TCall c;
    m_stmt->free(&c.st);
    if (c.st.getState() & IStatus::STATE_ERRORS) m_stmt->release();
    m_stmt = nullptr;
  }
  m_fields.clear();
}

void TFbQuery::Prepare() {
  if (m_stmt) return;
  if (!m_db.Handle()) RaiseOwn(QStringLiteral("Нет соединения с базой данных"));
  if (!m_tra.Active()) m_tra.Start(true);
  TCall c;
  IStatement* stmt = m_db.Handle()->prepare(&c.st, m_tra.Handle(), unsigned(m_named.Sql.size()),
                                            m_named.Sql.constData(), unsigned(m_db.Dialect()),
                                            IStatement::PREPARE_PREFETCH_METADATA);
  c.check();
  m_stmt = stmt;
  m_hasCursor = (m_stmt->getFlags(&c.st) & IStatement::FLAG_HAS_CURSOR) != 0;
  m_outMeta = m_stmt->getOutputMetadata(&c.st);
  c.check();
  const unsigned count = m_outMeta->getCount(&c.st);
  m_fields.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    Field& f = m_fields[i];
    const char* alias = m_outMeta->getAlias(&c.st, i);
    f.Name = alias ? QByteArray(alias) : QByteArray();
    f.Type = m_outMeta->getType(&c.st, i) & ~1u;
    f.SubType = m_outMeta->getSubType(&c.st, i);
    f.Scale = m_outMeta->getScale(&c.st, i);
    f.CharSet = m_outMeta->getCharSet(&c.st, i);
    f.Length = m_outMeta->getLength(&c.st, i);
    f.Offset = m_outMeta->getOffset(&c.st, i);
    f.NullOffset = m_outMeta->getNullOffset(&c.st, i);
  }
  const unsigned len = m_outMeta->getMessageLength(&c.st);
  c.check();
  m_row.assign(len, 0);
  IMessageMetadata* in = m_stmt->getInputMetadata(&c.st);
  c.check();
  const unsigned inCount = in->getCount(&c.st);
  in->release();
  if (inCount != m_slotParam.size())
    RaiseOwn(QStringLiteral("Число параметров запроса (%1) не совпадает с числом именованных параметров (%2)")
                 .arg(inCount)
                 .arg(m_slotParam.size()));
}

// The input message is described from the values set (the server converts
// them to the declared types); it is rebuilt only when a kind or a text's
// room changes, so a statement executed many times reuses it.
void TFbQuery::BuildInput() {
  const size_t n = m_slotParam.size();
  std::vector<int> sig(n * 2);
  for (size_t k = 0; k < n; ++k) {
    const Param& p = m_params[m_slotParam[k]];
    sig[2 * k] = p.kind;
    int room = 0;
    if (p.kind == Param::Text || p.kind == Param::Bytes) {
      if (p.bytes.size() > MaxVarying) {
        room = -1; // longer than any VARCHAR: sent as a blob
      } else {
        room = 32;
        while (room < p.bytes.size()) room *= 2;
        room = std::min(room, MaxVarying);
      }
    }
    sig[2 * k + 1] = room;
  }
  bool rebuild = !m_inMeta || sig.size() != m_inSignature.size();
  for (size_t k = 0; !rebuild && k < n; ++k)
    rebuild = sig[2 * k] != m_inSignature[2 * k] || sig[2 * k + 1] > m_inSignature[2 * k + 1] ||
              (sig[2 * k + 1] < 0) != (m_inSignature[2 * k + 1] < 0);
  TCall c;
  if (rebuild) {
    if (m_inMeta) {
      m_inMeta->release();
      m_inMeta = nullptr;
    }
    IMetadataBuilder* b = Master()->getMetadataBuilder(&c.st, unsigned(n));
    c.check();
    for (size_t k = 0; k < n; ++k) {
      const unsigned i = unsigned(k);
      switch (sig[2 * k]) {
      case Param::Int:
        b->setType(&c.st, i, SQL_LONG + 1);
        b->setLength(&c.st, i, 4);
        b->setScale(&c.st, i, 0);
        break;
      case Param::Int64:
        b->setType(&c.st, i, SQL_INT64 + 1);
        b->setLength(&c.st, i, 8);
        b->setScale(&c.st, i, 0);
        break;
      case Param::DateTime:
        b->setType(&c.st, i, SQL_TIMESTAMP + 1);
        b->setLength(&c.st, i, 8);
        break;
      case Param::Text:
      case Param::Bytes:
        if (sig[2 * k + 1] < 0) {
          b->setType(&c.st, i, SQL_BLOB + 1);
          b->setLength(&c.st, i, sizeof(ISC_QUAD));
          b->setSubType(&c.st, i, sig[2 * k] == Param::Text ? 1 : 0);
        } else {
          b->setType(&c.st, i, SQL_VARYING + 1);
          b->setLength(&c.st, i, unsigned(sig[2 * k + 1]));
        }
        b->setCharSet(&c.st, i, sig[2 * k] == Param::Text ? CsUtf8 : CsOctets);
        break;
      default: // NULL or never set: a null integer converts to any type
        b->setType(&c.st, i, SQL_LONG + 1);
        b->setLength(&c.st, i, 4);
        break;
      }
    }
    m_inMeta = b->getMetadata(&c.st);
    b->release();
    c.check();
    m_inBuf.assign(m_inMeta->getMessageLength(&c.st), 0);
    c.check();
    m_inSignature = sig;
  }
  for (size_t k = 0; k < n; ++k) {
    const Param& p = m_params[m_slotParam[k]];
    const unsigned i = unsigned(k);
    unsigned char* data = m_inBuf.data() + m_inMeta->getOffset(&c.st, i);
    ISC_SHORT* nul = reinterpret_cast<ISC_SHORT*>(m_inBuf.data() + m_inMeta->getNullOffset(&c.st, i));
    *nul = 0;
    switch (p.kind) {
    case Param::Int: {
      ISC_LONG v = ISC_LONG(p.i);
      std::memcpy(data, &v, sizeof v);
      break;
    }
    case Param::Int64: {
      ISC_INT64 v = p.i;
      std::memcpy(data, &v, sizeof v);
      break;
    }
    case Param::DateTime: {
      ISC_TIMESTAMP ts;
      int d;
      unsigned t;
      FbDaysToTimestamp(p.d, d, t);
      ts.timestamp_date = d;
      ts.timestamp_time = t;
      std::memcpy(data, &ts, sizeof ts);
      break;
    }
    case Param::Text:
    case Param::Bytes: {
      if (m_inSignature[2 * k + 1] < 0) {
        WriteBlob(p.bytes, data);
        break;
      }
      ISC_USHORT len = ISC_USHORT(p.bytes.size());
      std::memcpy(data, &len, sizeof len);
      if (len) std::memcpy(data + sizeof len, p.bytes.constData(), len);
      break;
    }
    default:
      *nul = -1;
      break;
    }
  }
  c.check();
}

void TFbQuery::Open() {
  Close();
  Prepare();
  if (!m_tra.Active()) m_tra.Start(true);
  BuildInput();
  TCall c;
  m_recNo = 0;
  if (m_hasCursor) {
    IResultSet* rs = m_stmt->openCursor(&c.st, m_tra.Handle(), m_inMeta, m_inBuf.data(), m_outMeta, 0);
    c.check();
    m_rs = rs;
    m_eof = false;
    Next();
  } else {
    m_stmt->execute(&c.st, m_tra.Handle(), m_inMeta, m_inBuf.data(), m_outMeta, m_row.data());
    c.check();
    // A statement without a cursor yields its output (if any) as one row.
    m_eof = m_fields.empty();
    if (!m_eof) m_recNo = 1;
  }
}

void TFbQuery::Execute() {
  Close();
  Prepare();
  if (!m_tra.Active()) m_tra.Start(true);
  BuildInput();
  TCall c;
  m_stmt->execute(&c.st, m_tra.Handle(), m_inMeta, m_inBuf.data(), m_outMeta,
                  m_fields.empty() ? nullptr : m_row.data());
  c.check();
  m_eof = true;
}

void TFbQuery::Close() {
  if (m_rs) {
    TCall c;
    m_rs->close(&c.st);
    if (c.st.getState() & IStatus::STATE_ERRORS) m_rs->release();
    m_rs = nullptr;
  }
  m_eof = true;
}

void TFbQuery::Next() {
  if (!m_rs) {
    m_eof = true;
    return;
  }
  if (m_eof) return;
  // A status object per call would cost an allocation per row; each thread
  // keeps one instead.
  static thread_local TStatusHolder holder;
  CheckStatusWrapper st(holder.raw);
  const int r = m_rs->fetchNext(&st, m_row.data());
  if (r == IStatus::RESULT_OK) {
    ++m_recNo;
    return;
  }
  m_eof = true;
  if (r == IStatus::RESULT_NO_DATA) return;
  RaiseStatus(st);
}

void TFbQuery::CheckField(int index) const {
  if (index < 0 || index >= int(m_fields.size()))
    RaiseOwn(QStringLiteral("Поле с номером %1 не найдено").arg(index));
}

QByteArray TFbQuery::FieldName(int index) const {
  CheckField(index);
  return m_fields[index].Name;
}

int TFbQuery::FieldIndex(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < m_fields.size(); ++i)
    if (qstricmp(m_fields[i].Name.constData(), name) == 0) return int(i);
  return -1;
}

int TFbQuery::FieldByName(const char* name) const {
  const int i = FieldIndex(name);
  if (i < 0) RaiseOwn(QStringLiteral("Поле %1 не найдено").arg(QString::fromUtf8(name ? name : "")));
  return i;
}

bool TFbQuery::IsNull(int index) const {
  CheckField(index);
  if (m_eof) return true;
  ISC_SHORT nul;
  std::memcpy(&nul, m_row.data() + m_fields[index].NullOffset, sizeof nul);
  return nul != 0;
}

qint64 TFbQuery::AsInt64(int index) const {
  if (IsNull(index)) return 0;
  const Field& f = m_fields[index];
  const unsigned char* p = Ptr(f);
  qint64 v;
  switch (f.Type) {
  case SQL_SHORT: {
    ISC_SHORT x;
    std::memcpy(&x, p, sizeof x);
    v = x;
    break;
  }
  case SQL_LONG: {
    ISC_LONG x;
    std::memcpy(&x, p, sizeof x);
    v = x;
    break;
  }
  case SQL_INT64: {
    ISC_INT64 x;
    std::memcpy(&x, p, sizeof x);
    v = x;
    break;
  }
  case SQL_DOUBLE: {
    double x;
    std::memcpy(&x, p, sizeof x);
    return qint64(x);
  }
  case SQL_FLOAT: {
    float x;
    std::memcpy(&x, p, sizeof x);
    return qint64(x);
  }
  case SQL_TEXT:
  case SQL_VARYING: {
    bool ok = false;
    const qint64 x = AsString(index).trimmed().toLongLong(&ok);
    if (!ok) RaiseOwn(QStringLiteral("Значение поля %1 не является целым числом").arg(QString::fromUtf8(f.Name)));
    return x;
  }
  default:
    RaiseOwn(QStringLiteral("Поле %1 не может быть прочитано как целое число").arg(QString::fromUtf8(f.Name)));
  }
  for (int s = f.Scale; s < 0; ++s) v /= 10;
  return v;
}

qint32 TFbQuery::AsInt(int index) const { return qint32(AsInt64(index)); }

double TFbQuery::AsDateTime(int index) const {
  if (IsNull(index)) return 0;
  const Field& f = m_fields[index];
  const unsigned char* p = Ptr(f);
  switch (f.Type) {
  case SQL_TIMESTAMP: {
    ISC_TIMESTAMP ts;
    std::memcpy(&ts, p, sizeof ts);
    return FbTimestampToDays(ts.timestamp_date, ts.timestamp_time);
  }
  case SQL_TYPE_DATE: {
    ISC_DATE d;
    std::memcpy(&d, p, sizeof d);
    return FbTimestampToDays(d, 0);
  }
  case SQL_TYPE_TIME: {
    ISC_TIME t;
    std::memcpy(&t, p, sizeof t);
    return double(t) / TicksPerDay;
  }
  default:
    RaiseOwn(QStringLiteral("Поле %1 не может быть прочитано как дата").arg(QString::fromUtf8(f.Name)));
  }
}

const char* TFbQuery::RawData(int index, unsigned& length) const {
  if (IsNull(index)) {
    length = 0;
    return nullptr;
  }
  const Field& f = m_fields[index];
  const unsigned char* p = Ptr(f);
  if (f.Type == SQL_VARYING) {
    ISC_USHORT len;
    std::memcpy(&len, p, sizeof len);
    length = std::min<unsigned>(len, f.Length);
    return reinterpret_cast<const char*>(p + sizeof len);
  }
  length = f.Length;
  return reinterpret_cast<const char*>(p);
}

QByteArray TFbQuery::AsBytes(int index) const {
  unsigned len;
  const char* p = RawData(index, len);
  return p ? QByteArray(p, len) : QByteArray();
}

QString TFbQuery::AsString(int index) const {
  if (IsNull(index)) return QString();
  const Field& f = m_fields[index];
  switch (f.Type) {
  case SQL_TEXT: {
    unsigned len;
    const char* p = RawData(index, len);
    if (f.CharSet != CsOctets)
      while (len > 0 && p[len - 1] == ' ') --len; // the server pads CHAR with blanks
    return QString::fromUtf8(p, len);
  }
  case SQL_VARYING: {
    unsigned len;
    const char* p = RawData(index, len);
    return QString::fromUtf8(p, len);
  }
  case SQL_SHORT:
  case SQL_LONG:
  case SQL_INT64:
    if (f.Scale == 0) return QString::number(AsInt64(index));
    break;
  default:
    break;
  }
  RaiseOwn(QStringLiteral("Поле %1 не может быть прочитано как текст").arg(QString::fromUtf8(f.Name)));
}

// A temporary blob in the query's transaction holding `bytes` (a long parameter).
void TFbQuery::WriteBlob(const QByteArray& bytes, unsigned char* blobId) {
  if (!m_db.Handle() || !m_tra.Active()) RaiseOwn(QStringLiteral("Нет соединения с базой данных"));
  ISC_QUAD id{};
  TCall c;
  CheckStatusWrapper& st = c.st;
  IBlob* blob = m_db.Handle()->createBlob(&st, m_tra.Handle(), &id, 0, nullptr);
  Check(st);
  // Segment lengths are 16-bit inside the client.
  for (qsizetype at = 0; at < bytes.size(); at += 32768) {
    blob->putSegment(&st, unsigned(std::min<qsizetype>(32768, bytes.size() - at)), bytes.constData() + at);
    if (st.getState() & IStatus::STATE_ERRORS) {
      blob->release();
      RaiseStatus(st);
    }
  }
  blob->close(&st);
  if (st.getState() & IStatus::STATE_ERRORS) {
    blob->release();
    RaiseStatus(st);
  }
  std::memcpy(blobId, &id, sizeof id);
}

bool TFbQuery::ReadBlob(int index, QByteArray& out) {
  out.resize(0);
  if (IsNull(index)) return false;
  const Field& f = m_fields[index];
  if (f.Type != SQL_BLOB) {
    unsigned len;
    const char* p = RawData(index, len);
    out.append(p, len);
    return true;
  }
  if (!m_db.Handle() || !m_tra.Active()) RaiseOwn(QStringLiteral("Нет соединения с базой данных"));
  ISC_QUAD id;
  std::memcpy(&id, Ptr(f), sizeof id);
  static thread_local TStatusHolder holder;
  CheckStatusWrapper st(holder.raw);
  IBlob* blob = m_db.Handle()->openBlob(&st, m_tra.Handle(), &id, 0, nullptr);
  Check(st);
  qsizetype used = 0;
  if (out.capacity() < 256) out.reserve(256);
  out.resize(out.capacity());
  for (;;) {
    if (out.size() - used < 64) out.resize(out.size() * 2);
    // Segment lengths are 16-bit inside the client: never ask for more.
    const unsigned room = unsigned(std::min<qsizetype>(out.size() - used, 65535));
    unsigned got = 0;
    const int r = blob->getSegment(&st, room, out.data() + used, &got);
    if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT) {
      used += got;
      continue;
    }
    if (r == IStatus::RESULT_NO_DATA) break;
    blob->release();
    out.resize(0);
    RaiseStatus(st);
  }
  out.resize(used);
  blob->close(&st);
  if (st.getState() & IStatus::STATE_ERRORS) blob->release();
  return true;
}

// ------------------------------------------------------------------ TFbEvents

struct TFbEvents::Sink : public IEventCallbackImpl<TFbEvents::Sink, CheckStatusWrapper> {
  std::atomic<int> refs{1};
  std::mutex lock;
  std::function<void()> wake; // empty once unregistered
  std::vector<unsigned char> result;
  bool fired = false;
  IEvents* events = nullptr;

  void addRef() { ++refs; }
  int release() {
    if (--refs == 0) {
      delete this;
      return 0;
    }
    return 1;
  }
  void eventCallbackFunction(unsigned length, const unsigned char* events) {
    // Wake runs under the lock so that it never runs after Unregister.
    std::lock_guard<std::mutex> g(lock);
    if (!wake) return;
    if (events && length) result.assign(events, events + length);
    fired = true;
    wake();
  }
};

TFbEvents::TFbEvents() = default;

TFbEvents::~TFbEvents() {
  try {
    Unregister();
  } catch (...) {
  }
}

void TFbEvents::Register(TFbDatabase& db, const QList<QByteArray>& names, std::function<void()> wake) {
  Unregister();
  if (names.isEmpty() || names.size() > 15) RaiseOwn(QStringLiteral("Недопустимый список событий"));
  m_request.clear();
  m_request.push_back(1); // event parameter block, version 1
  for (const QByteArray& n : names) {
    if (n.isEmpty() || n.size() > 255) RaiseOwn(QStringLiteral("Недопустимое имя события"));
    m_request.push_back((unsigned char)n.size());
    m_request.insert(m_request.end(), n.begin(), n.end());
    for (int k = 0; k < 4; ++k) m_request.push_back(0);
  }
  m_names = names;
  Sink* s = new Sink;
  s->wake = std::move(wake);
  m_sink.reset(s, [](Sink* p) { p->release(); });
  m_db = &db;
  m_primed = false;
  try {
    Queue();
  } catch (...) {
    m_db = nullptr;
    {
      std::lock_guard<std::mutex> g(m_sink->lock);
      m_sink->wake = nullptr;
    }
    m_sink.reset();
    throw;
  }
}

void TFbEvents::Queue() {
  if (!m_db || !m_db->Handle()) RaiseOwn(QStringLiteral("Нет соединения с базой данных"));
  TCall c;
  IEvents* ev = m_db->Handle()->queEvents(&c.st, m_sink.get(), unsigned(m_request.size()), m_request.data());
  c.check();
  std::lock_guard<std::mutex> g(m_sink->lock);
  m_sink->events = ev;
}

void TFbEvents::Unregister() {
  if (!m_sink) {
    m_db = nullptr;
    return;
  }
  IEvents* ev;
  {
    std::lock_guard<std::mutex> g(m_sink->lock);
    m_sink->wake = nullptr;
    ev = m_sink->events;
    m_sink->events = nullptr;
  }
  if (ev) {
    TCall c;
    if (m_db && m_db->Handle()) ev->cancel(&c.st);
    else c.st.setErrors(nullptr);
    if (!m_db || !m_db->Handle() || (c.st.getState() & IStatus::STATE_ERRORS)) ev->release();
  }
  m_sink.reset();
  m_db = nullptr;
}

void TFbEvents::Dispatch(const std::function<void(const QByteArray& name, unsigned count)>& onEvent) {
  if (!m_sink || !m_db) return;
  std::vector<unsigned char> result;
  IEvents* ev = nullptr;
  {
    std::lock_guard<std::mutex> g(m_sink->lock);
    if (!m_sink->fired) return;
    m_sink->fired = false;
    result.swap(m_sink->result);
    ev = m_sink->events;
    m_sink->events = nullptr;
  }
  if (ev) ev->release(); // it has fired; a new request follows
  std::vector<std::pair<QByteArray, unsigned>> arrived;
  if (result.size() == m_request.size()) {
    size_t pos = 1;
    for (const QByteArray& n : m_names) {
      pos += 1 + size_t(n.size());
      auto count = [&](const std::vector<unsigned char>& b) {
        return unsigned(b[pos]) | unsigned(b[pos + 1]) << 8 | unsigned(b[pos + 2]) << 16 | unsigned(b[pos + 3]) << 24;
      };
      const unsigned before = count(m_request), after = count(result);
      if (m_primed && after > before) arrived.emplace_back(n, after - before);
      pos += 4;
    }
    m_request.swap(result);
  }
  m_primed = true;
  Queue();
  for (const auto& a : arrived) onEvent(a.first, a.second);
}
