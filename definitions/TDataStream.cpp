/*
 * A read-only, reference-counted IStream over a QByteArray that decoding libraries read from. The
 * position starts at the end of the data, so a reader must Seek before Read returns anything. Only
 * QueryInterface, the reference counts, Read, Seek and Stat do work; the other slots fail and zero
 * any out-count they are given.
 */
#include "definitions/TDataStream.h"
#include <cstring>

// The position is at the end of the data, as the contract says the stream is handed over.
TDataStream::TDataStream(const QByteArray& data) : m_data(data), m_pos(quint64(data.size())) {}

void TDataStream::Reset(const QByteArray& data) {
  m_data = data;
  m_pos = quint64(data.size());
}

// All three identifiers get the same IStream pointer, because IStream keeps ISequentialStream's
// Read and Write in slots 3 and 4. A successful answer is AddRef'ed, as COM requires.
HRESULT TDataStream::QueryInterface(const GUID& iid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (iid == IID_IUnknown_Etd || iid == IID_IStream_Etd || iid == IID_ISequentialStream_Etd) {
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

uint32_t TDataStream::AddRef() { return ++m_refs; }

// The destructor is private, so a stream ends only here, when the last reference goes.
uint32_t TDataStream::Release() {
  uint32_t n = --m_refs;
  if (n == 0) delete this;
  return n;
}

// Copies the smaller of what remains and cb. With size 10, position 7 and cb 8 it copies 3 bytes
// and the position becomes 10. A position past the end, which Seek allows, reads 0 bytes and still
// returns S_OK.
HRESULT TDataStream::Read(void* pv, uint32_t cb, uint32_t* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  const quint64 size = quint64(m_data.size());
  quint64 n = m_pos < size ? size - m_pos : 0;
  if (n > cb) n = cb;
  if (n) std::memcpy(pv, m_data.constData() + m_pos, size_t(n));
  m_pos += n;
  if (pcbRead) *pcbRead = uint32_t(n);
  return S_OK;
}

HRESULT TDataStream::Write(const void*, uint32_t, uint32_t* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  return STG_E_ACCESSDENIED;
}

HRESULT TDataStream::Seek(int64_t move, uint32_t origin, uint64_t* newPosition) {
  qint64 base;
  switch (origin) {
  case STREAM_SEEK_SET: base = 0; break;
  case STREAM_SEEK_CUR: base = qint64(m_pos); break;
  case STREAM_SEEK_END: base = qint64(m_data.size()); break;
  default: return STG_E_INVALIDFUNCTION;
  }
  qint64 target;
  // Only a negative or overflowing target is refused; any point past the end is accepted. For
  // example, STREAM_SEEK_END with move -4 on 10 bytes gives 6.
  if (__builtin_add_overflow(base, move, &target) || target < 0) return STG_E_INVALIDFUNCTION;
  m_pos = quint64(target);
  if (newPosition) *newPosition = m_pos;
  return S_OK;
}

HRESULT TDataStream::SetSize(uint64_t) { return STG_E_INVALIDFUNCTION; }

HRESULT TDataStream::CopyTo(IStream*, uint64_t, uint64_t* cbRead, uint64_t* cbWritten) {
  if (cbRead) *cbRead = 0;
  if (cbWritten) *cbWritten = 0;
  return STG_E_INVALIDFUNCTION;
}

HRESULT TDataStream::Commit(uint32_t) { return STG_E_INVALIDFUNCTION; }
HRESULT TDataStream::Revert() { return STG_E_INVALIDFUNCTION; }
HRESULT TDataStream::LockRegion(uint64_t, uint64_t, uint32_t) { return STG_E_INVALIDFUNCTION; }
HRESULT TDataStream::UnlockRegion(uint64_t, uint64_t, uint32_t) { return STG_E_INVALIDFUNCTION; }

HRESULT TDataStream::Stat(STATSTG* stat, uint32_t) {
  if (!stat) return STG_E_INVALIDPOINTER;
  // Zeroing leaves pwcsName null whatever statFlag asks.
  std::memset(stat, 0, sizeof *stat);
  stat->type = STGTY_STREAM;
  stat->cbSize = quint64(m_data.size());
  return S_OK;
}

HRESULT TDataStream::Clone(IStream** stm) {
  if (stm) *stm = nullptr;
  return E_NOTIMPL;
}
