#pragma once
// The stream over an event's raw data that the viewer hands to a library's
// DecodeData: exactly the data, seek pointer at the end when handed over.
// Serves Read, Seek and Stat; the writing slots refuse.
#include "definitions/etd/EtdContract.h"
#include <QByteArray>
#include <atomic>

class TDataStream final : public IStream {
public:
  // Starts with one reference (the creator's); the data is shared, not copied.
  explicit TDataStream(const QByteArray& data);
  TDataStream(const TDataStream&) = delete;
  TDataStream& operator=(const TDataStream&) = delete;

  // Points a stream nobody else holds at other data (position at its end).
  void Reset(const QByteArray& data);
  // Copies borrowed bytes into the stream's own buffer: for a holder that keeps
  // the stream past the call while the lender reuses its buffer.
  void OwnData() { m_data.detach(); }
  uint32_t RefCount() const { return m_refs.load(); }
  quint64 Position() const { return m_pos; }

  HRESULT ETD_CALL QueryInterface(const GUID& iid, void** ppv) override;
  uint32_t ETD_CALL AddRef() override;
  uint32_t ETD_CALL Release() override;
  HRESULT ETD_CALL Read(void* pv, uint32_t cb, uint32_t* pcbRead) override;
  HRESULT ETD_CALL Write(const void* pv, uint32_t cb, uint32_t* pcbWritten) override;
  HRESULT ETD_CALL Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override;
  HRESULT ETD_CALL SetSize(uint64_t newSize) override;
  HRESULT ETD_CALL CopyTo(IStream* stm, uint64_t cb, uint64_t* cbRead, uint64_t* cbWritten) override;
  HRESULT ETD_CALL Commit(uint32_t flags) override;
  HRESULT ETD_CALL Revert() override;
  HRESULT ETD_CALL LockRegion(uint64_t offset, uint64_t cb, uint32_t lockType) override;
  HRESULT ETD_CALL UnlockRegion(uint64_t offset, uint64_t cb, uint32_t lockType) override;
  // The name is never given (pwcsName stays null).
  HRESULT ETD_CALL Stat(STATSTG* stat, uint32_t statFlag) override;
  HRESULT ETD_CALL Clone(IStream** stm) override;

private:
  ~TDataStream() = default;
  std::atomic<uint32_t> m_refs{1};
  QByteArray m_data;
  quint64 m_pos = 0;
};
