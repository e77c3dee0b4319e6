/*
 * Reads the rows of an open event query on a worker thread into chunks and hands the chunks, in
 * fetch order, to a callback on the calling thread. Each chunk holds fixed row records plus one
 * byte buffer that the rows' offset/length pairs point into. The two threads share a bounded queue
 * of full chunks and a pool of spare ones for reuse, both guarded by one mutex and one condition
 * variable. Errors cross threads both ways: a fetch error is raised only after the rows read
 * before it are consumed, and a consume error stops and joins the worker before propagating.
 */
#include "database/query/TEventRowFetcher.h"
#include "database/FbAccess.h"
#include "database/TdmMain.h"
#include "definitions/TEvtRegistry.h"

#include <QElapsedTimer>

#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Processor time of the calling thread only (CLOCK_THREAD_CPUTIME_ID), so each side can measure
// its own thread's CPU use separately.
double ThreadCpuSeconds()
{
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

constexpr int DefaultRowsPerChunk = 4096;
// Chunks in flight: enough to ride over hiccups of either side, bounded so a
// slow consumer never holds the whole result twice.
constexpr size_t MaxChunksInFlight = 8;
// A chunk also ends once its bytes pass this, so rows with big data blobs do not
// pile up thousands at a time; a spare chunk that grew far beyond it is let go.
constexpr size_t MaxChunkBytes = size_t(4) << 20;

// Returns the GUID by value so several reads can be passed inline as arguments to
// LookUpDefinitions.
GUID GuidAt(TFbQuery& q, int index)
{
  GUID g;
  ReadGuidField(&q, index, g);
  return g;
}

// Stores a range, not a pointer, because Bytes may reallocate as later rows grow it. Example: with
// 100 bytes already present and n = 12, offset = 100, length = 12, and Bytes grows to 112. With n
// = 0 the offset is still the current end and the length is 0.
void AppendBytes(TRawEventChunk& chunk, const char* p, unsigned n, quint32& offset, quint32& length)
{
  offset = quint32(chunk.Bytes.size());
  length = n;
  if (n)
    chunk.Bytes.insert(chunk.Bytes.end(), p, p + n);
}

} // namespace

// Resolves each column name to its position once, so the per-row reads index fields directly.
TEventColumns::TEventColumns(const TFbQuery& q)
  : LogId(q.FieldByName("LOG_ID")), EvtDate(q.FieldByName("EVT_DATE")), Data(q.FieldByName("DATA")),
    Description(q.FieldByName("DESCRIPTION")), EvType(q.FieldByName("EV_TYPE")),
    ClsId(q.FieldByName("CLSID")), SrcGuid(q.FieldByName("SRC_GUID")), CatGuid(q.FieldByName("CAT_GUID")),
    EvGuid(q.FieldByName("EV_GUID")), EvClassGuid(q.FieldByName("EVCLASS_GUID"))
{
}

// Text is copied into the chunk only for what the registry lookup could not resolve. The data blob
// is copied only for a resolved event. blobBuf is reused from row to row to avoid one allocation
// per blob.
void ReadRawEventRow(TFbQuery& q, const TEventColumns& c, const TEvtRegistry& registry,
                     TRawEventChunk& chunk, QByteArray& blobBuf)
{
  TRawEventRow r;
  r.LogId = q.AsInt(c.LogId);
  r.EvtDateUtc = q.AsDateTime(c.EvtDate);
  LookUpDefinitions(registry, GuidAt(q, c.ClsId), GuidAt(q, c.SrcGuid), GuidAt(q, c.CatGuid),
                    GuidAt(q, c.EvGuid), GuidAt(q, c.EvClassGuid), r);
  unsigned len = 0;
  const char* p;
  // When no source definition was found, the raw DESCRIPTION bytes stand in for the source name; a
  // null field gives an empty range.
  if (!r.Source) {
    p = q.RawData(c.Description, len);
    AppendBytes(chunk, p, p ? len : 0, r.SrcNameOffset, r.SrcNameLength);
  }
  if (!r.Event) {
    p = q.RawData(c.EvType, len);
    AppendBytes(chunk, p, p ? len : 0, r.EvtNameOffset, r.EvtNameLength);
  } else {
    q.ReadBlob(c.Data, blobBuf);
    AppendBytes(chunk, blobBuf.constData(), unsigned(blobBuf.size()), r.DataOffset, r.DataLength);
  }
  // The row is pushed after its bytes, so every range it holds already lies inside Bytes.
  chunk.Rows.push_back(r);
}

void FetchEventChunks(TFbQuery& q, const TEvtRegistry& registry,
                      const std::function<void(const TRawEventChunk&)>& consume, int rowsPerChunk,
                      TFetchStats* stats)
{
  // Any value <= 0 selects DefaultRowsPerChunk, e.g. 0 becomes 4096.
  if (rowsPerChunk <= 0)
    rowsPerChunk = DefaultRowsPerChunk;
  const TEventColumns cols(q);

  std::mutex m;
  std::condition_variable cv;
  // full holds chunks waiting for the consumer, oldest first; spare holds consumed chunks returned
  // for reuse.
  std::deque<std::unique_ptr<TRawEventChunk>> full, spare;
  // done is set by the worker as its last step; stop is set by the consumer to make the worker
  // quit early.
  bool done = false, stop = false;
  std::exception_ptr fetchError;

  double fetchCpu = 0;
  // The worker captures these locals by reference, so every exit path below must join it before
  // they go out of scope.
  std::thread producer([&] {
    const double cpu0 = ThreadCpuSeconds();
    QByteArray blob;
    try {
      while (!q.Eof()) {
        std::unique_ptr<TRawEventChunk> chunk;
        {
          std::unique_lock<std::mutex> lk(m);
          // Back-pressure: the worker sleeps while 8 full chunks are queued and wakes when the
          // consumer takes one or asks it to stop.
          cv.wait(lk, [&] { return stop || full.size() < MaxChunksInFlight; });
          if (stop)
            break;
          if (!spare.empty()) {
            chunk = std::move(spare.front());
            spare.pop_front();
          }
        }
        if (!chunk) {
          chunk = std::make_unique<TRawEventChunk>();
          chunk->Rows.reserve(size_t(rowsPerChunk));
        }
        // Clear keeps the capacity of both vectors, which is the point of reusing spare chunks.
        chunk->Clear();
        std::exception_ptr error;
        try {
          // The byte limit is checked before each row, so a chunk can pass 4 MiB by at most one
          // row's bytes.
          while (!q.Eof() && int(chunk->Rows.size()) < rowsPerChunk && chunk->Bytes.size() < MaxChunkBytes) {
            ReadRawEventRow(q, cols, registry, *chunk, blob);
            q.Next();
          }
        } catch (...) {
          error = std::current_exception(); // the rows read before it still go out
        }
        {
          std::lock_guard<std::mutex> lk(m);
          // A chunk is queued even when an error cut it short, so the consumer sees the rows read
          // before the error.
          full.push_back(std::move(chunk));
          cv.notify_all();
        }
        if (error)
          std::rethrow_exception(error);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lk(m);
      fetchError = std::current_exception();
    }
    // done is set under the lock and after the last push, so a consumer that finds full empty and
    // done true has received every chunk.
    std::lock_guard<std::mutex> lk(m);
    fetchCpu = ThreadCpuSeconds() - cpu0;
    done = true;
    cv.notify_all();
  });

  // Setting stop wakes a worker waiting for room. join then waits for the worker to finish
  // whatever chunk it is reading.
  auto stopProducer = [&] {
    {
      std::lock_guard<std::mutex> lk(m);
      stop = true;
      cv.notify_all();
    }
    producer.join();
  };

  try {
    for (;;) {
      std::unique_ptr<TRawEventChunk> chunk;
      QElapsedTimer clock;
      clock.start();
      {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return !full.empty() || done; });
        // The measured wait includes the time spent acquiring the lock.
        if (stats)
          stats->WaitSeconds += double(clock.nsecsElapsed()) / 1e9;
        if (full.empty())
          break; // done, and everything handed over
        chunk = std::move(full.front());
        full.pop_front();
        // Wakes the worker, which may be blocked on a full queue.
        cv.notify_all();
      }
      clock.restart();
      const double cpu0 = stats ? ThreadCpuSeconds() : 0;
      // The callback runs outside the lock, so the worker keeps filling chunks meanwhile.
      consume(*chunk);
      if (stats) {
        stats->ConsumeSeconds += double(clock.nsecsElapsed()) / 1e9;
        stats->ConsumeCpuSeconds += ThreadCpuSeconds() - cpu0;
        ++stats->Chunks;
      }
      // A chunk whose byte capacity passed 16 MiB (4 × MaxChunkBytes) is freed instead of kept as
      // a spare, so one huge blob does not pin that memory.
      if (chunk->Bytes.capacity() > 4 * MaxChunkBytes)
        chunk.reset();
      std::lock_guard<std::mutex> lk(m);
      if (chunk)
        spare.push_back(std::move(chunk));
    }
  } catch (...) {
    // consume threw: the worker must be stopped and joined before rethrowing. Any fetch error
    // stored by then is dropped in favour of the consumer's error.
    stopProducer();
    throw;
  }
  producer.join();
  if (stats)
    stats->FetchCpuSeconds += fetchCpu;
  // A fetch error surfaces only after every chunk queued before it was consumed.
  if (fetchError)
    std::rethrow_exception(fetchError);
}
